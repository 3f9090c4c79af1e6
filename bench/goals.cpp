/*
 * Keeps the figures of a benchmark run while the console reporter prints them, then sets them
 * against fixed goals. ReportRuns stores one Figure per benchmark name, and the print methods find
 * it again by joining a family prefix and a window name from names.h, so registration and summary
 * must build names alike. A benchmark that was not run has no figure, and its line is left out.
 * PrintGoals belongs after the run, once the figures are complete. A goal that is not met only
 * shows in the text; AnyErrors reports failed runs alone.
 */
#include "goals.h"

#include <cstdio>

#include <unistd.h>

#include "names.h"

namespace {

constexpr double kAttachGoalNs = 1e6;  // the full worst-case window in under 1 ms
constexpr double kGrowthGoal = 10.0;   // all / one-eighth (linear would be 8)
constexpr double kFloorGoal = 3.0;     // attach within 3x of its floor
constexpr double kQueryGoalNs = 100.0; // each query

// Run times arrive in the unit each benchmark was registered with, so they are brought to one unit
// before being kept: 850 us becomes 850000.
double ToNanoseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kSecond:
        return value * 1e9;
    case benchmark::kMillisecond:
        return value * 1e6;
    case benchmark::kMicrosecond:
        return value * 1e3;
    // Nanoseconds, the remaining unit, pass through unchanged.
    default:
        return value;
    }
}

const char *Verdict(bool held) {
    return held ? "met" : "NOT MET";
}

// A counter that was not recorded reads as 0, which the callers take as no structures or no
// records.
double Counter(const Figure &f, const char *name) {
    auto it = f.counters.find(name);
    return it != f.counters.end() ? it->second : 0;
}

