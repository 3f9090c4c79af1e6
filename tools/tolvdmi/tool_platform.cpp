#include "tool_platform.h"

namespace {
const uint8_t *fileWindow = nullptr;
const uint8_t *windowInUse = nullptr;
bool machineWindowOpen = false;
std::string machineProblem;
std::vector<std::string> machineNotes;
EntryPointSums machineEntryPoint = {};
bool machineEntryPointNoted = false;
} // namespace

void UseFileWindow(const uint8_t *window) {
    fileWindow = window;
}

const uint8_t *WindowInUse() {
    return windowInUse;
}

const std::string &MachineWindowProblem() {
    return machineProblem;
}

const std::vector<std::string> &MachineWindowNotes() {
    return machineNotes;
}

void NoteMachineWindow(const std::string &note) {
    machineNotes.push_back(note);
}

void NoteMachineEntryPoint(const EntryPointSums &sums) {
    machineEntryPoint = sums;
    machineEntryPointNoted = true;
}

const EntryPointSums *MachineEntryPoint() {
    return machineEntryPointNoted && fileWindow == nullptr ? &machineEntryPoint : nullptr;
}

void ReleaseWindow() {
    if (machineWindowOpen) {
        CloseMachineWindow();
        machineWindowOpen = false;
    }
    windowInUse = nullptr;
}

const uint8_t *OpenWindow() {
    if (fileWindow != nullptr) {
        windowInUse = fileWindow;
    } else {
        machineProblem.clear();
        machineNotes.clear();
        machineEntryPointNoted = false;
        windowInUse = OpenMachineWindow(machineProblem);
        machineWindowOpen = true;
    }
    return windowInUse;
}
