// Window builder: lays a raw structure table out as the BIOS area would hold
// it, and reads the entry points that name such tables.
#include "window_builder.h"

#include <cstring>

namespace {

constexpr std::size_t kLegacyEntryPointSize = 15;
constexpr std::size_t kLegacyTableFieldsEnd = 0x0C; // the table address ends here
constexpr std::size_t kSm2LegacyOffset = 0x10;
// Where the last field read ends: "_SM_" entry points may be 1Eh or 1Fh
// bytes long, and only the fields up to the table address are needed.
constexpr std::size_t kSm2FieldsEnd = kSm2LegacyOffset + kLegacyTableFieldsEnd;
constexpr std::size_t kSm3FieldsEnd = 0x18;
constexpr std::size_t kFirmwareTableHeader = 8;
constexpr std::size_t kParagraph = 16;
constexpr std::size_t kHeaderSize = 4;
constexpr uint8_t kEndOfTable = 127;

uint16_t LoadWord(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t LoadDword(const uint8_t *p) {
    return static_cast<uint32_t>(LoadWord(p)) | static_cast<uint32_t>(LoadWord(p + 2)) << 16;
}

uint64_t LoadQword(const uint8_t *p) {
    return static_cast<uint64_t>(LoadDword(p)) | static_cast<uint64_t>(LoadDword(p + 4)) << 32;
}

void StoreWord(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void StoreDword(uint8_t *p, uint32_t v) {
    StoreWord(p, static_cast<uint16_t>(v));
    StoreWord(p + 2, static_cast<uint16_t>(v >> 16));
}

bool HasAnchor(const uint8_t *bytes, std::size_t size, const char *anchor) {
    std::size_t length = std::strlen(anchor);
    return size >= length && std::memcmp(bytes, anchor, length) == 0;
}

// Offset just past the structure at `offset` (offset <= size), or 0 when it
// is not whole: its header does not fit, its Length is below 4 or runs past
// the table, or no pair of NULs ends its string set inside the table.
std::size_t NextStructure(const uint8_t *table, std::size_t size, std::size_t offset) {
    if (size - offset < kHeaderSize) {
        return 0;
    }
    std::size_t length = table[offset + 1];
    if (length < kHeaderSize || length > size - offset) {
        return 0;
    }
    for (std::size_t end = offset + length; end + 1 < size; ++end) {
        if (table[end] == 0 && table[end + 1] == 0) {
            return end + 2;
        }
    }
    return 0;
}

struct Framing {
    std::size_t bytes;      // the run of whole structures ends here
    unsigned structures;    // how many there are
    bool endedAtEndOfTable; // the run ends with an end-of-table structure that closes the table
};

Framing FrameTable(const uint8_t *table, std::size_t size, bool stopAtEndOfTable) {
    Framing f = {0, 0, false};
    while (f.bytes < size) {
        std::size_t next = NextStructure(table, size, f.bytes);
        if (next == 0) {
            break;
        }
        bool last = stopAtEndOfTable && table[f.bytes] == kEndOfTable;
        f.bytes = next;
        ++f.structures;
        if (last) {
            f.endedAtEndOfTable = true;
            break;
        }
    }
    return f;
}

uint8_t BcdRevision(uint8_t major, uint8_t minor) {
    if (major > 9) {
        return 0x99;
    }
    return static_cast<uint8_t>(major << 4 | (minor > 9 ? 9 : minor));
}

void WriteLegacyEntryPoint(uint8_t *ep, uint16_t tableLength, uint16_t structures,
                           uint8_t revision) {
    std::memcpy(ep, "_DMI_", 5);
    StoreWord(ep + 6, tableLength);
    StoreDword(ep + 8, static_cast<uint32_t>(kBiosWindowPhysical + kBuiltTableOffset));
    StoreWord(ep + 12, structures);
    ep[14] = revision;
    uint8_t sum = 0;
    for (std::size_t i = 0; i < kLegacyEntryPointSize; ++i) {
        sum = static_cast<uint8_t>(sum + ep[i]);
    }
    ep[5] = static_cast<uint8_t>(0x100 - sum);
}

// The table fields of a legacy "_DMI_" entry point: its length at 06h and its
// address at 08h, the last field that a "_SM_" entry point needs.
bool ParseLegacyTable(const uint8_t *bytes, std::size_t size, SmbiosEntryPointInfo *out) {
    if (!HasAnchor(bytes, size, "_DMI_") || size < kLegacyTableFieldsEnd) {
        return false;
    }
    out->tableMaxLength = LoadWord(bytes + 6);
    out->tableAddress = LoadDword(bytes + 8);
    return true;
}

// A bare legacy entry point, whose BCD revision at 0Eh gives the version.
bool ParseLegacy(const uint8_t *bytes, std::size_t size, SmbiosEntryPointInfo *out) {
    if (size < kLegacyEntryPointSize || !ParseLegacyTable(bytes, size, out)) {
        return false;
    }
    out->major = static_cast<uint8_t>(bytes[14] >> 4);
    out->minor = static_cast<uint8_t>(bytes[14] & 0x0F);
    return true;
}

} // namespace

bool BuildBiosWindow(const uint8_t *table, std::size_t tableSize, uint8_t major, uint8_t minor,
                     uint8_t *window, BuiltWindowInfo *info) {
    if (window == nullptr) {
        return false;
    }
    std::memset(window, 0, kBiosWindowSize);
    if (info != nullptr) {
        *info = {0, 0, false, false};
    }
    if (table == nullptr && tableSize != 0) {
        return false;
    }
    bool stopAtEndOfTable = major >= 3;
    std::size_t usable = tableSize < kBuiltTableRoom ? tableSize : kBuiltTableRoom;
    Framing placed = FrameTable(table, usable, stopAtEndOfTable);
    // Left out for room: the structure after the placed run is whole in the
    // table as given, though not in the window.
    bool truncated = usable < tableSize && !placed.endedAtEndOfTable &&
                     NextStructure(table, tableSize, placed.bytes) != 0;

    WriteLegacyEntryPoint(window, static_cast<uint16_t>(placed.bytes),
                          static_cast<uint16_t>(placed.structures), BcdRevision(major, minor));
    if (placed.bytes != 0) {
        std::memcpy(window + kBuiltTableOffset, table, placed.bytes);
    }
    if (info != nullptr) {
        *info = {placed.bytes, placed.structures, truncated, placed.endedAtEndOfTable};
    }
    return true;
}

bool ParseSmbiosEntryPoint(const uint8_t *bytes, std::size_t size, SmbiosEntryPointInfo *out) {
    if (bytes == nullptr || out == nullptr) {
        return false;
    }
    if (HasAnchor(bytes, size, "_SM3_")) {
        if (size < kSm3FieldsEnd) {
            return false;
        }
        out->major = bytes[7];
        out->minor = bytes[8];
        out->tableMaxLength = LoadDword(bytes + 0x0C);
        out->tableAddress = LoadQword(bytes + 0x10);
        return true;
    }
    if (HasAnchor(bytes, size, "_SM_")) {
        if (size < kSm2FieldsEnd ||
            !ParseLegacyTable(bytes + kSm2LegacyOffset, size - kSm2LegacyOffset, out)) {
            return false;
        }
        out->major = bytes[6];
        out->minor = bytes[7];
        return true;
    }
    return ParseLegacy(bytes, size, out);
}

bool BuildWindowFromDump(const uint8_t *file, std::size_t size, uint8_t *window,
                         BuiltWindowInfo *info) {
    if (window == nullptr) {
        return false;
    }
    std::memset(window, 0, kBiosWindowSize);
    if (info != nullptr) {
        *info = {0, 0, false, false};
    }
    SmbiosEntryPointInfo ep;
    if (!ParseSmbiosEntryPoint(file, size, &ep) || ep.tableAddress > size) {
        return false;
    }
    auto offset = static_cast<std::size_t>(ep.tableAddress);
    std::size_t held = size - offset;
    if (held == 0 && ep.tableMaxLength != 0) {
        return false;
    }
    std::size_t length = ep.tableMaxLength < held ? ep.tableMaxLength : held;
    return BuildBiosWindow(file + offset, length, ep.major, ep.minor, window, info);
}

bool BuildWindowFromFirmwareTable(const uint8_t *buffer, std::size_t size, uint8_t *window,
                                  BuiltWindowInfo *info) {
    if (buffer == nullptr || size < kFirmwareTableHeader) {
        if (window != nullptr) {
            std::memset(window, 0, kBiosWindowSize);
        }
        return false;
    }
    std::size_t held = size - kFirmwareTableHeader;
    uint32_t length = LoadDword(buffer + 4);
    return BuildBiosWindow(buffer + kFirmwareTableHeader, length < held ? length : held, buffer[1],
                           buffer[2], window, info);
}

bool FindWindowEntryPoint(const uint8_t *window, SmbiosEntryPointInfo *out) {
    if (window == nullptr || out == nullptr) {
        return false;
    }
    for (std::size_t offset = 0; offset + kLegacyEntryPointSize <= kBiosWindowSize;
         offset += kParagraph) {
        if (ParseLegacy(window + offset, kBiosWindowSize - offset, out)) {
            return true;
        }
    }
    return false;
}

bool TableLiesInWindow(const SmbiosEntryPointInfo &entryPoint) {
    constexpr uint64_t kWindowEnd = kBiosWindowPhysical + kBiosWindowSize;
    uint64_t start = entryPoint.tableAddress;
    return start >= kBiosWindowPhysical && start <= kWindowEnd &&
           entryPoint.tableMaxLength <= kWindowEnd - start;
}
