// This machine's window on Linux: the module's own Linux window (the sysfs
// tables built into a window, else /dev/mem), with what each source gave
// told to the user.
#include <unistd.h>

#include "linux_window_notes.h"
#include "module/linux_window.h"
#include "notes.h"
#include "text.h"
#include "tool_platform.h"

namespace {

// A window built from a table read at its address says where it came from,
// and how much of it the device held when it ended first.
void NoteTableRead(const LinuxWindowReport &report) {
    if (report.memory.result != LinuxSourceResult::Used || !report.tableRead) {
        return;
    }
    std::string address = HexAddress(report.tableAddress);
    NoteMachineWindow(Note(NoteId::TableReadFromDevMem, {address, report.anchor}));
    if (report.tableCut) {
        NoteMachineWindow(
            Note(NoteId::DevMemEndsInsideTable, {address, std::to_string(report.tableAnnounced),
                                                 std::to_string(report.tableHeld)}));
    }
}

} // namespace

const uint8_t *OpenMachineWindow(std::string &problem) {
    LinuxWindowReport report;
    const uint8_t *window = OpenLinuxBiosWindow("", &report);
    if (window == nullptr) {
        problem = NoLinuxWindowProblem(report, geteuid() == 0);
    }
    NoteTableRead(report);
    if (report.memory.result == LinuxSourceResult::Used) {
        NoteMachineEntryPoint(report.sums);
    }
    return window;
}

void CloseMachineWindow() {
    CloseLinuxBiosWindow();
}
