// The system calls of TolvHwIo.dll's map and unmap, made through one table of
// the library's own. The DLL never changes it: the entries are the real
// functions (the ntdll and firmware-table ones looked up at run time, as
// older systems lack some of them). A test program that links the library's
// sources replaces entries to make a call fail. Nothing here is exported.
#pragma once

#include <windows.h>
#include <winternl.h>

struct HwIoCalls {
    NTSTATUS(NTAPI *ntOpenSection)
    (HANDLE *section, ACCESS_MASK access, OBJECT_ATTRIBUTES *attributes);
    NTSTATUS(NTAPI *ntMapViewOfSection)
    (HANDLE section, HANDLE process, void **base, ULONG_PTR zeroBits, SIZE_T commitSize,
     LARGE_INTEGER *offset, SIZE_T *viewSize, DWORD inherit, ULONG allocationType, ULONG protect);
    BOOL(WINAPI *unmapViewOfFile)(const void *base);
    BOOL(WINAPI *closeHandle)(HANDLE handle);
    UINT(WINAPI *getSystemFirmwareTable)(DWORD provider, DWORD id, void *buffer, DWORD size);
    void *(WINAPI *virtualAlloc)(void *address, SIZE_T size, DWORD type, DWORD protect);
    BOOL(WINAPI *virtualFree)(void *address, SIZE_T size, DWORD type);
    BOOL(WINAPI *virtualProtect)(void *address, SIZE_T size, DWORD protect, DWORD *previous);
    void *(WINAPI *heapAlloc)(HANDLE heap, DWORD flags, SIZE_T size);
    BOOL(WINAPI *heapFree)(HANDLE heap, DWORD flags, void *block);
};

extern HwIoCalls hwIoCalls;

// What DllMain does at process attach, and at a process detach that unloads
// the library (not at process exit).
void AttachHwIo();
void DetachHwIo();
