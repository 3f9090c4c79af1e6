// The names the benchmarks are registered under, shared with the summary.
#pragma once

// Benchmark families; the window's name follows.
constexpr char kAttach[] = "Attach/";                 // release, then entry-point search and walk
constexpr char kAttachOnly[] = "AttachOnly/";         // the same, the release not timed
constexpr char kAttachColdHeap[] = "AttachColdHeap/"; // each cycle on freshly returned pages
constexpr char kBareWalk[] = "BareWalk/";     // the floor: stepping over the same structures
constexpr char kBareSearch[] = "BareSearch/"; // the floor: probing for the anchor alone
constexpr char kBareRecords[] =
    "BareRecords/";                          // the floor: writing as many bytes as the records take
constexpr char kCopyWindow[] = "CopyWindow"; // the floor: memcpy of the 64 KiB window
constexpr char kQuery[] = "Query/";          // the export's name follows

// Synthetic windows.
constexpr char kWorstCase[] = "types0-15";           // 64 KiB of header-only structures
constexpr char kWorstCaseText[] = "types0-15-text";  // the same, one short text each
constexpr char kSingleType[] = "type4-list";         // 64 KiB of processor structures
constexpr char kLargestArrays[] = "type11-count255"; // OEM strings counting 255 texts, none there
constexpr char kQueryWindow[] = "query";             // a small table the queries answer from
struct GrowthStep {
    const char *label;
    const char *window;
    unsigned eighths; // of the kWorstCase table
};
constexpr GrowthStep kGrowthSteps[] = {
    {"1/8", "types0-15-1of8", 1},
    {"1/4", "types0-15-1of4", 2},
    {"1/2", "types0-15-1of2", 4},
    {"all", kWorstCase, 8},
};

// Counters of the attach benchmarks.
constexpr char kStructures[] = "structures";
constexpr char kRecords[] = "records";
constexpr char kHeapBytes[] = "heap_bytes";
