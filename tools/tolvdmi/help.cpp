// What `tolvdmi --help` prints: the usage, the notes from the tool's table of
// them, and the errors.
#include <vector>

#include "arguments.h"
#include "notes.h"
#include "reader/reader.h"

namespace {

// The numbers of the types the reader keeps records of, as runs: "0 to 15",
// or "0 to 15 and 17".
std::string RecordTypesText() {
    std::vector<std::string> runs;
    // IsRecordType is asked about last + 1 with no test against kTypeListCount, so a run that
    // reaches the end of the list closes only when that function says no to the number after it.
    for (unsigned first = 0; first < kTypeListCount; ++first) {
        if (!IsRecordType(first)) {
            continue;
        }
        unsigned last = first;
        while (IsRecordType(last + 1)) {
            ++last;
        }
        runs.push_back(std::to_string(first) + (last > first ? " to " + std::to_string(last) : ""));
        // The loop's own ++first then lands on the number after the run, already known not to be a
        // record type. For 0 to 15 and 17, first becomes 15, 16 is passed over and 17 starts the
        // second run.
        first = last;
    }
    std::string text;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Two runs give "0 to 15 and 17", three would give "A, B and C"; a single run gets no
        // joint, because i == 0 is tested first.
        text += (i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ") + runs[i];
    }
    return text;
}

} // namespace

std::string HelpText() {
    // A closing parenthesis directly followed by a double quote ends a raw literal, so that pair
    // must not appear inside the help's wording.
    return R"(Shows what TolvDmi reads from the DMI table of the BIOS area (F0000h-FFFFFh).

Usage:
  tolvdmi [query]                  the eighteen answers, DMI_IsNOLTMB first
  tolvdmi records                  the entry point and every record, types )" +
           RecordTypesText() + R"(
  tolvdmi save-window FILE         write the 64 KiB window that was read
  tolvdmi ... --image FILE         read a raw 64 KiB image of F0000h-FFFFFh
  tolvdmi ... --dump FILE          read a dmidecode --dump-bin file
  tolvdmi ... --json               JSON instead of text (query, records)
  tolvdmi --help (or -h)           the commands, notes and errors
  tolvdmi --version                the tool's version

The window is this machine's unless --image or --dump names a file. Options
may come before or after the command; --image=FILE works as well.

Notes: lines that begin with "# " (in JSON mode on standard error, after
"tolvdmi: note: "), each below with what causes it:

)" + NotesHelp() +
           R"(
Errors are one line on standard error, "tolvdmi: ...", and exit code 2: a
missing or unreadable file, an image that is not 65536 bytes, a dump given to
--image or an image to --dump, a dump without an entry point or whose table
lies outside it, an unknown option or command, an option without its FILE, a
repeated --image or --dump, both given, save-window without FILE or with
--json, a file that cannot be written, save-window where no window could be
read. Everything else exits 0, also when no table was found.
)";
}
