// The DMI table reader: finds the legacy "_DMI_" entry point in the 64 KiB
// BIOS window, walks the structure table it names and keeps one record per
// structure of each type ForEachRecordType lists, in a list per type.
//
// It runs once, at attach, and makes no OS call: the module hands it the
// window and shows what the result calls for. Nothing outside the window is
// ever read, whatever the table's bytes say.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dmi_records.h"
#include "smbios_format.h"

constexpr std::size_t kStringSlotCount = 256;

// Record builders, one per structure type. Each is given the walk cursor at
// its structure's type byte and leaves it at the next structure's type byte,
// or sets it to null when the structure cannot be read or no memory is left.
void BuildBIOSInfo(const uint8_t *&cursor);
void BuildSystemInfo(const uint8_t *&cursor);
void BuildBaseBoardInfo(const uint8_t *&cursor);
void BuildChassisInfo(const uint8_t *&cursor);
void BuildProcessorInfo(const uint8_t *&cursor);
void BuildMemCtrlInfo(const uint8_t *&cursor);
void BuildMemModuleInfo(const uint8_t *&cursor);
void BuildCacheInfo(const uint8_t *&cursor);
void BuildPortInfo(const uint8_t *&cursor);
void BuildSlotInfo(const uint8_t *&cursor);
void BuildOnBoardDevInfo(const uint8_t *&cursor);
void BuildOEMStrings(const uint8_t *&cursor);
void BuildSysConfigOptions(const uint8_t *&cursor);
void BuildBIOSLanguageInfo(const uint8_t *&cursor);
void BuildGroupAssocInfo(const uint8_t *&cursor);
void BuildEventLogInfo(const uint8_t *&cursor);

// One record type: its record struct (whose kStructureType is its type
// number), the name the tool and the tests show its list by, and its builder.
template <typename R> struct RecordType {
    using Record = R;
    const char *name;
    void (*build)(const uint8_t *&cursor);
};

// Calls f(RecordType<R>{...}) once for every record type, in type order. This
// is the one list of the types the reader keeps; everything that goes over
// all of them goes through it.
template <typename F> constexpr void ForEachRecordType(F &&f) {
    f(RecordType<DMI_BIOSInfo>{"DMI_BIOSInfo", BuildBIOSInfo});
    f(RecordType<DMI_SystemInfo>{"DMI_SystemInfo", BuildSystemInfo});
    f(RecordType<DMI_BaseBoardInfo>{"DMI_BaseBoardInfo", BuildBaseBoardInfo});
    f(RecordType<DMI_ChassisInfo>{"DMI_ChassisInfo", BuildChassisInfo});
    f(RecordType<DMI_ProcessorInfo>{"DMI_ProcessorInfo", BuildProcessorInfo});
    f(RecordType<DMI_MemCtrlInfo>{"DMI_MemCtrlInfo", BuildMemCtrlInfo});
    f(RecordType<DMI_MemModuleInfo>{"DMI_MemModuleInfo", BuildMemModuleInfo});
    f(RecordType<DMI_CacheInfo>{"DMI_CacheInfo", BuildCacheInfo});
    f(RecordType<DMI_PortInfo>{"DMI_PortInfo", BuildPortInfo});
    f(RecordType<DMI_SlotInfo>{"DMI_SlotInfo", BuildSlotInfo});
    f(RecordType<DMI_OnBoardDevInfo>{"DMI_OnBoardDevInfo", BuildOnBoardDevInfo});
    f(RecordType<DMI_OEMStrings>{"DMI_OEMStrings", BuildOEMStrings});
    f(RecordType<DMI_SysConfigOptions>{"DMI_SysConfigOptions", BuildSysConfigOptions});
    f(RecordType<DMI_BIOSLanguageInfo>{"DMI_BIOSLanguageInfo", BuildBIOSLanguageInfo});
    f(RecordType<DMI_GroupAssocInfo>{"DMI_GroupAssocInfo", BuildGroupAssocInfo});
    f(RecordType<DMI_EventLogInfo>{"DMI_EventLogInfo", BuildEventLogInfo});
}

// One list per type number from 0 to the highest record type's.
constexpr std::size_t RecordTypeListCount() {
    std::size_t count = 0;
    ForEachRecordType([&count](auto type) {
        std::size_t number = decltype(type)::Record::kStructureType;
        count = number + 1 > count ? number + 1 : count;
    });
    return count;
}
constexpr std::size_t kTypeListCount = RecordTypeListCount();

