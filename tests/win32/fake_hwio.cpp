// A stand-in for TolvHwIo.dll, loaded by TOLVDMI.dll in the tests. It hands
// out the window the test program serves and tells the program of every call
// and of its own attach and detach, through two functions the program
// exports (FakeHwIoWindow, FakeHwIoEvent), and of the file it was loaded
// from (FakeHwIoLoadedFrom). Without them it hands out null and tells no one.
// The variants differ only in what their definition file exports.
#include <windows.h>

#include "hwio/hwio.h"

namespace {

using WindowFn = const void *(*)();
using EventFn = void (*)(const char *event, const void *pointer);
using PathFn = void (*)(const char *path);

FARPROC ProgramFunction(const char *name) {
    return GetProcAddress(GetModuleHandleA(nullptr), name);
}

void Tell(const char *event, const void *pointer = nullptr) {
    auto tell =
        reinterpret_cast<EventFn>(reinterpret_cast<void *>(ProgramFunction("FakeHwIoEvent")));
    if (tell != nullptr) {
        tell(event, pointer);
    }
}

void TellLoadedFrom(HINSTANCE self) {
    auto tell =
        reinterpret_cast<PathFn>(reinterpret_cast<void *>(ProgramFunction("FakeHwIoLoadedFrom")));
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (tell != nullptr && length != 0 && length < MAX_PATH) {
        tell(path);
    }
}

} // namespace

extern "C" void *__stdcall NT_MapMemory(void) {
    Tell("map");
    auto window =
        reinterpret_cast<WindowFn>(reinterpret_cast<void *>(ProgramFunction("FakeHwIoWindow")));
    return window != nullptr ? const_cast<void *>(window()) : nullptr;
}

extern "C" void __stdcall NT_UnMapMemory(void *base) {
    Tell("unmap", base);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        TellLoadedFrom(self);
        Tell("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        Tell("detach");
    }
    return TRUE;
}
