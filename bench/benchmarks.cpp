// What attach costs and how it grows, with the floors it is measured against,
// and what each query costs. Run through scripts/bench.sh; the summary at the
// end holds the figures against their goals.
//
// One attach cycle is ReleaseModuleState() then RunReader(window): releasing
// the records of the previous cycle is part of its cost. AttachOnly times the
// entry-point search and walk without the release, for the worst case.
//
// The heap is kept warm: glibc would return the freed top of the heap to the
// system once it exceeds 128 KiB, so that large tables, and only those, would
// pay for fresh pages in every cycle. The trim threshold is raised for the
// whole run instead, and AttachColdHeap measures the other case on purpose:
// each cycle starts from pages just returned, as the first attach in a new
// process does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <malloc.h>

#include "bench_windows.h"
#include "goals.h"
#include "module/module.h"
#include "names.h"
#include "reader/record_heap.h"
#include "tolvdmi.h"

namespace {

std::vector<NamedWindow> windows;

void RecordAttachCounters(benchmark::State &state, const NamedWindow &w, std::size_t structures) {
    std::size_t records = CountRecords();
    state.counters[kStructures] = static_cast<double>(structures);
    state.counters[kRecords] = static_cast<double>(records);
    state.counters[kHeapBytes] = static_cast<double>(RecordMemoryInUse());
    if (w.synthetic && records != structures) {
        state.SkipWithError(
            "the reader built a record count other than the table's structure count");
    }
}

// What happens between two attaches of a cycle, and which part is timed.
enum class Between {
    Release,         // the release, timed
    UntimedRelease,  // the release, not timed
    ReleaseThenTrim, // the release, timed; then the freed memory goes back to the system
};

void ReleaseBetweenAttaches(benchmark::State &state, Between between) {
    switch (between) {
    case Between::Release:
        ReleaseModuleState();
        break;
    case Between::UntimedRelease:
        state.PauseTiming();
        ReleaseModuleState();
        state.ResumeTiming();
        break;
    case Between::ReleaseThenTrim:
        ReleaseModuleState();
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
        break;
    }
}

void AttachCycles(benchmark::State &state, const NamedWindow *w, Between between) {
    std::size_t structures = BareWalk(TableOf(w->window->data()));
    AttachWindow(w->window->data());
    for (auto _ : state) {
        ReleaseBetweenAttaches(state, between);
        RunReader(w->window->data());
    }
    RecordAttachCounters(state, *w, structures);
    ResetModule();
}

void Bare(benchmark::State &state, const NamedWindow *w) {
    TableSpan table = TableOf(w->window->data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(BareWalk(table));
    }
}

void Search(benchmark::State &state, const NamedWindow *w) {
    const uint8_t *window = w->window->data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(window);
        benchmark::DoNotOptimize(BareSearch(window));
    }
}

// The floor for keeping the records: writing as many bytes as the attach's
// records take (RecordMemoryInUse), into memory already in use, as the warm
// heap of the attach cycle is.
void WriteRecordBytes(benchmark::State &state, const NamedWindow *w) {
    AttachWindow(w->window->data());
    std::vector<uint8_t> records(RecordMemoryInUse());
    ResetModule();
    for (auto _ : state) {
        benchmark::DoNotOptimize(records.data());
        std::memset(records.data(), 0, records.size());
        benchmark::ClobberMemory();
    }
}

