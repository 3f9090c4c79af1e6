// Entry-point search, table walk and string sets.
#include <cstring>

#include "reader.h"
#include "record_heap.h"
#include "structure.h"

DMI_EntryPointInfo *DMI_EntryPoint = nullptr;
uint32_t DMI_TablePhysicalAddress = 0;
const char *DMI_StringSlots[kStringSlotCount] = {};
unsigned DMI_StringCount = 0;
void *DMI_TypeLists[kTypeListCount] = {};
void *DMI_TypeTails[kTypeListCount] = {};
const uint8_t *DMI_WindowBase = nullptr;
TableWalk DMI_TableWalk = {};

namespace {

// End of the table being walked, never past the end of the window.
const uint8_t *tableLimit = nullptr;

using Builder = void (*)(const uint8_t *&cursor);

// A type number the reader keeps no records of, below the highest that it
// does: its structure is stepped over.
void StepOverStructure(const uint8_t *&cursor) {
    cursor = StepOverStringSet(cursor);
}

// The builder of each type number, from the reader's list of record types.
struct BuilderTable {
    Builder of[kTypeListCount];
};
constexpr BuilderTable MakeBuilderTable() {
    BuilderTable table = {};
    for (Builder &build : table.of) {
        build = StepOverStructure;
    }
    ForEachRecordType(
        [&table](auto type) { table.of[decltype(type)::Record::kStructureType] = type.build; });
    return table;
}
constexpr BuilderTable kBuilderTable = MakeBuilderTable();
constexpr const Builder *kBuilders = kBuilderTable.of;

// The table's offset in the window, from its stated physical address; a
// table below F0000h wraps to a large value and so counts as outside too.
uint32_t TableOffsetInWindow() {
    return DMI_TablePhysicalAddress - kBiosWindowPhysical;
}

// Steps over the string set that follows the formatted area, as
// FrameStructure frames it: it ends at the first pair of NULs, both before
// the table's end. When `collect` is set, the texts before the first empty
// one are stored, up to 255 of them. Returns the next structure's address,
// or null.
const uint8_t *ScanStringSet(const uint8_t *structure, bool collect) {
    const uint8_t *limit = tableLimit;
    if (limit == nullptr) {
        return nullptr;
    }
    auto room = static_cast<std::size_t>(limit - structure);
    unsigned count = 0;
    std::size_t size = collect ? FrameStructure(structure, room,
                                                [&count](const uint8_t *text) {
                                                    if (count < kStringSlotCount - 1) {
                                                        DMI_StringSlots[++count] =
                                                            reinterpret_cast<const char *>(text);
                                                    }
                                                })
                               : StructureSize(structure, room);
    if (size == 0) {
        return nullptr;
    }
    if (collect) {
        DMI_StringCount = count;
    }
    return structure + size;
}

bool StructureFits(const uint8_t *cursor) {
    return FormattedAreaFits(cursor, static_cast<std::size_t>(tableLimit - cursor));
}

// The walk of the table at `table` ended at `at`, before the table's end:
// where, and why the structure there is not whole. Runs once, after the walk.
void NoteWalkEnd(const uint8_t *table, const uint8_t *at) {
    auto room = static_cast<std::size_t>(tableLimit - at);
    TableWalk &walk = DMI_TableWalk;
    walk.ended = true;
    walk.endOffset = static_cast<uint32_t>(at - table);
    walk.unread = static_cast<uint32_t>(room);
    walk.end = DescribeWalkEnd(at, room);
}

// Searches the window for the anchor and copies the entry point; Read once
// the copy is kept.
ReaderResult LocateEntryPoint(const uint8_t *window) {
    if (window == nullptr) {
        return ReaderResult::NoWindow;
    }
    DMI_WindowBase = window;
    LegacyEntryPoint legacy;
    std::size_t at = FindAnchor(window, kBiosWindowSize, "_DMI_");
    if (at == kNoAnchor || !ParseLegacyEntryPoint(window + at, kBiosWindowSize - at, &legacy)) {
        return ReaderResult::NoEntryPoint;
    }
    auto *entry =
        static_cast<DMI_EntryPointInfo *>(AllocateRecordMemory(sizeof(DMI_EntryPointInfo)));
    if (entry == nullptr) {
        return ReaderResult::NoMemory;
    }
    std::memcpy(entry->Anchor, window + at, sizeof entry->Anchor);
    entry->Checksum = legacy.checksum;
    entry->TableLength = legacy.tableLength;
    // Address arithmetic is done on integers: the translated address of a
    // table outside the window is kept for the record but never followed.
    uint32_t stated = legacy.tableAddress;
    uintptr_t physical = stated;
    entry->TableAddress = reinterpret_cast<const uint8_t *>(
        physical + reinterpret_cast<uintptr_t>(window) - kBiosWindowPhysical);
    entry->NumberOfStructures = legacy.structureCount;
    entry->BCDRevision = legacy.bcdRevision;
    DMI_EntryPoint = entry;
    DMI_TablePhysicalAddress = stated;
    return ReaderResult::Read;
}

// Walks the table that DMI_EntryPoint names and builds the records.
void WalkStructureTable() {
    uint32_t start = TableOffsetInWindow();
    if (start >= kBiosWindowSize) {
        return; // the entry point stays; there are no records
    }
    uint32_t end = start + DMI_EntryPoint->TableLength;
    if (end > kBiosWindowSize) {
        end = kBiosWindowSize;
    }
    DMI_TableWalk.length = end - start;
    const uint8_t *table = DMI_WindowBase + start;
    const uint8_t *cursor = table;
    const uint8_t *structure = table; // the one a builder was last given
    tableLimit = DMI_WindowBase + end;
    while (cursor != nullptr && StructureFits(cursor)) {
        structure = cursor;
        uint8_t type = cursor[0];
        if (type < kTypeListCount) {
            kBuilders[type](cursor);
        } else {
            cursor = StepOverStringSet(cursor);
        }
        if (cursor != nullptr) {
            ++DMI_TableWalk.read;
            DMI_TableWalk.endOfTableRead = DMI_TableWalk.endOfTableRead || type == kEndOfTableType;
        }
    }
    if (cursor != tableLimit) {
        NoteWalkEnd(table, cursor != nullptr ? cursor : structure);
    }
    tableLimit = nullptr;
}

} // namespace

const uint8_t *CollectStringSet(const uint8_t *structure) {
    return ScanStringSet(structure, true);
}

const uint8_t *StepOverStringSet(const uint8_t *structure) {
    return ScanStringSet(structure, false);
}

ReaderResult RunReader(const uint8_t *window) {
    ReaderResult result = LocateEntryPoint(window);
    if (result == ReaderResult::Read) {
        WalkStructureTable();
    }
    return result;
}

void ReleaseReaderState() {
    ReleaseRecordMemory();
    DMI_EntryPoint = nullptr;
    DMI_TablePhysicalAddress = 0;
    DMI_WindowBase = nullptr;
    DMI_StringCount = 0;
    DMI_TableWalk = {};
    tableLimit = nullptr;
    std::memset(DMI_StringSlots, 0, sizeof DMI_StringSlots);
    std::memset(DMI_TypeLists, 0, sizeof DMI_TypeLists);
    std::memset(DMI_TypeTails, 0, sizeof DMI_TypeTails);
}
