// Visiting the records the reader built: every list of DMI_TypeLists, in type
// order, each in table order. Shared by the tests and the window fuzzer.
#pragma once

#include <array>

#include "reader/reader.h"

namespace record_visit_detail {
template <typename R, typename F> void VisitList(F &f) {
    for (const R *r = FirstRecord<R>(); r != nullptr; r = r->Next) {
        f(*r);
    }
}
} // namespace record_visit_detail

// Calls visit(record) with every record, as a const reference of its own type.
template <typename F> void ForEachRecord(F &&visit) {
    using namespace record_visit_detail;
    VisitList<DMI_BIOSInfo>(visit);
    VisitList<DMI_SystemInfo>(visit);
    VisitList<DMI_BaseBoardInfo>(visit);
    VisitList<DMI_ChassisInfo>(visit);
    VisitList<DMI_ProcessorInfo>(visit);
    VisitList<DMI_MemCtrlInfo>(visit);
    VisitList<DMI_MemModuleInfo>(visit);
    VisitList<DMI_CacheInfo>(visit);
    VisitList<DMI_PortInfo>(visit);
    VisitList<DMI_SlotInfo>(visit);
    VisitList<DMI_OnBoardDevInfo>(visit);
    VisitList<DMI_OEMStrings>(visit);
    VisitList<DMI_SysConfigOptions>(visit);
    VisitList<DMI_BIOSLanguageInfo>(visit);
    VisitList<DMI_GroupAssocInfo>(visit);
    VisitList<DMI_EventLogInfo>(visit);
}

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
