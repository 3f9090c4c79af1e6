// The Windows module: attach and detach of TOLVDMI.dll, the choice of how the
// BIOS area is reached, and the hardware-access library TolvHwIo.dll.
//
// The C run-time's DLL entry starts the run-time and then calls DllMain below.
// On NT-family Windows the window comes from TolvHwIo.dll's NT_MapMemory; on
// Windows 95 and 98 the BIOS area is visible at linear F0000h in every
// process. Records live in a heap of the module's own, destroyed at detach,
// so that loading and unloading the module leaves nothing behind.
#include <windows.h>

#include <cstring>

#include "hwio/hwio.h"
#include "module.h"
#include "platform.h"
#include "reader/record_heap.h"

namespace {

constexpr DWORD kVersionInfoSize = 148;
static_assert(sizeof(OSVERSIONINFOA) == kVersionInfoSize, "OSVERSIONINFOA is 148 bytes");

constexpr uintptr_t kWin9xBiosArea = 0xF0000;
constexpr char kCaption[] = "TolvDmi";

uint8_t IsNTPlatform = 0;
HMODULE HwIoLibrary = nullptr;
NT_MapMemoryFn MapEntry = nullptr;
NT_UnMapMemoryFn UnmapEntry = nullptr;
void *WindowBase = nullptr;
HANDLE RecordHeap = nullptr;

void *AcquireHeapBlock(std::size_t size) {
    return HeapAlloc(RecordHeap, 0, size);
}

void ReleaseHeapBlock(void *block) {
    HeapFree(RecordHeap, 0, block);
}

bool CreateRecordHeap() {
    RecordHeap = HeapCreate(0, 0, 0);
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
        HeapDestroy(RecordHeap);
        RecordHeap = nullptr;
    }
}

// The full path of TolvHwIo.dll in the folder that holds this module, so the
// library is never taken from the current directory or the search path.
// False when the path does not fit in `path`.
bool HwIoPathBesideModule(HINSTANCE self, char *path, DWORD capacity) {
    DWORD length = GetModuleFileNameA(self, path, capacity);
    if (length == 0 || length >= capacity) {
        return false; // failed, or cut short
    }
    char *folderEnd = nullptr;
    for (char *p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            folderEnd = p + 1;
        }
    }
    if (folderEnd == nullptr ||
        static_cast<DWORD>(folderEnd - path) + sizeof kHwIoLibraryName > capacity) {
        return false;
    }
    std::memcpy(folderEnd, kHwIoLibraryName, sizeof kHwIoLibraryName);
    return true;
}

// Loads TolvHwIo.dll and finds its two entries; shows the message and leaves
// nothing loaded when either step fails.
bool LoadHwIoLibrary(HINSTANCE self) {
    char path[MAX_PATH];
    HMODULE library = HwIoPathBesideModule(self, path, MAX_PATH) ? LoadLibraryA(path) : nullptr;
    if (library == nullptr) {
        ShowModuleMessage("Can't load TolvHwIo.dll");
        return false;
    }
    // Both names are looked up before either result is tested.
    FARPROC map = GetProcAddress(library, kMapMemoryName);
    FARPROC unmap = GetProcAddress(library, kUnMapMemoryName);
    if (map == nullptr || unmap == nullptr) {
        ShowModuleMessage("TolvHwIo.dll is incorrect");
        FreeLibrary(library);
        return false;
    }
    HwIoLibrary = library;
    MapEntry = reinterpret_cast<NT_MapMemoryFn>(reinterpret_cast<void *>(map));
    UnmapEntry = reinterpret_cast<NT_UnMapMemoryFn>(reinterpret_cast<void *>(unmap));
    return true;
}

BOOL AttachProcess(HINSTANCE self) {
    if (!CreateRecordHeap()) {
        return FALSE;
    }
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = kVersionInfoSize;
    GetVersionExA(&version);
#ifdef _WIN64
    IsNTPlatform = 1; // no 64-bit Windows is of the 95/98 family, whatever it reports
#else
    IsNTPlatform = version.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;
#endif
    if (IsNTPlatform != 0 && !LoadHwIoLibrary(self)) {
        DestroyRecordHeap();
        return FALSE;
    }
    RunReader();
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
        FreeLibrary(HwIoLibrary);
        HwIoLibrary = nullptr;
    }
    ReleaseModuleState();
    DestroyRecordHeap();
    return TRUE;
}

} // namespace

const uint8_t *OpenBiosWindow() {
    if (IsNTPlatform != 0) {
        WindowBase = MapEntry();
        return static_cast<const uint8_t *>(WindowBase);
    }
    return reinterpret_cast<const uint8_t *>(kWin9xBiosArea);
}

void ShowModuleMessage(const char *text) {
    MessageBoxA(nullptr, text, kCaption, MB_OK);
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
