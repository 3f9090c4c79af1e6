// This machine's window on Windows, reached as TOLVDMI.dll reaches it: on the
// NT family through TolvHwIo.dll (loaded from the tool's own folder), on
// Windows 95 and 98 directly at linear F0000h.
#include <windows.h>

#include "hwio/hwio.h"
#include "module/bios_area_windows.h"
#include "notes.h"
#include "tool_platform.h"

namespace {

HMODULE hardwareAccess = nullptr;
NT_UnMapMemoryFn unMapMemory = nullptr;
void *mappedBase = nullptr;

// The folder of tolvdmi.exe, with its trailing backslash; empty when the
// path does not fit.
std::string ToolFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return "";
    }
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

template <typename Fn> Fn Export(HMODULE module, const char *name) {
    // Through void (*)(void), which GCC accepts as a cast to any function type.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(GetProcAddress(module, name)));
}

// As the module decides: NT when the system says so, and also when it says
// Windows 95/98 (as it does to a program run in a compatibility mode) but
// F0000h holds no readable memory.
bool IsNTPlatform() {
#ifdef _WIN64
    return true; // no 64-bit Windows is of the 95/98 family
#else
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        return true;
    }
    return !Win9xBiosAreaReadable(VirtualQuery);
#endif
}

} // namespace

const uint8_t *OpenMachineWindow(std::string &problem) {
    if (!IsNTPlatform()) {
        return reinterpret_cast<const uint8_t *>(kWin9xBiosArea);
    }
    std::string folder = ToolFolder();
    if (folder.empty()) {
        problem = SourceSays(SourceSaysId::ToolFolderUnknown);
        return nullptr;
    }
    std::string path = folder + kHwIoLibraryName;
    hardwareAccess = LoadLibraryA(path.c_str());
    if (hardwareAccess == nullptr) {
        problem = SourceSays(SourceSaysId::HwIoNotLoaded, {path});
        return nullptr;
    }
    auto mapMemory = Export<NT_MapMemoryFn>(hardwareAccess, kMapMemoryName);
    unMapMemory = Export<NT_UnMapMemoryFn>(hardwareAccess, kUnMapMemoryName);
    if (mapMemory == nullptr || unMapMemory == nullptr) {
        problem = SourceSays(SourceSaysId::HwIoIncorrect, {path});
        FreeLibrary(hardwareAccess);
        hardwareAccess = nullptr;
        return nullptr;
    }
    mappedBase = mapMemory();
    if (mappedBase == nullptr) {
        problem = SourceSays(SourceSaysId::HwIoFoundNoWay);
    }
    return static_cast<const uint8_t *>(mappedBase);
}

void CloseMachineWindow() {
    if (hardwareAccess != nullptr) {
        unMapMemory(mappedBase);
        FreeLibrary(hardwareAccess);
        hardwareAccess = nullptr;
        mappedBase = nullptr;
    }
}
