// Counting the records the reader built (ForEachRecord, in reader.h, visits
// them).
#pragma once

#include <array>

#include "reader/reader.h"

using RecordCountArray = std::array<int, kTypeListCount>;

// The number of records of each type list.
inline RecordCountArray RecordCounts() {
    RecordCountArray counts{};
    ForEachRecord([&counts](const auto &r) { ++counts[r.kStructureType]; });
    return counts;
}

inline int TotalRecords() {
    int total = 0;
    for (int c : RecordCounts()) {
        total += c;
    }
    return total;
}
