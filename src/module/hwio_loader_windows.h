// TolvHwIo.dll, found by full path and loaded, and the choice of the NT way,
// shared by TOLVDMI.dll and the Windows tool: both search the same folders in
// the same order and decide NT the same way on every width.
#pragma once

#include <windows.h>

#include "hwio/hwio.h"

// The system calls of the search and of the NT check, made through one table
// of the loader's own. Its entries are the real functions; a test program
// that links the loader replaces entries to make a call fail.
struct LoaderCalls {
    BOOL(WINAPI *getVersionEx)(OSVERSIONINFOA *info);
    DWORD(WINAPI *getModuleFileName)(HMODULE module, char *path, DWORD capacity);
    UINT(WINAPI *getSystemDirectory)(char *path, UINT capacity);
    HMODULE(WINAPI *loadLibraryEx)(const char *path, HANDLE file, DWORD flags);
    FARPROC(WINAPI *getProcAddress)(HMODULE module, const char *name);
    BOOL(WINAPI *freeLibrary)(HMODULE module);
    SIZE_T(WINAPI *virtualQuery)(const void *address, MEMORY_BASIC_INFORMATION *info, SIZE_T size);
};

extern LoaderCalls loaderCalls;

// TolvHwIo.dll loaded, with its two entries.
struct HwIoLibrary {
    HMODULE module;
    NT_MapMemoryFn map;
    NT_UnMapMemoryFn unmap;
};

enum class HwIoLoad {
    Loaded,    // `library` holds it
    NotLoaded, // no folder's copy loaded
    Incorrect, // the first copy that loaded lacks an entry: `library` holds
               // only its module, for UnloadHwIo once the caller has said so
};

// The full paths the search tried, each once, in the order tried; the last
// is the one that loaded, when one did.
constexpr unsigned kHwIoFolderCount = 3;
struct HwIoSearch {
    char tried[kHwIoFolderCount][MAX_PATH];
    unsigned triedCount;
};

// Loads TolvHwIo.dll from, in this order, the folder of the module `self`
// (null: the executable), the executable's folder and the system folder,
// taking the first copy that loads, and finds its two entries. Never the
// current directory or the search path. `search` may be null.
HwIoLoad LoadHwIo(HMODULE self, HwIoLibrary *library, HwIoSearch *search);

// Releases what LoadHwIo loaded and empties `library`; nothing when it is
// empty.
void UnloadHwIo(HwIoLibrary *library);

// Whether the BIOS area is reached through TolvHwIo.dll: when the system
// says NT, and also when it says Windows 95/98 but the fixed address holds
// no readable memory (the platform was misreported). Always on 64-bit.
bool TakesNTPath();
