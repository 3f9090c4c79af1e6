// Window builder: lays a raw structure table out as the BIOS area would hold
// it, and decides how a BIOS area gives its table.
#include "window_builder.h"

#include <cstring>

namespace {

// Turns a raw structure table, a dump file or a firmware-table buffer into a window, and decides
// how a BIOS area's own table is to be reached. The dump and buffer forms find only the version
// and the table's bounds, then pass both to BuildBiosWindow, which frames the table, writes the
// entry point and copies the run of whole structures. No state is kept between calls: results go
// into the caller's window and info, or come back by value.
constexpr std::size_t kFirmwareTableHeader = 8;

struct Framing {
    std::size_t bytes;      // the run of whole structures ends here
    unsigned structures;    // how many there are
    bool endedAtEndOfTable; // the run ends with an end-of-table structure that closes the table
};

// Adds up the sizes StructureSize gives until it returns 0, the table is used up or the closing
// structure is counted. With size 0 the loop never runs, so a null table is allowed then.
Framing FrameTable(const uint8_t *table, std::size_t size, bool stopAtEndOfTable) {
    Framing f = {0, 0, false};
    while (f.bytes < size) {
        std::size_t whole = StructureSize(table + f.bytes, size - f.bytes);
        if (whole == 0) {
            break;
        }
        // The type is read before f.bytes moves on; afterwards the same index would be the next
        // structure's first byte, or one past the table.
        bool last = stopAtEndOfTable && table[f.bytes] == kEndOfTableType;
        f.bytes += whole;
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
    // Uncapped, a minor of 16 would spill into the major's nibble: 2.16 would give 20h | 10h = 30h
    // and read as 3.0.
    return static_cast<uint8_t>(major << 4 | (minor > 9 ? 9 : minor));
}

void WriteLegacyEntryPoint(uint8_t *ep, uint16_t tableLength, uint16_t structures,
                           uint8_t revision) {
    std::memcpy(ep, "_DMI_", 5);
    StoreWord(ep + kLegacyTableLengthAt, tableLength);
    StoreDword(ep + kLegacyTableAddressAt,
               static_cast<uint32_t>(kBiosWindowPhysical + kBuiltTableOffset));
    StoreWord(ep + kLegacyStructureCountAt, structures);
    ep[kLegacyRevisionAt] = revision;
    ep[kLegacyChecksumAt] = static_cast<uint8_t>(0x100 - ByteSum(ep, kLegacyEntryPointSize));
}

// A window that holds nothing: what every refusal leaves.
bool RefuseWindow(uint8_t *window, BuiltWindowInfo *info) {
    if (window != nullptr) {
        std::memset(window, 0, kBiosWindowSize);
    }
    if (info != nullptr) {
        *info = {0, 0, false, false};
    }
    return false;
}

} // namespace

bool BuildBiosWindow(const uint8_t *table, std::size_t tableSize, uint8_t major, uint8_t minor,
                     uint8_t *window, BuiltWindowInfo *info) {
    if (window == nullptr || (table == nullptr && tableSize != 0)) {
        return RefuseWindow(window, info);
    }
    bool stopAtEndOfTable = major >= 3;
    std::size_t usable = tableSize < kBuiltTableRoom ? tableSize : kBuiltTableRoom;
    Framing placed = FrameTable(table, usable, stopAtEndOfTable);
    // Left out for room: the structure after the placed run is whole in the
    // table as given, though not in the window.
    bool truncated = usable < tableSize && !placed.endedAtEndOfTable &&
                     StructureSize(table + placed.bytes, tableSize - placed.bytes) != 0;

    // Each byte is written once: the entry point's paragraph (its name and
    // fields over zeros), the placed table, then zeros to the window's end.
    std::memset(window, 0, kBuiltTableOffset);
    WriteLegacyEntryPoint(window, static_cast<uint16_t>(placed.bytes),
                          static_cast<uint16_t>(placed.structures), BcdRevision(major, minor));
    if (placed.bytes != 0) {
        std::memcpy(window + kBuiltTableOffset, table, placed.bytes);
    }
    std::memset(window + kBuiltTableOffset + placed.bytes, 0, kBuiltTableRoom - placed.bytes);
    if (info != nullptr) {
        *info = {placed.bytes, placed.structures, truncated, placed.endedAtEndOfTable};
    }
    return true;
}

bool BuildWindowFromDump(const uint8_t *file, std::size_t size, uint8_t *window,
                         BuiltWindowInfo *info) {
    SmbiosEntryPointInfo ep;
    if (window == nullptr || !ParseSmbiosEntryPoint(file, size, &ep) || ep.tableAddress > size) {
        return RefuseWindow(window, info);
    }
    auto offset = static_cast<std::size_t>(ep.tableAddress);
    std::size_t held = size - offset;
    if (held == 0 && ep.tableMaxLength != 0) {
        return RefuseWindow(window, info);
    }
    std::size_t length = ep.tableMaxLength < held ? ep.tableMaxLength : held;
    return BuildBiosWindow(file + offset, length, ep.major, ep.minor, window, info);
}

SavedWindowKind KindOfSavedWindow(const uint8_t *file, std::size_t size) {
    if (size > kLargestSavedWindow) {
        return SavedWindowKind::TooLarge;
    }
    if (size == kBiosWindowSize) {
        return SavedWindowKind::Image;
    }
    SmbiosEntryPointInfo entry;
    return file != nullptr && ParseSmbiosEntryPoint(file, size, &entry) &&
                   entry.tableAddress < kBiosWindowPhysical
               ? SavedWindowKind::Dump
               : SavedWindowKind::Neither;
}

bool BuildWindowFromFirmwareTable(const uint8_t *buffer, std::size_t size, uint8_t *window,
                                  BuiltWindowInfo *info) {
    if (buffer == nullptr || size < kFirmwareTableHeader) {
        return RefuseWindow(window, info);
    }
    std::size_t held = size - kFirmwareTableHeader;
    uint32_t length = LoadDword(buffer + 4);
    return BuildBiosWindow(buffer + kFirmwareTableHeader, length < held ? length : held, buffer[1],
                           buffer[2], window, info);
}

std::size_t TableBytesToRead(const SmbiosEntryPointInfo &entry) {
    return entry.tableMaxLength < kLargestTableRead ? entry.tableMaxLength : kLargestTableRead;
}

bool ShortTableMayBeWhole(uint8_t major, const BuiltWindowInfo &info) {
    return major >= 3 && (info.endedAtEndOfTable || info.truncated);
}

namespace {

// Copies the closing NUL too: the five characters of "_DMI_" or "_SM3_" with it fill the six-byte
// field exactly.
void SetAnchor(AreaDecision *decision, const char *anchor) {
    std::memcpy(decision->anchor, anchor, std::strlen(anchor) + 1);
}

} // namespace

AreaDecision DecideBiosArea(const uint8_t *area) {
    AreaDecision d = {AreaUse::NoEntryPoint, {0, 0, 0, 0}, "", 0};
    if (area == nullptr) {
        return d;
    }
    std::size_t at = FindWindowEntryPoint(area, "_DMI_", &d.entry);
    if (at != kNoAnchor) {
        SetAnchor(&d, "_DMI_");
        // The "_SM_" entry point whose legacy part this is, if any, is the
        // one whose checksums count, and it gives the version.
        std::size_t sm = SmbiosEntryPointAround(area, kBiosWindowSize, at);
        d.entryAt = sm != kNoAnchor ? sm : at;
        if (TableLiesInWindow(d.entry)) {
            d.use = AreaUse::AsItIs;
            return d;
        }
        d.use = AreaUse::TableAt;
        if (sm != kNoAnchor && ParseSmbiosEntryPoint(area + sm, kBiosWindowSize - sm, &d.entry)) {
            SetAnchor(&d, "_SM_");
        }
        return d;
    }
    at = FindWindowEntryPoint(area, "_SM3_", &d.entry);
    if (at != kNoAnchor) {
        d.use = AreaUse::TableAt;
        SetAnchor(&d, "_SM3_");
        d.entryAt = at;
    }
    return d;
}

EntryPointSums DecidedEntryPointSums(const uint8_t *area, const AreaDecision &decision) {
    EntryPointSums sums = {};
    if (area != nullptr && decision.use != AreaUse::NoEntryPoint &&
        decision.entryAt < kBiosWindowSize) {
        SumEntryPoint(area + decision.entryAt, kBiosWindowSize - decision.entryAt, &sums);
    }
    return sums;
}
