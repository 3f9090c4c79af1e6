// The BIOS window of the Linux library. Internal to the module: not exported
// from libtolvdmi.so, and the root it reads under is chosen by the caller
// alone (the library passes "", tests pass a fixture tree), never by any
// setting or environment variable.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "reader/smbios_format.h"

// What one source of the window gave.
enum class LinuxSourceResult : uint8_t {
    NotTried,       // an earlier source gave the window
    Used,           // the window came from it
    Missing,        // not there
    Denied,         // there, but opening or reading it was refused (EACCES, EPERM)
    Unreadable,     // there, but reading it failed otherwise (`error` holds errno)
    NoEntryPoint,   // sysfs: no entry point in smbios_entry_point; /dev/mem: no
                    // "_DMI_", "_SM_" or "_SM3_" anchor in F0000h-FFFFFh
    NoTable,        // sysfs: the DMI file is empty; /dev/mem: the table at the
                    // entry point's address could not be read, or holds not
                    // one whole structure
    EndsBeforeArea, // /dev/mem: the device ends before FFFFFh
};

struct LinuxSourceReport {
    LinuxSourceResult result;
    int error; // errno of the failure, 0 when none
};

// What a failure with errno `error` makes of a source: Missing (ENOENT,
// ENOTDIR), Denied (EACCES, EPERM) or Unreadable.
LinuxSourceResult LinuxResultOfError(int error);

// How the window was had, for the tool's notes; the library passes none.
struct LinuxWindowReport {
    LinuxSourceReport sysfs;  // root/sys/firmware/dmi/tables
    LinuxSourceReport memory; // root/dev/mem
    // When the window came from /dev/mem:
    char anchor[6];          // the entry point used: "_DMI_", "_SM_" or "_SM3_"
    EntryPointSums sums;     // its checksums (DecidedEntryPointSums)
    bool tableRead;          // the table lay outside F0000h-FFFFFh and was read at its address
    uint64_t tableAddress;   // as the entry point states it
    uint32_t tableAnnounced; // its length (2.x) or maximum size (3.x)
    std::size_t tableHeld;   // bytes /dev/mem gave from that address
    bool tableCut;           // the device ended before the table did
};

// Builds the window from root/sys/firmware/dmi/tables/ (smbios_entry_point,
// a 2.x or 3.x entry point, and DMI, the table); failing that, reads physical
// F0000h to FFFFFh from root/dev/mem. When the first legacy "_DMI_" anchor
// there names a table inside that area, the area is the window as it stands;
// otherwise the table of the first "_SM_"/"_DMI_" entry point, or else of the
// first "_SM3_" one, is read from root/dev/mem at its address (at most its
// stated length, never past the device's end) and built into a window, whose
// whole structures are kept when the device ends first.
//
// Returns the window, read-only and owned by this file until
// CloseLinuxBiosWindow, or null when no source gives one. A window still open
// from an earlier call is closed first. `report` may be null.
const uint8_t *OpenLinuxBiosWindow(const char *root, LinuxWindowReport *report = nullptr);

// Releases the window that OpenLinuxBiosWindow returned; nothing when none is
// open.
void CloseLinuxBiosWindow();

// The system calls the window is read with, made through one table of the
// module's own. The library never changes it: the entries are the real
// calls. A test program that links this file replaces entries to make a call
// fail or a device end.
struct LinuxWindowCalls {
    int (*openForReading)(const char *path); // open(path, O_RDONLY | O_CLOEXEC)
    ssize_t (*pread)(int fd, void *buffer, std::size_t count, off_t offset);
    int (*close)(int fd);
};

extern LinuxWindowCalls linuxWindowCalls;
