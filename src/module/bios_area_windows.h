// Whether the BIOS area can be read where Windows 95 and 98 show it, at
// linear F0000h, shared by TOLVDMI.dll and the Windows tool: both read there
// directly only when it is there.
#pragma once

#include <windows.h>

#include <cstdint>

#include "reader/smbios_format.h"

constexpr uintptr_t kWin9xBiosArea = kBiosWindowPhysical;

using VirtualQueryFn = SIZE_T(WINAPI *)(const void *, MEMORY_BASIC_INFORMATION *, SIZE_T);

// Whether F0000h to FFFFFh is committed, readable memory of this process, as
// on Windows 95 and 98. A program run in a Windows 95/98 compatibility mode
// on NT is told platform 1 but has nothing there. Where `query` fails at the
// area's start, the platform's report is trusted (true).
inline bool Win9xBiosAreaReadable(VirtualQueryFn query) {
    constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                                PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    const auto *start = reinterpret_cast<const uint8_t *>(kWin9xBiosArea);
    const uint8_t *end = start + kBiosWindowSize;
    for (const uint8_t *at = start; at < end;) {
        MEMORY_BASIC_INFORMATION region;
        if (query(at, &region, sizeof region) != sizeof region) {
            return at == start;
        }
        bool readable = region.State == MEM_COMMIT && (region.Protect & kReadable) != 0 &&
                        (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0;
        const uint8_t *next = static_cast<const uint8_t *>(region.BaseAddress) + region.RegionSize;
        if (!readable || next <= at) {
            return false;
        }
        at = next;
    }
    return true;
}
