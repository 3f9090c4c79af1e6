// The DMI table reader: finds the legacy "_DMI_" entry point in the 64 KiB
// BIOS window, walks the structure table it names and keeps one record per
// structure of types 0 to 15 in a list per type.
//
// It runs once, at attach, and makes no OS call: the module hands it the
// window and shows what the result calls for. Nothing outside the window is
// ever read, whatever the table's bytes say.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dmi_records.h"
#include "smbios_format.h"

constexpr std::size_t kTypeListCount = 16;
constexpr std::size_t kStringSlotCount = 256;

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

// The window the entry point was found in (null before LocateEntryPoint).
extern const uint8_t *DMI_WindowBase;

// What one run of the reader came to.
enum class ReaderResult {
    NoWindow,     // no window was given
    NoEntryPoint, // the window holds no "_DMI_" entry point
    NoMemory,     // no memory was left for the entry point's copy
    Read,         // the entry point was kept and its table walked
};

// The reader: the entry-point search in `window` (64 KiB, physical F0000h + k
// at window + k; null for none), then the table walk when an entry point was
// found.
ReaderResult RunReader(const uint8_t *window);

// Searches the window for the anchor and copies the entry point; Read once
// the copy is kept (the walk is ParseStructureTable's).
ReaderResult LocateEntryPoint(const uint8_t *window);

// Walks the table that DMI_EntryPoint names, as far as it lies inside both
// its declared length and the window, and builds the records. A structure
// that is malformed or does not fit ends the walk; what was built stays.
bool ParseStructureTable();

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
