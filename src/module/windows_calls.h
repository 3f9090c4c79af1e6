// The system calls of the Windows module's attach, detach and messages, made
// through one table of the module's own; those of the search for
// TolvHwIo.dll and of the NT check are in loaderCalls (hwio_loader_windows.h).
// TOLVDMI.dll never changes either: the entries are the real functions. A
// test program that links the module's sources replaces entries to make a
// call fail. Nothing here is exported.
#pragma once

#include <windows.h>

struct ModuleCalls {
    HANDLE(WINAPI *heapCreate)(DWORD options, SIZE_T initial, SIZE_T maximum);
    void *(WINAPI *heapAlloc)(HANDLE heap, DWORD flags, SIZE_T size);
    BOOL(WINAPI *heapFree)(HANDLE heap, DWORD flags, void *block);
    BOOL(WINAPI *heapDestroy)(HANDLE heap);
    // Windows 95 and 98 have no window stations: these two are looked up at
    // run time and fail where user32 lacks them.
    HWINSTA(WINAPI *getProcessWindowStation)();
    BOOL(WINAPI *getUserObjectInformation)
    (HANDLE object, int index, void *info, DWORD size, DWORD *needed);
    int(WINAPI *messageBox)(HWND owner, const char *text, const char *caption, UINT style);
    void(WINAPI *outputDebugString)(const char *text);
};

extern ModuleCalls moduleCalls;