// How many types the reader keeps records of.
constexpr std::size_t RecordTypeCount() {
    std::size_t count = 0;
    ForEachRecordType([&count](auto) { ++count; });
    return count;
}
constexpr std::size_t kRecordTypeCount = RecordTypeCount();

// The name of the list of type `type`'s records, as the tool and the tests
// show it; null for a type the reader keeps no records of (a number below
// kTypeListCount may be one: its structures are stepped over).
constexpr const char *RecordTypeName(unsigned type) {
    const char *name = nullptr;
    ForEachRecordType([&name, type](auto kept) {
        if (decltype(kept)::Record::kStructureType == type) {
            name = kept.name;
        }
    });
    return name;
}

// True when the reader keeps a record of each structure of type `type`.
constexpr bool IsRecordType(unsigned type) {
    return RecordTypeName(type) != nullptr;
}

// The module's copy of the entry point; null when none was found.
extern DMI_EntryPointInfo *DMI_EntryPoint;

// The physical address of the table, as the entry point states it; 0 while
// there is no entry point. DMI_EntryPoint->TableAddress is its translation
// into the window.
extern uint32_t DMI_TablePhysicalAddress;

// Slot n holds the n-th text of the structure whose string set was collected
// last, for n from 1 to DMI_StringCount; slot 0 is never used.
extern const char *DMI_StringSlots[kStringSlotCount];
extern unsigned DMI_StringCount;

// Entry n heads the list of the records of structure type n, in table order.
extern void *DMI_TypeLists[kTypeListCount];

// The last record of every list, for appending.
extern void *DMI_TypeTails[kTypeListCount];

// The window the reader was given (null before RunReader).
extern const uint8_t *DMI_WindowBase;

// How the walk of the table went. The walk ends at the table's end (its
// stated length, or the window's end where the table runs past it) or at
// the first structure that is not whole there; the tool tells which. Kept as
// the walk leaves it until ReleaseReaderState; all zero while no table was
// walked.
struct TableWalk {
    unsigned read;       // whole structures walked, of any type
    bool endOfTableRead; // an end-of-table structure (type 127) was among them
    uint32_t length;     // the table's bytes the walk had: its stated length, or as far as
                         // the window holds it (0 for a table outside the window)
    bool ended;          // the walk ended before the table's end; then:
    uint32_t endOffset;  // where, from the table's start
    uint32_t unread;     // the table's bytes from there to its end
    WalkEnd end;         // the structure there (fault None: it is whole, and no memory was
                         // left for its record)
};
extern TableWalk DMI_TableWalk;

// What one run of the reader came to.
enum class ReaderResult {
    NoWindow,     // no window was given
    NoEntryPoint, // the window holds no "_DMI_" entry point
    NoMemory,     // no memory was left for the entry point's copy
    Read,         // the entry point was kept and its table walked
};

// The reader: the entry-point search in `window` (64 KiB, physical F0000h + k
// at window + k; null for none), then the walk of the table the entry point
// names, as far as it lies inside both its stated length and the window,
// building the records. A structure that is malformed or does not fit ends
// the walk; what was built stays, and DMI_TableWalk tells how far it went.
ReaderResult RunReader(const uint8_t *window);

// Puts the texts of the structure at `structure` into the string slots (the
// first 255; any further texts are stepped over) and returns the address of
// the next structure, or null when the string set runs past the end of the
// table.
const uint8_t *CollectStringSet(const uint8_t *structure);

// Like CollectStringSet, but leaves the string slots untouched: for
// structures whose texts are not read.
const uint8_t *StepOverStringSet(const uint8_t *structure);

// Forgets the entry point, every record and the slots, and releases the
// records' memory: the state of a module just loaded.
void ReleaseReaderState();

// The head of the list of R's structure type, null when there is none.
template <typename R> const R *FirstRecord() {
    return static_cast<const R *>(DMI_TypeLists[R::kStructureType]);
}

// Calls visit(record) with every record the reader built, as a const
// reference of its own type: the lists in type order, each in table order.
template <typename F> void ForEachRecord(F &&visit) {
    ForEachRecordType([&visit](auto type) {
        using R = typename decltype(type)::Record;
        for (const R *r = FirstRecord<R>(); r != nullptr; r = r->Next) {
            visit(*r);
        }
    });
}