void CopyWindow(benchmark::State &state, const NamedWindow *w) {
    std::vector<uint8_t> copy(0x10000);
    const uint8_t *source = w->window->data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(source);
        std::memcpy(copy.data(), source, copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

char textBuffer[256];
uint32_t cpuId[2];

intptr_t Pointer(const void *p) {
    return reinterpret_cast<intptr_t>(p);
}

struct QueryCase {
    const char *name;
    intptr_t (*call)();
};

const QueryCase kQueries[] = {
    {"DMI_IsNOLTMB", [] { return intptr_t{DMI_IsNOLTMB()}; }},
    {"DMI_IsDMI20BIOS", [] { return intptr_t{DMI_IsDMI20BIOS()}; }},
    {"DMI_GetBIOSVender", [] { return intptr_t{DMI_GetBIOSVender(textBuffer)}; }},
    {"DMI_GetBIOSVersion", [] { return intptr_t{DMI_GetBIOSVersion(textBuffer)}; }},
    {"DMI_GetBIOSDate", [] { return intptr_t{DMI_GetBIOSDate(textBuffer)}; }},
    {"DMI_GetMBManufacturer", [] { return intptr_t{DMI_GetMBManufacturer(textBuffer)}; }},
    {"DMI_GetMBProduct", [] { return intptr_t{DMI_GetMBProduct(textBuffer)}; }},
    {"DMI_GetMBVersion", [] { return intptr_t{DMI_GetMBVersion(textBuffer)}; }},
    {"DMI_GetMBSerial", [] { return intptr_t{DMI_GetMBSerial(textBuffer)}; }},
    {"DMI_GetCPUVendor", [] { return intptr_t{DMI_GetCPUVendor(textBuffer)}; }},
    {"DMI_GetCPUVersion", [] { return Pointer(DMI_GetCPUVersion()); }},
    {"DMI_GetCPUFamily", [] { return intptr_t{DMI_GetCPUFamily()}; }},
    {"DMI_GetCPUVoltage", [] { return intptr_t{DMI_GetCPUVoltage()}; }},
    {"DMI_GetCPUID", [] { return intptr_t{DMI_GetCPUID(cpuId)}; }},
    {"DMI_GetMBClock", [] { return intptr_t{DMI_GetMBClock()}; }},
    {"DMI_GetMBSocket", [] { return intptr_t{DMI_GetMBSocket(textBuffer)}; }},
    {"DMI_GetCPUInfo", [] { return Pointer(DMI_GetCPUInfo()); }},
    {"DMI_IsNoteBook", [] { return intptr_t{DMI_IsNoteBook()}; }},
};

void Query(benchmark::State &state, const NamedWindow *w, const QueryCase *query) {
    AttachWindow(w->window->data());
    if (DMI_IsNOLTMB() != 1) {
        state.SkipWithError("the gate did not open");
    } else if (query->call() == 0) {
        state.SkipWithError("the query failed on the query window");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(query->call());
    }
    ResetModule();
}

void MakeWindows() {
    constexpr std::size_t kEmptySetBytes = 6;  // header and two NULs
    constexpr std::size_t kOneTextBytes = 8;   // header, "ab", its NUL and the closing NUL
    constexpr std::size_t kCountOnlyBytes = 7; // header, count byte and two NULs
    const std::size_t full = StructuresThatFill(kEmptySetBytes);
    windows.push_back(WorstCaseWindow(kWorstCase, CyclingTypesTable(full, false)));
    windows.push_back(WorstCaseWindow(kWorstCaseText,
                                      CyclingTypesTable(StructuresThatFill(kOneTextBytes), true)));
    windows.push_back(WorstCaseWindow(kSingleType, SingleTypeTable(4, full)));
    // The most heap per table byte: each 7-byte structure owns an array of
    // 255 text pointers, as its count says.
    constexpr uint8_t kMostTexts = 255;
    windows.push_back(WorstCaseWindow(
        kLargestArrays, SingleTypeTable(11, StructuresThatFill(kCountOnlyBytes), {kMostTexts})));
    for (const GrowthStep &step : kGrowthSteps) {
        if (step.eighths < 8) {
            windows.push_back(
                WorstCaseWindow(step.window, CyclingTypesTable(full * step.eighths / 8, false)));
        }
    }
    std::vector<NamedWindow> samples = SampleWindows(TOLVDMI_SAMPLES_DIR);
    if (samples.empty()) {
        std::fprintf(stderr, "bench: no sample windows in %s; skipped\n", TOLVDMI_SAMPLES_DIR);
    }
    std::vector<NamedWindow> real = RealWindows();
    if (real.empty()) {
        std::fprintf(stderr, "bench: no real captured tables found; skipped\n");
    }
    for (std::vector<NamedWindow> *found : {&samples, &real}) {
        for (NamedWindow &w : *found) {
            windows.push_back(std::move(w));
        }
    }
    windows.push_back(QueryWindow());
}

void RegisterAll() {
    for (const NamedWindow &w : windows) {
        if (w.name == kQueryWindow) {
            for (const QueryCase &q : kQueries) {
                benchmark::RegisterBenchmark((std::string(kQuery) + q.name).c_str(), Query, &w, &q);
            }
            continue;
        }
        benchmark::RegisterBenchmark((kAttach + w.name).c_str(), AttachCycles, &w, Between::Release)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((kBareWalk + w.name).c_str(), Bare, &w)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((kBareSearch + w.name).c_str(), Search, &w)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((kBareRecords + w.name).c_str(), WriteRecordBytes, &w)
            ->Unit(benchmark::kMicrosecond);
        if (w.synthetic) {
            benchmark::RegisterBenchmark((kAttachColdHeap + w.name).c_str(), AttachCycles, &w,
                                         Between::ReleaseThenTrim)
                ->Unit(benchmark::kMicrosecond);
        }
        if (w.name == kWorstCase) {
            benchmark::RegisterBenchmark((kAttachOnly + w.name).c_str(), AttachCycles, &w,
                                         Between::UntimedRelease)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(kCopyWindow, CopyWindow, &w)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    mallopt(M_TRIM_THRESHOLD, 1 << 30); // keep the heap warm between cycles (see above)
    MakeWindows();
    RegisterAll();
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintGoals();
    benchmark::Shutdown();
    return reporter.AnyErrors() ? 1 : 0;
}
