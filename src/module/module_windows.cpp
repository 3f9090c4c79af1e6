// The Windows module: attach and detach of TOLVDMI.dll, the choice of how the
// BIOS area is reached, and the hardware-access library TolvHwIo.dll.
//
// The C run-time's DLL entry starts the run-time and then calls DllMain below.
// On NT-family Windows the window comes from TolvHwIo.dll's NT_MapMemory; on
// Windows 95 and 98 the BIOS area is visible at linear F0000h in every
// process. Records live in a heap of the module's own, destroyed at detach,
// so that loading and unloading the module leaves nothing behind. Every
// system call goes through moduleCalls (windows_calls.h).
#include <windows.h>

#include <cstring>

#include "bios_area_windows.h"
#include "hwio/hwio.h"
#include "module.h"
#include "reader/reader.h"
#include "reader/record_heap.h"
#include "windows_calls.h"

namespace {

constexpr DWORD kVersionInfoSize = 148;
static_assert(sizeof(OSVERSIONINFOA) == kVersionInfoSize, "OSVERSIONINFOA is 148 bytes");

constexpr char kCaption[] = "TolvDmi";

HWINSTA WINAPI ProcessWindowStation() {
    using Fn = HWINSTA(WINAPI *)();
    HMODULE user = GetModuleHandleA("user32.dll");
    FARPROC found = user != nullptr ? GetProcAddress(user, "GetProcessWindowStation") : nullptr;
    return found != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void *>(found))() : nullptr;
}

BOOL WINAPI UserObjectInformation(HANDLE object, int index, void *info, DWORD size, DWORD *needed) {
    using Fn = BOOL(WINAPI *)(HANDLE, int, void *, DWORD, DWORD *);
    HMODULE user = GetModuleHandleA("user32.dll");
    FARPROC found = user != nullptr ? GetProcAddress(user, "GetUserObjectInformationA") : nullptr;
    return found != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void *>(found))(
                                  object, index, info, size, needed)
                            : FALSE;
}

} // namespace

ModuleCalls moduleCalls = {
    GetVersionExA,
    GetModuleFileNameA,
    GetSystemDirectoryA,
    LoadLibraryExA,
    GetProcAddress,
    FreeLibrary,
    HeapCreate,
    HeapAlloc,
    HeapFree,
    HeapDestroy,
    VirtualQuery,
    ProcessWindowStation,
    UserObjectInformation,
    MessageBoxA,
    OutputDebugStringA,
};

