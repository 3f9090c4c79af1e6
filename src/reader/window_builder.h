// Builds a BIOS window from a raw SMBIOS structure table, for systems that
// hand out the table itself rather than the BIOS area (Windows' firmware-table
// provider, Linux's sysfs, dmidecode's dump files).
//
// The window is laid out as the BIOS area would be: 64 KiB, zero except for a
// legacy "_DMI_" entry point on a 16-byte boundary, with a correct checksum,
// and the structure table inside the window where the entry point's table
// address (a physical address in F0000h to FFFFFh) points. Portable; no OS
// calls.
#pragma once

#include <cstddef>
#include <cstdint>

struct BuiltWindowInfo {
    std::size_t tableBytesPlaced; // bytes of the table copied into the window
    unsigned structuresPlaced;    // whole structures among them
    bool truncated;               // the table did not fit whole
};

// Fills `window` (kBiosWindowSize bytes) from `table` (tableSize bytes) of
// SMBIOS version major.minor. A table too large for the window keeps only
// whole structures. Returns false, leaving `window` all zero, only when the
// arguments are unusable (null window).
bool BuildBiosWindow(const uint8_t *table, std::size_t tableSize, uint8_t major, uint8_t minor,
                     uint8_t *window, BuiltWindowInfo *info);

// What an SMBIOS entry point ("_SM_" 2.x, "_SM3_" 3.x, or a bare legacy
// "_DMI_") says about its table.
struct SmbiosEntryPointInfo {
    uint8_t major;
    uint8_t minor;
    uint64_t tableAddress;   // as the entry point states it
    uint32_t tableMaxLength; // length (2.x) or maximum size (3.x)
};

// Decodes the entry point at the start of `bytes`; false when none is there
// or it does not fit in `size`.
bool ParseSmbiosEntryPoint(const uint8_t *bytes, std::size_t size, SmbiosEntryPointInfo *out);

// A file of dmidecode's --dump-bin format: the entry point at offset 0 and
// the table at the offset its address field gives (dmidecode writes 20h).
// Builds the window from it; false when the file has no entry point or its
// table does not lie inside the file.
bool BuildWindowFromDump(const uint8_t *file, std::size_t size, uint8_t *window,
                         BuiltWindowInfo *info);
