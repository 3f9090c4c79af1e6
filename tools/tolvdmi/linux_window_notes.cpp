// The words for what each source of the Linux window gave.
#include "linux_window_notes.h"

#include <cstring>

#include "notes.h"
#include "text.h"

namespace {

// "not readable (needs root)" only where root would help: a refusal, to a
// process that is not root.
std::string NotReadable(const LinuxSourceReport &source, bool root) {
    if (source.result == LinuxSourceResult::Denied && !root) {
        return SourceSays(SourceSaysId::NeedsRoot);
    }
    return SourceSays(SourceSaysId::NotReadable, {std::strerror(source.error)});
}

// What a source gave where its outcome says it all; empty for a table that
// could not be had (which each source tells in its own words).
std::string Outcome(const LinuxSourceReport &source, bool root, SourceSaysId noEntryPoint) {
    switch (source.result) {
    case LinuxSourceResult::Missing:
        return SourceSays(SourceSaysId::NotPresent);
    case LinuxSourceResult::Denied:
    case LinuxSourceResult::Unreadable:
        return NotReadable(source, root);
    case LinuxSourceResult::NoEntryPoint:
        return SourceSays(noEntryPoint);
    case LinuxSourceResult::EndsBeforeArea:
        return SourceSays(SourceSaysId::MemoryEndsBeforeArea);
    default:
        return "";
    }
}

std::string SysfsSays(const LinuxSourceReport &sysfs, bool root) {
    std::string says = Outcome(sysfs, root, SourceSaysId::SysfsNoEntryPoint);
    return says.empty() ? SourceSays(SourceSaysId::SysfsNoTable) : says;
}

std::string MemorySays(const LinuxWindowReport &report, bool root) {
    const LinuxSourceReport &memory = report.memory;
    std::string says = Outcome(memory, root, SourceSaysId::MemoryNoAnchor);
    if (!says.empty()) {
        return says;
    }
    std::string address = HexAddress(report.tableAddress);
    if (memory.error != 0) {
        LinuxSourceReport table = {LinuxResultOfError(memory.error), memory.error};
        return SourceSays(SourceSaysId::TableNotReadable,
                          {report.anchor, address, NotReadable(table, root)});
    }
    return SourceSays(SourceSaysId::TableHasNothingWhole, {report.anchor, address});
}

} // namespace

std::string NoLinuxWindowProblem(const LinuxWindowReport &report, bool root) {
    return std::string(kSysfsSource) + ": " + SysfsSays(report.sysfs, root) + "; " + kMemorySource +
           ": " + MemorySays(report, root);
}