namespace {

uint8_t IsNTPlatform = 0;
HMODULE HwIoLibrary = nullptr;
NT_MapMemoryFn MapEntry = nullptr;
NT_UnMapMemoryFn UnmapEntry = nullptr;
void *WindowBase = nullptr;
HANDLE RecordHeap = nullptr;

void *AcquireHeapBlock(std::size_t size) {
    return moduleCalls.heapAlloc(RecordHeap, 0, size);
}

void ReleaseHeapBlock(void *block) {
    moduleCalls.heapFree(RecordHeap, 0, block);
}

bool CreateRecordHeap() {
    RecordHeap = moduleCalls.heapCreate(0, 0, 0);
    if (RecordHeap == nullptr) {
        return false;
    }
    SetRecordHeapProvider(AcquireHeapBlock, ReleaseHeapBlock);
    return true;
}

// Also reached after a failed attach, for which the loader sends a process
// detach too, when the heap is already gone.
void DestroyRecordHeap() {
    if (RecordHeap != nullptr) {
        SetRecordHeapProvider(nullptr, nullptr);
        moduleCalls.heapDestroy(RecordHeap);
        RecordHeap = nullptr;
    }
}

// --- Where TolvHwIo.dll may be ---

// The folders searched, in this order. Never the current directory and never
// the search path: a copy planted there is never loaded.
enum class HwIoFolder { OwnFolder, ExecutableFolder, SystemFolder };
constexpr HwIoFolder kHwIoFolders[] = {HwIoFolder::OwnFolder, HwIoFolder::ExecutableFolder,
                                       HwIoFolder::SystemFolder};

// The folder of a module's file, with its final separator; its length, or 0
// when the call failed or the path did not fit. A module loaded by a path
// written with '/' is reported so; each '/' is written as '\\' here, since
// LoadLibraryExA's LOAD_WITH_ALTERED_SEARCH_PATH takes only backslashes.
DWORD ModuleFolder(HMODULE module, char *path, DWORD capacity) {
    DWORD length = moduleCalls.getModuleFileName(module, path, capacity);
    if (length == 0 || length >= capacity) {
        return 0; // failed, or cut short
    }
    DWORD folder = 0;
    for (DWORD i = 0; i < length; ++i) {
        if (path[i] == '/') {
            path[i] = '\\';
        }
        if (path[i] == '\\') {
            folder = i + 1;
        }
    }
    return folder;
}

// The system folder (a WoW64 process is shown its 32-bit one), with a final
// separator; its length, or 0.
DWORD SystemFolder(char *path, DWORD capacity) {
    UINT length = moduleCalls.getSystemDirectory(path, capacity);
    if (length == 0 || length >= capacity) {
        return 0; // failed, or the folder does not fit (the result is the size needed)
    }
    if (path[length - 1] != '\\') {
        if (length + 1 >= capacity) {
            return 0;
        }
        path[length++] = '\\';
        path[length] = '\0';
    }
    return length;
}

// The full path of TolvHwIo.dll in `where`; false when the folder is not
// known or the path does not fit (it is skipped, never cut).
bool HwIoPath(HwIoFolder where, HINSTANCE self, char *path, DWORD capacity) {
    DWORD folder = 0;
    switch (where) {
    case HwIoFolder::OwnFolder:
        folder = ModuleFolder(self, path, capacity);
        break;
    case HwIoFolder::ExecutableFolder:
        folder = ModuleFolder(nullptr, path, capacity);
        break;
    case HwIoFolder::SystemFolder:
        folder = SystemFolder(path, capacity);
        break;
    }
    if (folder == 0 || folder + sizeof kHwIoLibraryName > capacity) {
        return false;
    }
    std::memcpy(path + folder, kHwIoLibraryName, sizeof kHwIoLibraryName);
    return true;
}

// The first of the folders whose TolvHwIo.dll loads. Its own imports are
// resolved from its folder (LOAD_WITH_ALTERED_SEARCH_PATH).
HMODULE LoadHwIoFromFolders(HINSTANCE self) {
    for (HwIoFolder where : kHwIoFolders) {
        char path[MAX_PATH];
        if (!HwIoPath(where, self, path, MAX_PATH)) {
            continue;
        }
        HMODULE library = moduleCalls.loadLibraryEx(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (library != nullptr) {
            return library;
        }
    }
    return nullptr;
}

// Loads TolvHwIo.dll and finds its two entries; shows the message and leaves
// nothing loaded when either step fails.
bool LoadHwIoLibrary(HINSTANCE self) {
    HMODULE library = LoadHwIoFromFolders(self);
    if (library == nullptr) {
        ShowModuleMessage("Can't load TolvHwIo.dll");
        return false;
    }
    // Both names are looked up before either result is tested.
    FARPROC map = moduleCalls.getProcAddress(library, kMapMemoryName);
    FARPROC unmap = moduleCalls.getProcAddress(library, kUnMapMemoryName);
    if (map == nullptr || unmap == nullptr) {
        ShowModuleMessage("TolvHwIo.dll is incorrect");
        moduleCalls.freeLibrary(library);
        return false;
    }
    HwIoLibrary = library;
    MapEntry = reinterpret_cast<NT_MapMemoryFn>(reinterpret_cast<void *>(map));
    UnmapEntry = reinterpret_cast<NT_UnMapMemoryFn>(reinterpret_cast<void *>(unmap));
    return true;
}

// --- How the BIOS area is reached ---

bool ReportsNT() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = kVersionInfoSize;
    return moduleCalls.getVersionEx(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// NT when the system says so, and also when it says Windows 95/98 but the
// fixed address holds no readable memory (the platform was misreported).
// The 64-bit module runs on NT only.
bool TakesNTPath() {
    bool reportsNT = ReportsNT(); // asked on every width, as the attach always has
    if (reportsNT || sizeof(void *) == 8) {
        return true;
    }
    return !Win9xBiosAreaReadable(moduleCalls.virtualQuery);
}

// The 64 KiB window: TolvHwIo.dll's on NT, the fixed area on Windows 95/98.
const uint8_t *OpenBiosWindow() {
    if (IsNTPlatform != 0) {
        WindowBase = MapEntry();
        return static_cast<const uint8_t *>(WindowBase);
    }
    return reinterpret_cast<const uint8_t *>(kWin9xBiosArea);
}

BOOL AttachProcess(HINSTANCE self) {
    if (!CreateRecordHeap()) {
        return FALSE;
    }
    IsNTPlatform = TakesNTPath() ? 1 : 0;
    if (IsNTPlatform != 0 && !LoadHwIoLibrary(self)) {
        DestroyRecordHeap();
        return FALSE;
    }
    AttachReader(OpenBiosWindow(), ShowModuleMessage);
    return TRUE;
}

// `terminating`: the process is exiting rather than unloading the module.
// Its other threads are gone then, possibly while holding locks, and all of
// its memory goes with it, so nothing is called or released.
BOOL DetachProcess(bool terminating) {
    if (terminating) {
        return TRUE;
    }
    if (IsNTPlatform != 0 && HwIoLibrary != nullptr) {
        UnmapEntry(WindowBase); // also when NT_MapMemory returned null
        moduleCalls.freeLibrary(HwIoLibrary);
        HwIoLibrary = nullptr;
        MapEntry = nullptr;
        UnmapEntry = nullptr;
    }
    WindowBase = nullptr;
    IsNTPlatform = 0;
    ReleaseModuleState();
    DestroyRecordHeap();
    return TRUE;
}

// Whether a box shown here can be seen and closed: false for a service, a
// scheduled task or any process whose window station is not visible. Where
// window stations cannot be asked about (Windows 95 and 98), the process
// counts as interactive.
bool InteractiveWindowStation() {
    HWINSTA station = moduleCalls.getProcessWindowStation();
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    if (station == nullptr ||
        !moduleCalls.getUserObjectInformation(station, UOI_FLAGS, &flags, sizeof flags, &needed)) {
        return true;
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

} // namespace

// A modal box where someone can close it. Where nobody could (the box would
// wait for ever under the loader lock), or where the box cannot be shown,
// the same text goes to the debugger instead; the attach ends the same way.
// MessageBoxA reports a box it could not show with 0, or, where there is no
// display at all (Wine without one), with -1: only a button's number, above
// 0, means the box was shown.
void ShowModuleMessage(const char *text) {
    if (InteractiveWindowStation() && moduleCalls.messageBox(nullptr, text, kCaption, MB_OK) > 0) {
        return;
    }
    moduleCalls.outputDebugString(text);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return AttachProcess(instance);
    case DLL_PROCESS_DETACH:
        return DetachProcess(reserved != nullptr);
    default:
        return TRUE; // thread attach and detach change nothing
    }
}
