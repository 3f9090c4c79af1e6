// This machine's window on Linux: the module's own Linux window (the sysfs
// tables built into a window, else /dev/mem), with what each source gave
// told to the user.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "module/linux_window.h"
#include "text.h"
#include "tool_platform.h"

namespace {

// "not readable (needs root)" only where root would help: a refusal, to a
// process that is not root.
std::string NotReadable(const LinuxSourceReport &source) {
    if (source.result == LinuxSourceResult::Denied && geteuid() != 0) {
        return "not readable (needs root)";
    }
    return std::string("not readable (") + std::strerror(source.error) + ")";
}

// What a source gave where its outcome says it all; empty for a table that
// could not be had (which each source tells in its own words).
std::string SourceSays(const LinuxSourceReport &source, const char *noEntryPoint) {
    switch (source.result) {
    case LinuxSourceResult::Missing:
        return "not present";
    case LinuxSourceResult::Denied:
    case LinuxSourceResult::Unreadable:
        return NotReadable(source);
    case LinuxSourceResult::NoEntryPoint:
        return noEntryPoint;
    case LinuxSourceResult::EndsBeforeArea:
        return "ends before FFFFFh";
    default:
        return "";
    }
}

std::string SysfsSays(const LinuxSourceReport &sysfs) {
    std::string says = SourceSays(sysfs, "smbios_entry_point holds no SMBIOS or DMI entry point");
    return says.empty() ? "the DMI file holds no table" : says;
}

std::string MemorySays(const LinuxWindowReport &report) {
    const LinuxSourceReport &memory = report.memory;
    std::string says = SourceSays(memory, "no _DMI_, _SM_ or _SM3_ anchor in F0000h-FFFFFh");
    if (!says.empty()) {
        return says;
    }
    std::string where = std::string("the ") + report.anchor + " entry point names a table at " +
                        HexAddress(report.tableAddress) + ", ";
    if (memory.error == EPERM || memory.error == EACCES) {
        return where + "which is " + NotReadable({LinuxSourceResult::Denied, memory.error});
    }
    if (memory.error != 0) {
        return where + "which is not readable (" + std::strerror(memory.error) + ")";
    }
    return where + "where there is no whole structure";
}

// A window built from a table read at its address says where it came from,
// and how much of it the device held when it ended first.
void NoteTableRead(const LinuxWindowReport &report) {
    if (report.memory.result != LinuxSourceResult::Used || !report.tableRead) {
        return;
    }
    std::string table = "the table at " + HexAddress(report.tableAddress);
    NoteMachineWindow(table + ", which the " + report.anchor +
                      " entry point in /dev/mem names, was read from /dev/mem into the window");
    if (report.tableCut) {
        NoteMachineWindow("/dev/mem ends inside " + table + ": the entry point announces " +
                          std::to_string(report.tableAnnounced) +
                          " bytes of table, /dev/mem holds " + std::to_string(report.tableHeld) +
                          ": the records go as far as it does");
    }
}

} // namespace

const uint8_t *OpenMachineWindow(std::string &problem) {
    LinuxWindowReport report;
    const uint8_t *window = OpenLinuxBiosWindow("", &report);
    if (window == nullptr) {
        problem = "/sys/firmware/dmi/tables: " + SysfsSays(report.sysfs) +
                  "; /dev/mem: " + MemorySays(report);
    }
    NoteTableRead(report);
    return window;
}

void CloseMachineWindow() {
    CloseLinuxBiosWindow();
}
