// Entry-point search, table walk and string sets.
#include <cstring>

#include "module/platform.h"
#include "reader.h"
#include "record_heap.h"
#include "structure.h"

DMI_EntryPointInfo *DMI_EntryPoint = nullptr;
const char *DMI_StringSlots[kStringSlotCount] = {};
unsigned DMI_StringCount = 0;
void *DMI_TypeLists[kTypeListCount] = {};
void *DMI_TypeTails[kTypeListCount] = {};
const uint8_t *DMI_WindowBase = nullptr;

namespace {

constexpr char kAnchor[] = "_DMI_";
constexpr std::size_t kAnchorSize = 5;
constexpr std::size_t kEntryPointSize = 15;
constexpr std::size_t kParagraph = 16;
constexpr std::size_t kHeaderSize = 4;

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

uint16_t LoadWord(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t LoadDword(const uint8_t *p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

const uint8_t *FindAnchor(const uint8_t *window) {
    for (std::size_t offset = 0; offset + kEntryPointSize <= kBiosWindowSize;
         offset += kParagraph) {
        if (std::memcmp(window + offset, kAnchor, kAnchorSize) == 0) {
            return window + offset;
        }
    }
    return nullptr;
}

// The table's offset in the window, from the translated address; a table
// below F0000h wraps to a large value and so counts as outside too.
uint32_t TableOffsetInWindow() {
    auto address = reinterpret_cast<uintptr_t>(DMI_EntryPoint->TableAddress);
    return static_cast<uint32_t>(address - reinterpret_cast<uintptr_t>(DMI_WindowBase));
}

// Steps over the string set that follows the formatted area, text by text:
// it ends at the first pair of NULs, both of which must lie before the
// table's end. When `collect` is set, the texts before the first empty one
// are stored, up to 255 of them. Returns the next structure's address, or null.
const uint8_t *ScanStringSet(const uint8_t *structure, bool collect) {
    const uint8_t *limit = tableLimit;
    if (limit == nullptr) {
        return nullptr;
    }
    const uint8_t *text = structure + structure[1];
    unsigned count = 0;
    bool storing = collect;
    for (;;) {
        const uint8_t *nul = text;
        while (nul < limit && *nul != 0) {
            ++nul;
        }
        if (limit - nul < 2) {
            return nullptr; // the text's NUL or the one after it is missing
        }
        if (nul == text) {
            storing = false; // an empty text: nothing after it is a text of this set
        } else if (storing && count < kStringSlotCount - 1) {
            DMI_StringSlots[++count] = reinterpret_cast<const char *>(text);
        }
        if (nul[1] == 0) {
            if (collect) {
                DMI_StringCount = count;
            }
            return nul + 2;
        }
        text = nul + 1;
    }
}

bool StructureFits(const uint8_t *cursor) {
    if (tableLimit - cursor < static_cast<std::ptrdiff_t>(kHeaderSize)) {
        return false;
    }
    uint8_t length = cursor[1];
    return length >= kHeaderSize && length <= tableLimit - cursor;
}

} // namespace

const uint8_t *CollectStringSet(const uint8_t *structure) {
    return ScanStringSet(structure, true);
}

const uint8_t *StepOverStringSet(const uint8_t *structure) {
    return ScanStringSet(structure, false);
}

bool LocateEntryPoint() {
    const uint8_t *window = OpenBiosWindow();
    if (window == nullptr) {
        return false;
    }
    DMI_WindowBase = window;
    const uint8_t *anchor = FindAnchor(window);
    if (anchor == nullptr) {
        ShowModuleMessage("Can't find DMI Entry Point");
        return false;
    }
    auto *entry =
        static_cast<DMI_EntryPointInfo *>(AllocateRecordMemory(sizeof(DMI_EntryPointInfo)));
    if (entry == nullptr) {
        return false;
    }
    std::memcpy(entry->Anchor, anchor, kAnchorSize);
    entry->Checksum = anchor[5];
    entry->TableLength = LoadWord(anchor + 6);
    // Address arithmetic is done on integers: the translated address of a
    // table outside the window is kept for the record but never followed.
    uintptr_t physical = LoadDword(anchor + 8);
    entry->TableAddress = reinterpret_cast<const uint8_t *>(
        physical + reinterpret_cast<uintptr_t>(window) - kBiosWindowPhysical);
    entry->NumberOfStructures = LoadWord(anchor + 12);
    entry->BCDRevision = anchor[14];
    DMI_EntryPoint = entry;
    return true;
}

bool ParseStructureTable() {
    if (DMI_EntryPoint == nullptr || DMI_WindowBase == nullptr) {
        return false;
    }
    uint32_t start = TableOffsetInWindow();
    if (start >= kBiosWindowSize) {
        return true; // the entry point stays; there are no records
    }
    uint32_t end = start + DMI_EntryPoint->TableLength;
    if (end > kBiosWindowSize) {
        end = kBiosWindowSize;
    }
    const uint8_t *cursor = DMI_WindowBase + start;
    tableLimit = DMI_WindowBase + end;
    while (cursor != nullptr && StructureFits(cursor)) {
        uint8_t type = cursor[0];
        if (type < kTypeListCount) {
            kBuilders[type](cursor);
        } else {
            cursor = StepOverStringSet(cursor);
        }
    }
    tableLimit = nullptr;
    return true;
}

void ReleaseReaderState() {
    ReleaseRecordMemory();
    DMI_EntryPoint = nullptr;
    DMI_WindowBase = nullptr;
    DMI_StringCount = 0;
    tableLimit = nullptr;
    std::memset(DMI_StringSlots, 0, sizeof DMI_StringSlots);
    std::memset(DMI_TypeLists, 0, sizeof DMI_TypeLists);
    std::memset(DMI_TypeTails, 0, sizeof DMI_TypeTails);
}
