// The words for what each source of the Linux window gave.
#include "linux_window_notes.h"

#include <cerrno>
#include <cstring>

#include "text.h"

namespace {

// "not readable (needs root)" only where root would help: a refusal, to a
// process that is not root.
std::string NotReadable(const LinuxSourceReport &source, bool root) {
    if (source.result == LinuxSourceResult::Denied && !root) {
        return "not readable (needs root)";
    }
    return std::string("not readable (") + std::strerror(source.error) + ")";
}

// What a source gave where its outcome says it all; empty for a table that
// could not be had (which each source tells in its own words).
std::string SourceSays(const LinuxSourceReport &source, bool root, const char *noEntryPoint) {
    switch (source.result) {
    case LinuxSourceResult::Missing:
        return "not present";
    case LinuxSourceResult::Denied:
    case LinuxSourceResult::Unreadable:
        return NotReadable(source, root);
    case LinuxSourceResult::NoEntryPoint:
        return noEntryPoint;
    case LinuxSourceResult::EndsBeforeArea:
        return "ends before FFFFFh";
    default:
        return "";
    }
}

std::string SysfsSays(const LinuxSourceReport &sysfs, bool root) {
    std::string says =
        SourceSays(sysfs, root, "smbios_entry_point holds no SMBIOS or DMI entry point");
    return says.empty() ? "the DMI file holds no table" : says;
}

std::string MemorySays(const LinuxWindowReport &report, bool root) {
    const LinuxSourceReport &memory = report.memory;
    std::string says = SourceSays(memory, root, "no _DMI_, _SM_ or _SM3_ anchor in F0000h-FFFFFh");
    if (!says.empty()) {
        return says;
    }
    std::string where = std::string("the ") + report.anchor + " entry point names a table at " +
                        HexAddress(report.tableAddress) + ", ";
    if (memory.error == EPERM || memory.error == EACCES) {
        return where + "which is " + NotReadable({LinuxSourceResult::Denied, memory.error}, root);
    }
    if (memory.error != 0) {
        return where + "which is not readable (" + std::strerror(memory.error) + ")";
    }
    return where + "where there is no whole structure";
}

} // namespace

std::string NoLinuxWindowProblem(const LinuxWindowReport &report, bool root) {
    return "/sys/firmware/dmi/tables: " + SysfsSays(report.sysfs, root) +
           "; /dev/mem: " + MemorySays(report, root);
}