// The slash that ends a family name matters here: "Attach/" matches neither "AttachOnly/..." nor
// "AttachColdHeap/...". A string shorter than the prefix simply does not match.
bool StartsWith(const std::string &s, const std::string &prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// Colours only on a terminal: the console reporter made here does not see the
// --benchmark_color flag.
GoalReporter::GoalReporter() : ConsoleReporter(isatty(1) != 0 ? OO_ColorTabular : OO_Tabular) {}

void GoalReporter::ReportRuns(const std::vector<Run> &reports) {
    ConsoleReporter::ReportRuns(reports);
    for (const Run &run : reports) {
        // A failed run leaves no figure, but marks the whole run as failed for the exit code.
        if (run.error_occurred) {
            errors_ = true;
            continue;
        }
        bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        bool single = run.run_type == Run::RT_Iteration;
        // The name without any aggregate suffix, so that repetitions and their median share one
        // entry.
        const std::string &name = run.run_name.function_name;
        // A single run counts only until a median is known; other aggregates, such as the mean,
        // are passed over. Repetitions of 850, 860 and 900 us leave 900 at first, and the median
        // of 860 then replaces it.
        if (!median && !(single && !fromMedian_[name])) {
            continue;
        }
        Figure &f = figures_[name];
        f.nanoseconds = ToNanoseconds(run.GetAdjustedRealTime(), run.time_unit);
        for (const auto &[key, counter] : run.counters) {
            f.counters[key] = counter.value;
        }
        // Once true this stays true, because single runs no longer get past the test above.
        fromMedian_[name] = median;
    }
}

// Does not insert, so looking up a benchmark that was filtered out leaves no empty figure behind.
// The pointer refers to the map's own entry.
const Figure *GoalReporter::Find(const std::string &name) const {
    auto it = figures_.find(name);
    return it != figures_.end() ? &it->second : nullptr;
}

void GoalReporter::PrintAttachTimes(std::initializer_list<const char *> windows, bool goal) const {
    for (const char *w : windows) {
        for (const char *family : {kAttach, kAttachColdHeap}) {
            if (const Figure *f = Find(family + std::string(w))) {
                // The family test below compares addresses, not text; it works because the loop
                // runs over these same arrays.
                std::printf("  %-16s %-12s %6.0f structures  %8.1f us", w,
                            family == kAttach ? "warm heap" : "fresh pages",
                            Counter(*f, kStructures), f->nanoseconds / 1e3);
                if (goal) {
                    // 850000 ns prints as 0.850 and is met; exactly 1 ms is not, as the comparison
                    // is strict.
                    std::printf("  %6.3f of 1 ms  %s", f->nanoseconds / kAttachGoalNs,
                                Verdict(f->nanoseconds < kAttachGoalNs));
                }
                std::printf("\n");
            }
        }
    }
}

void GoalReporter::PrintGrowth() const {
    std::printf("\nGrowth with the number of structures (%s), goal all / one-eighth <= 10 "
                "(linear: 8):\n",
                kWorstCase);
    for (const char *family : {kAttach, kAttachColdHeap}) {
        const Figure *eighth = nullptr;
        const Figure *all = nullptr;
        // The steps must stay in ascending order of size, since the first and last figures found
        // become the two ends of the ratio.
        for (const GrowthStep &step : kGrowthSteps) {
            const Figure *f = Find(family + std::string(step.window));
            if (f == nullptr) {
                continue;
            }
            double structures = Counter(*f, kStructures);
            std::printf("  %-12s %-4s %6.0f structures  %8.1f us  %6.2f ns per structure\n",
                        family == kAttach ? "warm heap" : "fresh pages", step.label, structures,
                        f->nanoseconds / 1e3, structures > 0 ? f->nanoseconds / structures : 0);
            // Set once, at the first step that has a figure, while the next line moves on with
            // each step; with all steps run they end as 1/8 and all.
            eighth = eighth == nullptr ? f : eighth;
            all = f;
        }
        // A ratio needs two different steps; with only one figure both pointers are the same.
        if (eighth != nullptr && all != eighth) {
            // For example, 100 us for 1365 structures and 900 us for 10920 give 9.00, which is
            // met: above the linear 8 but within 10.
            double ratio = all->nanoseconds / eighth->nanoseconds;
            std::printf("  %-12s all / one-eighth = %.2f  %s\n",
                        family == kAttach ? "warm heap" : "fresh pages", ratio,
                        Verdict(ratio <= kGrowthGoal));
        }
    }
}

// The least any reader that keeps these records does: find the anchor, step
// over the structures, write the records' bytes. The bare loop alone is the
// old floor, shown beside it: it neither searches nor keeps anything.
void GoalReporter::PrintFloorRatios() const {
    std::printf("\nAttach cycle (warm heap) against its floor, goal within 3x: the bare anchor "
                "search, the bare walk\nover the same structures and writing as many bytes as "
                "the records take (all in us):\n");
    std::printf("  %-34s %9s %8s %8s %8s %8s %7s %7s  %s\n", "window", "attach", "search", "walk",
                "records", "floor", "x walk", "x floor", "verdict");
    for (const auto &[name, attach] : figures_) {
        if (!StartsWith(name, kAttach)) {
            continue;
        }
        // "Attach/types0-15" leaves "types0-15", the key to the three bare figures of the same
        // window.
        std::string window = name.substr(std::string(kAttach).size());
        const Figure *bare = Find(kBareWalk + window);
        const Figure *search = Find(kBareSearch + window);
        const Figure *records = Find(kBareRecords + window);
        // The floor is a sum of all three parts, so a window lacking one of them gets no row.
        if (bare == nullptr || search == nullptr || records == nullptr) {
            continue;
        }
        // Without structures there is no walk to compare with, so only the time is shown, with no
        // verdict.
        if (Counter(attach, kStructures) == 0) {
            std::printf("  %-34s %9.2f  no table in the window\n", window.c_str(),
                        attach.nanoseconds / 1e3);
            continue;
        }
        // With 10 us of search, 40 of walk and 50 of records the floor is 100; an attach of 250 is
        // then 6.25x the walk and 2.50x the floor, which is met.
        double floor = search->nanoseconds + bare->nanoseconds + records->nanoseconds;
        double ratio = attach.nanoseconds / floor;
        std::printf("  %-34s %9.2f %8.2f %8.2f %8.2f %8.2f %6.2fx %6.2fx  %s\n", window.c_str(),
                    attach.nanoseconds / 1e3, search->nanoseconds / 1e3, bare->nanoseconds / 1e3,
                    records->nanoseconds / 1e3, floor / 1e3, attach.nanoseconds / bare->nanoseconds,
                    ratio, Verdict(ratio <= kFloorGoal));
    }
    // Shown for scale only; no goal is tied to it.
    if (const Figure *f = Find(kCopyWindow)) {
        std::printf("  copy of the 64 KiB window (memcpy): %.2f us\n", f->nanoseconds / 1e3);
    }
}

void GoalReporter::PrintQueries() const {
    std::printf("\nQueries on an attached window with the gate open, goal < 100 ns each:\n");
    for (const auto &[name, f] : figures_) {
        if (StartsWith(name, kQuery)) {
            // These times stay in nanoseconds, and a query at exactly 100 ns is not met.
            std::printf("  %-24s %7.2f ns  %s\n", name.substr(std::string(kQuery).size()).c_str(),
                        f.nanoseconds, Verdict(f.nanoseconds < kQueryGoalNs));
        }
    }
}

void GoalReporter::PrintHeapPerRecord() const {
    std::printf("\nHeap bytes per record (RecordMemoryInUse() / records, the entry-point copy "
                "included):\n");
    for (const auto &[name, f] : figures_) {
        double records = Counter(f, kRecords);
        // Only the warm-heap family is listed, so each window appears once; the test on records
        // also keeps the division from meeting 0. For instance, 1048320 bytes over 10920 records
        // print as 96.00.
        if (StartsWith(name, kAttach) && records > 0) {
            std::printf("  %-26s %6.0f records  %9.0f bytes  %7.2f per record\n",
                        name.substr(std::string(kAttach).size()).c_str(), records,
                        Counter(f, kHeapBytes), Counter(f, kHeapBytes) / records);
        }
    }
}

void GoalReporter::PrintGoals() const {
    std::printf("\n== Goals (figures of this run; the median where repeated)\n");
    std::printf("\nFull 64 KiB windows, attach cycle (release + entry-point search + walk), "
                "goal < 1 ms:\n");
    PrintAttachTimes({kWorstCase, kWorstCaseText, kSingleType}, true);
    // This variant is registered for the worst-case window alone, so it is looked up directly
    // rather than through PrintAttachTimes.
    if (const Figure *f = Find(std::string(kAttachOnly) + kWorstCase)) {
        std::printf("  %-16s %-12s %6.0f structures  %8.1f us  (the release not timed)\n",
                    kWorstCase, "attach alone", Counter(*f, kStructures), f->nanoseconds / 1e3);
    }
    std::printf("\nThe most heap per table byte (not the goal's window: no 1 ms goal; it is held "
                "to its floor below):\n");
    PrintAttachTimes({kLargestArrays}, false);
    PrintGrowth();
    PrintFloorRatios();
    PrintQueries();
    PrintHeapPerRecord();
}
