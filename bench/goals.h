// A console reporter that also keeps every figure of the run, and the summary
// of those figures against the goals that the attach and the queries have.
#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <map>
#include <string>

struct Figure {
    double nanoseconds = 0; // real time per iteration: the median when repeated
    std::map<std::string, double> counters;
};

class GoalReporter : public benchmark::ConsoleReporter {
  public:
    GoalReporter();
    void ReportRuns(const std::vector<Run> &reports) override;

    // Prints the ratios and whether each goal held, from the figures kept.
    void PrintGoals() const;
    bool AnyErrors() const { return errors_; }

  private:
    const Figure *Find(const std::string &name) const;
    // With `goal`, each figure against the 1 ms goal.
    void PrintAttachTimes(std::initializer_list<const char *> windows, bool goal) const;
    void PrintGrowth() const;
    void PrintFloorRatios() const;
    void PrintQueries() const;
    void PrintHeapPerRecord() const;

    std::map<std::string, Figure> figures_;
    std::map<std::string, bool> fromMedian_;
    bool errors_ = false;
};
