// Builds a BIOS window from a raw SMBIOS structure table, for systems that
// hand out the table itself rather than the BIOS area (Windows' firmware-table
// provider, Linux's sysfs, dmidecode's dump files).
//
// The window is laid out as the BIOS area would be: 64 KiB, zero except for a
// legacy "_DMI_" entry point on a 16-byte boundary, with a correct checksum,
// and the structure table inside the window where the entry point's table
// address (a physical address in F0000h to FFFFFh) points. Portable; no OS
// calls.
//
// Layout: the entry point stands on the window's first paragraph (F0000h),
// so it is the first anchor any search from the bottom finds, whatever the
// table holds; the table follows on the next paragraph (F0010h) and so has
// FFF0h bytes of room, all that the entry point's 16-bit length can state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "smbios_format.h"

// Where a built window puts its table, and the most of a table it can hold.
constexpr std::size_t kBuiltTableOffset = 0x10;
constexpr std::size_t kBuiltTableRoom = kBiosWindowSize - kBuiltTableOffset;

struct BuiltWindowInfo {
    std::size_t tableBytesPlaced; // bytes of the table copied into the window
    unsigned structuresPlaced;    // whole structures among them
    bool truncated;               // the table did not fit whole: structures were left out
    bool endedAtEndOfTable;       // a 3.x table's placed run closes with its end-of-table
                                  // structure, so the table is whole whatever its maximum size
};

// Fills `window` (kBiosWindowSize bytes) from `table` (tableSize bytes) of
// SMBIOS version major.minor. Returns false, leaving `window` all zero, only
// when the arguments are unusable (null window, or a null table with a
// non-zero size); `info` may be null.
//
// The table is framed as the reader frames it, by StructureSize: a structure
// is whole when its 4-byte header fits, its Length is at least 4 and lies
// inside the table, and its string set ends with two NULs inside the table.
// The placed table is the run of whole structures from its start, up to the
// first structure that is malformed or does not fit in the room; bytes after
// that run are not copied. For version 3.0 and later, whose tables carry a maximum size rather
// than an exact length, the table also ends after its first end-of-table
// structure (type 127), as Linux trims it; a 2.x table keeps what follows
// one, since some firmware places structures there.
//
// The entry point's BCD revision is major in the high nibble and minor in the
// low one (2.7 gives 27h, 3.2 gives 32h). A nibble holds only 0 to 9, so a
// minor above 9 is written as 9 (3.10 gives 39h) and a major above 9 as 99h:
// the revision never reads lower than a smaller version's.
bool BuildBiosWindow(const uint8_t *table, std::size_t tableSize, uint8_t major, uint8_t minor,
                     uint8_t *window, BuiltWindowInfo *info);

// A file of dmidecode's --dump-bin format: the entry point at offset 0 and
// the table at the offset its address field gives (dmidecode writes 20h).
// Builds the window from it; false when the file has no entry point or its
// table does not lie inside the file (an offset beyond the file's end, or at
// its end with a non-empty table). The table is the bytes from that offset up
// to the stated length or maximum size, or to the file's end when that comes
// first; BuildBiosWindow then keeps only its whole structures.
bool BuildWindowFromDump(const uint8_t *file, std::size_t size, uint8_t *window,
                         BuiltWindowInfo *info);

// A saved window, in a file the user names to the tool (--image, --dump) or
// to the test kit's TolvHwIo.dll: one rule and one size limit for what it is.
//
// The largest such file read: far above any image or dump (a table the
// window can hold is under 64 KiB), small enough to read at once.
constexpr std::size_t kLargestSavedWindow = std::size_t{64} << 20;

enum class SavedWindowKind : uint8_t {
    Image,    // exactly 64 KiB: an image of F0000h-FFFFFh, whatever it holds
    Dump,     // a dmidecode --dump-bin file: an entry point at offset 0 that names its
              // table by an offset in the file (below F0000h; dmidecode writes 20h)
    Neither,  // neither: too short or long for an image, without such an entry point
    TooLarge, // more than kLargestSavedWindow bytes
};

// What a saved window file of `size` bytes is. A window the tool saved
// begins with an entry point too, but one that names its table by its
// address in F0000h-FFFFFh: cut short, such a file is neither. A file too
// large is not read at all; an image is not read either.
SavedWindowKind KindOfSavedWindow(const uint8_t *file, std::size_t size);

// The buffer Windows' firmware-table provider returns for 'RSMB': an 8-byte
// header (calling method, major, minor, DMI revision, 32-bit table length),
// then the table. Builds the window from it; false when the header does not
// fit. A length beyond the buffer is cut to the buffer's end.
bool BuildWindowFromFirmwareTable(const uint8_t *buffer, std::size_t size, uint8_t *window,
                                  BuiltWindowInfo *info);

// Whether a table read or held short of what its entry point announces may
// yet be whole. Only one of version 3.0 or later (`major`) may, as its entry
// point states a maximum size: when the run BuildBiosWindow placed (`info`)
// ends with its end-of-table structure, or when structures were left out for
// room, so that where the table ends is not known. A 2.x entry point states
// the exact length: a short 2.x table is cut.
bool ShortTableMayBeWhole(uint8_t major, const BuiltWindowInfo &info);

// The most of a table read from physical memory: far more than a window can
// hold, so that the window builder can still tell whether structures were
// left out for room, while a 3.x maximum size of gigabytes reads no more.
constexpr std::size_t kLargestTableRead = 1u << 20;

// The bytes to read of the table `entry` names: its length or maximum size,
// at most kLargestTableRead.
std::size_t TableBytesToRead(const SmbiosEntryPointInfo &entry);

// How a BIOS area (F0000h-FFFFFh, kBiosWindowSize bytes) gives its table.
enum class AreaUse : uint8_t {
    AsItIs,       // its first legacy "_DMI_" anchor names a table inside it
    TableAt,      // the table lies elsewhere: read it at the address `entry` names
    NoEntryPoint, // no "_DMI_", "_SM_" or "_SM3_" entry point in it
};

struct AreaDecision {
    AreaUse use;
    SmbiosEntryPointInfo entry; // the entry point used (AsItIs: the legacy one)
    char anchor[6];             // its anchor: "_DMI_", "_SM_" or "_SM3_"
    std::size_t entryAt;        // where in the area the entry point whose checksums count
                                // stands: the "_SM_" one around a "_DMI_" that is its legacy
                                // part (for AsItIs too), else the "_DMI_" or "_SM3_" one
};

// Decides how the area is used. When the first legacy "_DMI_" anchor (the
// one the reader takes, FindWindowEntryPoint) names a table inside the area,
// the area is used as it is. Otherwise the table is read at the address that the first "_DMI_"
// entry point names, taken with the "_SM_" entry point around it when it is
// the legacy part of one (for the SMBIOS version the "_SM_" states; the
// table fields are those of that "_DMI_"), or else the first "_SM3_" one.
AreaDecision DecideBiosArea(const uint8_t *area);

// The checksums of the entry point a decision on `area` took (entryAt); all
// zero for NoEntryPoint. Apart from the decision, which TolvHwIo.dll takes
// without them: only what tells the user of the area sums them.
EntryPointSums DecidedEntryPointSums(const uint8_t *area, const AreaDecision &decision);
