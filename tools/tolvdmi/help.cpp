// What `tolvdmi --help` prints.
#include "arguments.h"

const char *HelpText() {
    return R"(Shows what TolvDmi reads from the DMI table of the BIOS area (F0000h-FFFFFh).

Usage:
  tolvdmi [query]                  the eighteen answers, DMI_IsNOLTMB first
  tolvdmi records                  the entry point and every record, types 0 to 15
  tolvdmi save-window FILE         write the 64 KiB window that was read
  tolvdmi ... --image FILE         read a raw 64 KiB image of F0000h-FFFFFh
  tolvdmi ... --dump FILE          read a dmidecode --dump-bin file
  tolvdmi ... --json               JSON instead of text (query, records)
  tolvdmi --help (or -h) | --version

The window is this machine's unless --image or --dump names a file. Options
may come before or after the command; --image=FILE works as well.

Notes: lines that begin with "# " (in JSON mode on standard error, after
"tolvdmi: note: "), and what causes each:
  window: ...                      (text only) where the window came from
  the entry point announces N bytes of table, the file holds M
                                   a dump cut short; the records go as far
                                   as the file does
  the dump's table is larger than the window: ...
                                   a dump whose table outgrows the 64 KiB
                                   window; its first structures are kept
  the entry point announces N bytes of table at A, the window holds M
                                   an image whose table runs past FFFFFh
  no records: the entry point names a table at A, outside F0000h-FFFFFh
                                   an image whose table lies elsewhere
                                   (read that machine's tables instead)
  no DMI table: the window holds no "_DMI_" entry point
                                   no legacy entry point in the window
  no DMI table: the area has only an SMBIOS 3.0 entry point ...
                                   only "_SM3_" in the window, which the
                                   legacy reader does not use; --dump, or
                                   the machine's own tables, read it
  no DMI table: no memory was left for the entry point's copy
                                   the tool itself ran out of memory
  no window, so no DMI table: SOURCE: WHAT; ...
                                   this machine gave no window; each source
                                   says what it gave, in order:
      /sys/firmware/dmi/tables: not present | not readable (needs root) |
        not readable (REASON) | smbios_entry_point holds no SMBIOS or DMI
        entry point | the DMI file holds no table
      /dev/mem: not present | not readable (needs root) | not readable
        (REASON) | no _DMI_, _SM_ or _SM3_ anchor in F0000h-FFFFFh | ends
        before FFFFFh | the ANCHOR entry point names a table at A, which is
        not readable (...) or where there is no whole structure
    "needs root" is said only to a process that is not root and was refused
    (on Windows: TolvHwIo.dll could not be loaded, is incorrect, or found no
    way to the BIOS area or firmware table)
  the table at A, which the ANCHOR entry point in /dev/mem names, was read
  from /dev/mem into the window    no sysfs tables, and no "_DMI_" entry
                                   point names a table inside F0000h-FFFFFh
  /dev/mem ends inside the table at A: the entry point announces N bytes
  of table, /dev/mem holds M       the device ended first; the whole
                                   structures before its end are kept
  no DMI table was read | there is no base board structure | the base
  board's maker does not contain "NOLT", so every getter stays closed
                                   (text query only) why the getters fail

Errors are one line on standard error, "tolvdmi: ...", and exit code 2: a
missing or unreadable file, an image that is not 65536 bytes, a dump given to
--image or an image to --dump, a dump without an entry point or whose table
lies outside it, an unknown option or command, an option without its FILE, a
repeated --image or --dump, both given, save-window without FILE or with
--json, a file that cannot be written, save-window where no window could be
read. Everything else exits 0, also when no table was found.
)";
}
