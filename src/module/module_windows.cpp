// The Windows module: attach and detach of TOLVDMI.dll, the window it hands
// the reader, and its messages. Where TolvHwIo.dll is looked for and when the
// NT way is taken is hwio_loader_windows.cpp's, which the tool shares.
//
// The C run-time's DLL entry starts the run-time and then calls DllMain below.
// On NT-family Windows the window comes from TolvHwIo.dll's NT_MapMemory; on
// Windows 95 and 98 the BIOS area is visible at linear F0000h in every
// process. Records live in a heap of the module's own, destroyed at detach,
// so that loading and unloading the module leaves nothing behind. Every
// system call goes through moduleCalls (windows_calls.h) or, for the search
// for TolvHwIo.dll and the NT check, loaderCalls (hwio_loader_windows.h).
#include <windows.h>

#include "bios_area_windows.h"
#include "hwio_loader_windows.h"
#include "module.h"
#include "reader/reader.h"
#include "reader/record_heap.h"
#include "windows_calls.h"

namespace {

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
    HeapCreate,
    HeapAlloc,
    HeapFree,
    HeapDestroy,
    ProcessWindowStation,
    UserObjectInformation,
    MessageBoxA,
    OutputDebugStringA,
};

namespace {

uint8_t IsNTPlatform = 0;
HwIoLibrary HwIo = {};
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

// Loads TolvHwIo.dll and finds its two entries; shows the message and leaves
// nothing loaded when either step fails.
bool LoadHwIoLibrary(HINSTANCE self) {
    switch (LoadHwIo(self, &HwIo, nullptr)) {
    case HwIoLoad::Loaded:
        return true;
    case HwIoLoad::NotLoaded:
        ShowModuleMessage("Can't load TolvHwIo.dll");
        return false;
    case HwIoLoad::Incorrect:
        ShowModuleMessage("TolvHwIo.dll is incorrect");
        UnloadHwIo(&HwIo);
        return false;
    }
    return false;
}

// The 64 KiB window: TolvHwIo.dll's on NT, the fixed area on Windows 95/98.
const uint8_t *OpenBiosWindow() {
    if (IsNTPlatform != 0) {
        WindowBase = HwIo.map();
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
    if (IsNTPlatform != 0 && HwIo.module != nullptr) {
        HwIo.unmap(WindowBase); // also when NT_MapMemory returned null
        UnloadHwIo(&HwIo);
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
