// This machine's window on Windows, reached as TOLVDMI.dll reaches it: on the
// NT family through TolvHwIo.dll, looked for as the module looks for it
// (hwio_loader_windows.h), on Windows 95 and 98 directly at linear F0000h.
#include <windows.h>

#include "module/bios_area_windows.h"
#include "module/hwio_loader_windows.h"
#include "notes.h"
#include "tool_platform.h"

namespace {

HwIoLibrary hardwareAccess = {};
void *mappedBase = nullptr;

// "can't load A or B": every path the search tried.
std::string NotLoadedProblem(const HwIoSearch &search) {
    if (search.triedCount == 0) {
        return SourceSays(SourceSaysId::ToolFolderUnknown);
    }
    std::string paths;
    for (unsigned i = 0; i < search.triedCount; ++i) {
        paths += (i == 0 ? "" : " or ");
        paths += search.tried[i];
    }
    return SourceSays(SourceSaysId::HwIoNotLoaded, {paths});
}

} // namespace

const uint8_t *OpenMachineWindow(std::string &problem) {
    if (!TakesNTPath()) {
        return reinterpret_cast<const uint8_t *>(kWin9xBiosArea);
    }
    HwIoSearch search = {};
    // The tool's own module is its executable.
    switch (LoadHwIo(nullptr, &hardwareAccess, &search)) {
    case HwIoLoad::Loaded:
        break;
    case HwIoLoad::NotLoaded:
        problem = NotLoadedProblem(search);
        return nullptr;
    case HwIoLoad::Incorrect:
        problem = SourceSays(SourceSaysId::HwIoIncorrect, {search.tried[search.triedCount - 1]});
        UnloadHwIo(&hardwareAccess);
        return nullptr;
    }
    mappedBase = hardwareAccess.map();
    if (mappedBase == nullptr) {
        problem = SourceSays(SourceSaysId::HwIoFoundNoWay);
    }
    return static_cast<const uint8_t *>(mappedBase);
}

void CloseMachineWindow() {
    if (hardwareAccess.module != nullptr) {
        hardwareAccess.unmap(mappedBase);
        UnloadHwIo(&hardwareAccess);
        mappedBase = nullptr;
    }
}
