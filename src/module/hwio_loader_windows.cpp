#include "hwio_loader_windows.h"

#include <cstring>

#include "bios_area_windows.h"

LoaderCalls loaderCalls = {
    GetVersionExA,  GetModuleFileNameA, GetSystemDirectoryA, LoadLibraryExA,
    GetProcAddress, FreeLibrary,        VirtualQuery,
};

namespace {

constexpr DWORD kVersionInfoSize = 148;
static_assert(sizeof(OSVERSIONINFOA) == kVersionInfoSize, "OSVERSIONINFOA is 148 bytes");

// The folders searched, in this order. Never the current directory and never
// the search path: a copy planted there is never loaded.
enum class HwIoFolder { OwnFolder, ExecutableFolder, SystemFolder };
constexpr HwIoFolder kHwIoFolders[kHwIoFolderCount] = {
    HwIoFolder::OwnFolder, HwIoFolder::ExecutableFolder, HwIoFolder::SystemFolder};

// The folder of a module's file, with its final separator; its length, or 0
// when the call failed or the path did not fit. A module loaded by a path
// written with '/' is reported so; each '/' is written as '\\' here, since
// LoadLibraryExA's LOAD_WITH_ALTERED_SEARCH_PATH takes only backslashes.
DWORD ModuleFolder(HMODULE module, char *path, DWORD capacity) {
    DWORD length = loaderCalls.getModuleFileName(module, path, capacity);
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
    UINT length = loaderCalls.getSystemDirectory(path, capacity);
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
bool HwIoPath(HwIoFolder where, HMODULE self, char *path, DWORD capacity) {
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

void NoteTried(HwIoSearch *search, const char *path) {
    if (search == nullptr) {
        return;
    }
    unsigned count = search->triedCount;
    if (count != 0 && std::strcmp(search->tried[count - 1], path) == 0) {
        return; // the module's own folder is the executable's
    }
    std::memcpy(search->tried[count], path, std::strlen(path) + 1);
    search->triedCount = count + 1;
}

// The first of the folders whose TolvHwIo.dll loads. Its own imports are
// resolved from its folder (LOAD_WITH_ALTERED_SEARCH_PATH).
HMODULE LoadHwIoFromFolders(HMODULE self, HwIoSearch *search) {
    for (HwIoFolder where : kHwIoFolders) {
        char path[MAX_PATH];
        if (!HwIoPath(where, self, path, MAX_PATH)) {
            continue;
        }
        NoteTried(search, path);
        HMODULE library = loaderCalls.loadLibraryEx(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (library != nullptr) {
            return library;
        }
    }
    return nullptr;
}

bool ReportsNT() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = kVersionInfoSize;
    return loaderCalls.getVersionEx(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

} // namespace

HwIoLoad LoadHwIo(HMODULE self, HwIoLibrary *library, HwIoSearch *search) {
    *library = HwIoLibrary{};
    if (search != nullptr) {
        search->triedCount = 0;
    }
    HMODULE module = LoadHwIoFromFolders(self, search);
    if (module == nullptr) {
        return HwIoLoad::NotLoaded;
    }
    // Both names are looked up before either result is tested.
    FARPROC map = loaderCalls.getProcAddress(module, kMapMemoryName);
    FARPROC unmap = loaderCalls.getProcAddress(module, kUnMapMemoryName);
    library->module = module;
    if (map == nullptr || unmap == nullptr) {
        return HwIoLoad::Incorrect;
    }
    library->map = reinterpret_cast<NT_MapMemoryFn>(reinterpret_cast<void *>(map));
    library->unmap = reinterpret_cast<NT_UnMapMemoryFn>(reinterpret_cast<void *>(unmap));
    return HwIoLoad::Loaded;
}

void UnloadHwIo(HwIoLibrary *library) {
    if (library->module != nullptr) {
        loaderCalls.freeLibrary(library->module);
    }
    *library = HwIoLibrary{};
}

bool TakesNTPath() {
    bool reportsNT = ReportsNT(); // asked on every width
    if (reportsNT || sizeof(void *) == 8) {
        return true;
    }
    return !Win9xBiosAreaReadable(loaderCalls.virtualQuery);
}
