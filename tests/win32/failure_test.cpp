// Every system call of TOLVDMI.dll's attach and detach, and of TolvHwIo.dll's
// map, failed in turn. This program links the sources of both libraries and
// replaces entries of their tables of system calls (moduleCalls, loaderCalls,
// hwIoCalls) with wrappers that count, and fail the call a case names. It
// drives the module as the loader does, through its DllMain.
//
// TolvHwIo.dll is looked for as in the DLL; where the case puts it, the real
// file is loaded (for a real library reference), but its two entries are
// this program's own copy, whose system calls the case controls. The table
// it reads lies in a stand-in \Device\PhysicalMemory (above the BIOS area,
// so that it is read through the section into a window of its own) or comes
// from a stand-in firmware-table provider.
//
// For each case: the attach result, the messages, the answers, and after
// detach nothing left: heaps, library references, section handles, views,
// windows and buffers all given back, and the module's state empty.
#include <windows.h>

#include <cstring>
#include <memory>

#include "check.h"
#include "fixture_tables.h"
#include "harness.h"
#include "hwio/hwio.h"
#include "hwio/hwio_calls.h"
#include "module/hwio_loader_windows.h"
#include "module/windows_calls.h"
#include "reader/reader.h"
#include "reader/window_builder.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

using Strings = std::vector<std::string>;

constexpr int kEveryCall = -1;
constexpr uint32_t kTableAddress = 0x1F1234; // above the BIOS area, not on a view boundary
constexpr DWORD kRawSmbiosProvider = 'R' << 24 | 'S' << 16 | 'M' << 8 | 'B';

// The table served: OEM-strings structures that each take an array of 255
// text pointers, so that the records need several heap blocks, then the
// maker's machine. An allocation that fails part-way thus leaves the
// machine's records unbuilt.
Bytes ServedTable() {
    Bytes filler;
    for (int i = 0; i < 300; ++i) {
        Bytes s = StructureWithLength(11, 5, static_cast<uint16_t>(0x1100 + i), {255});
        filler.insert(filler.end(), s.begin(), s.end());
    }
    return Concat({filler, MakerBoardTable()});
}

// --- What a case makes fail, and what the wrappers saw ---

enum class Sibling { ExecutableFolder, SystemFolder, OwnPath, Nowhere };
enum class Route { PhysicalMemory, FirmwareTable };

struct Faults {
    std::string call; // the call that fails, or a way of the firmware table
    int which;        // its call that fails (from 0), or kEveryCall
};

struct Seen {
    int heaps = 0; // created and not destroyed
    int libraries = 0;
    int sections = 0;
    int views = 0;
    int windows = 0;
    int buffers = 0;
    int recordBlocks = 0; // calls of the module's HeapAlloc
    Strings boxes;
    Strings debugTexts;
};

Faults faults;
Seen seen;
Sibling sibling = Sibling::ExecutableFolder;
std::vector<std::pair<std::string, int>> callCounts;
Bytes firmwareTable; // the table the provider holds at the start of each case
Bytes firmwareBlob;  // what it holds now (a growing table grows here)
constexpr DWORD kAsTheSystemSays = ~DWORD{0};
DWORD reportedPlatform = kAsTheSystemSays; // the platform GetVersionExA reports
// Where the module's own file is said to be (the executable is then said to
// be elsewhere), with the stand-in beside it; empty: where it is.
std::string ownPath;

// True when this call of `name` is to fail; counts the calls.
bool Fails(const char *name) {
    for (auto &count : callCounts) {
        if (count.first == name) {
            int index = count.second++;
            return faults.call == name && (faults.which == kEveryCall || faults.which == index);
        }
    }
    callCounts.push_back({name, 1});
    return faults.call == name && (faults.which == kEveryCall || faults.which == 0);
}

int CallsOf(const char *name) {
    for (const auto &count : callCounts) {
        if (count.first == name) {
            return count.second;
        }
    }
    return 0;
}

std::string LowerCase(std::string text) {
    for (char &c : text) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return text;
}

std::string SystemFolderOfThisProcess() {
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    return std::string(path, length < MAX_PATH ? length : 0) + "\\";
}

// --- The module's calls ---

// Any size but that of OSVERSIONINFOA is refused, as Windows 95 and NT 4.0
// refuse it (later systems also take the larger OSVERSIONINFOEXA).
BOOL WINAPI FakeGetVersionEx(OSVERSIONINFOA *info) {
    if (Fails("GetVersionExA")) {
        return FALSE;
    }
    if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (!GetVersionExA(info)) {
        return FALSE;
    }
    if (reportedPlatform != kAsTheSystemSays) {
        info->dwPlatformId = reportedPlatform;
    }
    return TRUE;
}

// `text` as GetModuleFileNameA gives a path: whole when it fits with its
// NUL; else cut, and the whole capacity reported.
DWORD AsModuleFileName(const std::string &text, char *path, DWORD capacity) {
    std::size_t kept = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(path, text.data(), kept);
    path[kept] = '\0';
    return text.size() < capacity ? static_cast<DWORD>(text.size()) : capacity;
}

DWORD WINAPI FakeGetModuleFileName(HMODULE module, char *path, DWORD capacity) {
    if (Fails("GetModuleFileNameA")) {
        return 0;
    }
    if (!ownPath.empty()) {
        return AsModuleFileName(module != nullptr ? ownPath : "C:\\elsewhere\\failure_tests.exe",
                                path, capacity);
    }
    if (Fails("GetModuleFileNameA cut")) {
        // As Windows does with a path that does not fit: cut, and the
        // whole capacity reported.
        GetModuleFileNameA(module, path, capacity);
        path[capacity - 1] = '\0';
        return capacity;
    }
    return GetModuleFileNameA(module, path, capacity);
}

UINT WINAPI FakeGetSystemDirectory(char *path, UINT capacity) {
    return Fails("GetSystemDirectoryA") ? 0 : GetSystemDirectoryA(path, capacity);
}

// The folder of `path`, with its final separator, each '/' written as '\\'.
std::string FolderWithBackslashes(std::string path) {
    for (char &c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path.substr(0, path.find_last_of('\\') + 1);
}

// Loads the real TolvHwIo.dll of the build folder when `path` names the
// folder where the case puts it; elsewhere there is none. As Windows, it
// takes paths with backslashes only (LOAD_WITH_ALTERED_SEARCH_PATH fails
// with '/').
HMODULE WINAPI FakeLoadLibraryEx(const char *path, HANDLE file, DWORD flags) {
    if (Fails("LoadLibraryExA")) {
        return nullptr;
    }
    std::string where = sibling == Sibling::ExecutableFolder ? BuildFolder()
                        : sibling == Sibling::SystemFolder   ? SystemFolderOfThisProcess()
                        : sibling == Sibling::OwnPath        ? FolderWithBackslashes(ownPath)
                                                             : "";
    if (where.empty() || LowerCase(path) != LowerCase(where + kHwIoLibraryName) ||
        flags != LOAD_WITH_ALTERED_SEARCH_PATH) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    HMODULE library = LoadLibraryExA((BuildFolder() + kHwIoLibraryName).c_str(), file, flags);
    seen.libraries += library != nullptr ? 1 : 0;
    return library;
}

FARPROC WINAPI FakeGetProcAddress(HMODULE module, const char *name) {
    if (Fails("GetProcAddress")) {
        return nullptr;
    }
    if (std::strcmp(name, kMapMemoryName) == 0) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&NT_MapMemory));
    }
    if (std::strcmp(name, kUnMapMemoryName) == 0) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&NT_UnMapMemory));
    }
    return GetProcAddress(module, name);
}

BOOL WINAPI FakeFreeLibrary(HMODULE module) {
    --seen.libraries;
    return FreeLibrary(module);
}

HANDLE WINAPI FakeHeapCreate(DWORD options, SIZE_T initial, SIZE_T maximum) {
    if (Fails("HeapCreate")) {
        return nullptr;
    }
    HANDLE heap = HeapCreate(options, initial, maximum);
    seen.heaps += heap != nullptr ? 1 : 0;
    return heap;
}

void *WINAPI FakeRecordHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    ++seen.recordBlocks;
    return Fails("HeapAlloc") ? nullptr : HeapAlloc(heap, flags, size);
}

BOOL WINAPI FakeHeapDestroy(HANDLE heap) {
    --seen.heaps;
    return HeapDestroy(heap);
}

// Null, as where there are no window stations (Windows 95 and 98).
HWINSTA WINAPI FakeGetProcessWindowStation() {
    return Fails("GetProcessWindowStation") ? nullptr : GetProcessWindowStation();
}

BOOL WINAPI FakeGetUserObjectInformation(HANDLE object, int index, void *info, DWORD size,
                                         DWORD *needed) {
    if (Fails("GetUserObjectInformationA")) {
        return FALSE;
    }
    return GetUserObjectInformationA(object, index, info, size, needed);
}

// A box that cannot be shown gives 0; where there is no display at all
// (Wine without one), -1.
int WINAPI FakeMessageBox(HWND owner, const char *text, const char *caption, UINT style) {
    if (Fails("MessageBoxA")) {
        return 0;
    }
    if (Fails("MessageBoxA without a display")) {
        return -1;
    }
    std::string box = "[" + std::string(caption) + "] " + text;
    seen.boxes.push_back(owner == nullptr && style == MB_OK ? box : box + " (not a plain OK box)");
    return IDOK;
}

void WINAPI FakeOutputDebugString(const char *text) {
    seen.debugTexts.push_back(text);
}

// --- TolvHwIo.dll's calls ---

NTSTATUS NTAPI FakeNtOpenSection(HANDLE *section, ACCESS_MASK access,
                                 OBJECT_ATTRIBUTES *attributes) {
    using Fn = NTSTATUS(NTAPI *)(HANDLE *, ACCESS_MASK, OBJECT_ATTRIBUTES *);
    if (Fails("NtOpenSection")) {
        return static_cast<NTSTATUS>(0xC0000022); // access denied, as for a user on NT
    }
    auto open = reinterpret_cast<Fn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtOpenSection")));
    NTSTATUS status = open(section, access, attributes);
    seen.sections += status >= 0 ? 1 : 0;
    return status;
}

NTSTATUS NTAPI FakeNtMapViewOfSection(HANDLE section, HANDLE process, void **base,
                                      ULONG_PTR zeroBits, SIZE_T commitSize, LARGE_INTEGER *offset,
                                      SIZE_T *viewSize, DWORD inherit, ULONG allocationType,
                                      ULONG protect) {
    using Fn = NTSTATUS(NTAPI *)(HANDLE, HANDLE, void **, ULONG_PTR, SIZE_T, LARGE_INTEGER *,
                                 SIZE_T *, DWORD, ULONG, ULONG);
    if (Fails("NtMapViewOfSection")) {
        return static_cast<NTSTATUS>(0xC0000017); // no memory
    }
    auto map = reinterpret_cast<Fn>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtMapViewOfSection")));
    NTSTATUS status = map(section, process, base, zeroBits, commitSize, offset, viewSize, inherit,
                          allocationType, protect);
    seen.views += status >= 0 ? 1 : 0;
    if (status >= 0 && Fails("NtMapViewOfSection short")) {
        *viewSize -= 0x1000; // a view shorter than the one asked for
    }
    return status;
}

BOOL WINAPI FakeUnmapViewOfFile(const void *base) {
    --seen.views;
    return UnmapViewOfFile(base);
}

BOOL WINAPI FakeCloseHandle(HANDLE handle) {
    --seen.sections;
    return CloseHandle(handle);
}

Bytes FirmwareBlob(const Bytes &table) {
    auto length = static_cast<uint32_t>(table.size());
    return Concat({{0, 2, 4, 0}, Dword(length), table});
}

// `table` with one more structure (16 bytes), as when the firmware adds one
// between the size query and the copy.
Bytes Grown(const Bytes &table) {
    return Concat(
        {table, StructureWithLength(0x80, 14, static_cast<uint16_t>(0xF000 + table.size()),
                                    Bytes(10, 0xA5))});
}

// The provider's answers, in the ways of the case: the size query fails;
// the table grows once between the size query and the copy, or at every
// call; the size query says more than the copy gives. A buffer too small
// for the table as it is now is answered with the size needed, nothing
// copied.
UINT WINAPI FakeGetSystemFirmwareTable(DWORD provider, DWORD id, void *buffer, DWORD size) {
    if (provider != kRawSmbiosProvider || id != 0) {
        return 0;
    }
    auto blobSize = static_cast<UINT>(firmwareBlob.size());
    if (buffer == nullptr) {
        UINT answered = faults.call == "firmware table shrinks" ? blobSize + 64 : blobSize;
        return Fails("GetSystemFirmwareTable") ? 0 : answered;
    }
    bool grows = (faults.call == "firmware table grows once" &&
                  firmwareBlob.size() == FirmwareBlob(firmwareTable).size()) ||
                 faults.call == "firmware table keeps growing";
    if (grows) {
        firmwareBlob = FirmwareBlob(Grown(Bytes(firmwareBlob.begin() + 8, firmwareBlob.end())));
        blobSize = static_cast<UINT>(firmwareBlob.size());
    }
    if (size < blobSize) {
        return blobSize;
    }
    std::memcpy(buffer, firmwareBlob.data(), blobSize);
    return blobSize;
}

void *WINAPI FakeVirtualAlloc(void *address, SIZE_T size, DWORD type, DWORD protect) {
    if (Fails("VirtualAlloc")) {
        return nullptr;
    }
    void *window = VirtualAlloc(address, size, type, protect);
    seen.windows += window != nullptr ? 1 : 0;
    return window;
}

BOOL WINAPI FakeVirtualFree(void *address, SIZE_T size, DWORD type) {
    --seen.windows;
    return VirtualFree(address, size, type);
}

BOOL WINAPI FakeVirtualProtect(void *address, SIZE_T size, DWORD protect, DWORD *previous) {
    return Fails("VirtualProtect") ? FALSE : VirtualProtect(address, size, protect, previous);
}

void *WINAPI FakeBufferHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    if (Fails("HeapAlloc firmware buffer")) {
        return nullptr;
    }
    void *buffer = HeapAlloc(heap, flags, size);
    seen.buffers += buffer != nullptr ? 1 : 0;
    return buffer;
}

BOOL WINAPI FakeBufferHeapFree(HANDLE heap, DWORD flags, void *block) {
    --seen.buffers;
    return HeapFree(heap, flags, block);
}

void InstallWrappers() {
    loaderCalls.getVersionEx = FakeGetVersionEx;
    loaderCalls.getModuleFileName = FakeGetModuleFileName;
    loaderCalls.getSystemDirectory = FakeGetSystemDirectory;
    loaderCalls.loadLibraryEx = FakeLoadLibraryEx;
    loaderCalls.getProcAddress = FakeGetProcAddress;
    loaderCalls.freeLibrary = FakeFreeLibrary;
    moduleCalls.heapCreate = FakeHeapCreate;
    moduleCalls.heapAlloc = FakeRecordHeapAlloc;
    moduleCalls.heapDestroy = FakeHeapDestroy;
    moduleCalls.getProcessWindowStation = FakeGetProcessWindowStation;
    moduleCalls.getUserObjectInformation = FakeGetUserObjectInformation;
    moduleCalls.messageBox = FakeMessageBox;
    moduleCalls.outputDebugString = FakeOutputDebugString;
    hwIoCalls.ntOpenSection = FakeNtOpenSection;
    hwIoCalls.ntMapViewOfSection = FakeNtMapViewOfSection;
    hwIoCalls.unmapViewOfFile = FakeUnmapViewOfFile;
    hwIoCalls.closeHandle = FakeCloseHandle;
    hwIoCalls.getSystemFirmwareTable = FakeGetSystemFirmwareTable;
    hwIoCalls.virtualAlloc = FakeVirtualAlloc;
    hwIoCalls.virtualFree = FakeVirtualFree;
    hwIoCalls.virtualProtect = FakeVirtualProtect;
    hwIoCalls.heapAlloc = FakeBufferHeapAlloc;
    hwIoCalls.heapFree = FakeBufferHeapFree;
}

// --- Running a case ---

TolvDmiExports LinkedExports() {
    return {DMI_IsNOLTMB,      DMI_IsDMI20BIOS,       DMI_GetBIOSVender, DMI_GetBIOSVersion,
            DMI_GetBIOSDate,   DMI_GetMBManufacturer, DMI_GetMBProduct,  DMI_GetMBVersion,
            DMI_GetMBSerial,   DMI_GetCPUVendor,      DMI_GetCPUVersion, DMI_GetCPUFamily,
            DMI_GetCPUVoltage, DMI_GetCPUID,          DMI_GetMBClock,    DMI_GetMBSocket,
            DMI_GetCPUInfo,    DMI_IsNoteBook};
}

enum class Answers { Served, NoTable, NoRecords };

Strings AnswersOf(Answers kind) {
    switch (kind) {
    case Answers::Served:
        return MakerBoardAnswers();
    case Answers::NoTable:
        return ClosedAnswers(0); // no entry point
    case Answers::NoRecords:
        return ClosedAnswers(1); // an entry point, none of the machine's records
    }
    return {};
}

struct Outcome {
    bool loaded;
    Strings boxes;
    Strings debugTexts;
    Strings answers;
};

// What a detach at process exit must leave as it found: everything the
// attach took, and the records.
struct Held {
    int heaps, libraries, sections, views, windows, buffers;
    const void *entryPoint;
    Strings answers;
    bool operator==(const Held &o) const {
        return heaps == o.heaps && libraries == o.libraries && sections == o.sections &&
               views == o.views && windows == o.windows && buffers == o.buffers &&
               entryPoint == o.entryPoint && answers == o.answers;
    }
};

Held HeldNow() {
    return {seen.heaps,   seen.libraries, seen.sections,  seen.views,
            seen.windows, seen.buffers,   DMI_EntryPoint, AskAll(LinkedExports())};
}

// A case's faults and layout in force, and what the wrappers saw cleared.
void StartCase(const Faults &f, Sibling where) {
    faults = f;
    seen = Seen{};
    sibling = where;
    callCounts.clear();
    firmwareBlob = FirmwareBlob(firmwareTable);
}

// One attach and detach with `f` in force; the leak checks after detach.
// With `exitFirst`, a detach at process exit comes between the two, and must
// call and release nothing.
Outcome AttachAndDetach(const Faults &f, Sibling where, Route route, bool exitFirst = false) {
    StartCase(f, where);
    std::unique_ptr<StandInPhysicalMemory> physical; // none: NtOpenSection finds nothing
    if (route == Route::PhysicalMemory) {
        physical = std::make_unique<StandInPhysicalMemory>();
        EXPECT_TRUE(physical->ok()) << "cannot make the stand-in section";
        Bytes table = ServedTable();
        physical->Put(0xF0000 + 0x9A30,
                      EntryPoint(kTableAddress, static_cast<uint16_t>(table.size()), 0x27));
        physical->Put(kTableAddress, table);
    }
    HINSTANCE self = GetModuleHandleA(nullptr);

    Outcome out;
    out.loaded = DllMain(self, DLL_PROCESS_ATTACH, nullptr) != FALSE;
    if (out.loaded) {
        out.answers = AskAll(LinkedExports());
    }
    if (exitFirst) {
        Held before = HeldNow();
        int calls = 0;
        for (const auto &count : callCounts) {
            calls += count.second;
        }
        DllMain(self, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));
        for (const auto &count : callCounts) {
            calls -= count.second;
        }
        EXPECT_TRUE(HeldNow() == before) << "the detach at process exit released something";
        EXPECT_EQ(calls, 0) << "the detach at process exit made a system call";
    }
    DllMain(self, DLL_PROCESS_DETACH, nullptr); // also after a failed attach, as the run-time does
    out.boxes = seen.boxes;
    out.debugTexts = seen.debugTexts;

    EXPECT_EQ(seen.heaps, 0) << "a heap was not destroyed";
    EXPECT_EQ(seen.libraries, 0) << "a library reference was not released";
    EXPECT_FALSE(IsLoaded(BuildFolder() + kHwIoLibraryName)) << "TolvHwIo.dll stayed loaded";
    EXPECT_EQ(seen.sections, 0) << "a section handle was not closed";
    EXPECT_EQ(seen.views, 0) << "a view was not unmapped";
    EXPECT_EQ(seen.windows, 0) << "a window was not freed";
    EXPECT_EQ(seen.buffers, 0) << "a firmware-table buffer was not freed";
    EXPECT_TRUE(DMI_EntryPoint == nullptr && DMI_WindowBase == nullptr)
        << "the module's state outlived detach";
    for (std::size_t type = 0; type < kTypeListCount; ++type) {
        EXPECT_TRUE(DMI_TypeLists[type] == nullptr)
            << "records of type " << type << " outlived detach";
    }
    faults = Faults{};
    return out;
}

struct FailureCase {
    const char *call;
    int which; // or kEveryCall
    Sibling sibling;
    Route route;
    bool loads;
    Strings boxes;
    Strings debugTexts;
    Answers answers;
};

const Strings kNone;
const Strings kCantLoad = {"[TolvDmi] Can't load TolvHwIo.dll"};
const Strings kIncorrect = {"[TolvDmi] TolvHwIo.dll is incorrect"};
constexpr Sibling kExe = Sibling::ExecutableFolder;
constexpr Route kPhysical = Route::PhysicalMemory;
constexpr Route kFirmware = Route::FirmwareTable;

// The heap-allocation cases name the module's HeapAlloc calls (one per heap
// block of records) by position: the first, a middle and the last, found by
// a run without faults.
int kMiddleBlock = 0;
int kLastBlock = 0;

std::vector<FailureCase> Cases() {
    return {
        {"", kEveryCall, kExe, kPhysical, true, kNone, kNone, Answers::Served},
        {"", kEveryCall, kExe, kFirmware, true, kNone, kNone, Answers::Served},
        {"GetVersionExA", kEveryCall, kExe, kPhysical, true, kNone, kNone, Answers::Served},
        {"GetModuleFileNameA", kEveryCall, kExe, kPhysical, false, kCantLoad, kNone,
         Answers::NoTable},
        {"GetModuleFileNameA", kEveryCall, Sibling::SystemFolder, kPhysical, true, kNone, kNone,
         Answers::Served},
        {"GetModuleFileNameA cut", kEveryCall, kExe, kPhysical, false, kCantLoad, kNone,
         Answers::NoTable},
        {"GetSystemDirectoryA", kEveryCall, Sibling::SystemFolder, kPhysical, false, kCantLoad,
         kNone, Answers::NoTable},
        {"LoadLibraryExA", kEveryCall, kExe, kPhysical, false, kCantLoad, kNone, Answers::NoTable},
        {"GetProcAddress", kEveryCall, kExe, kPhysical, false, kIncorrect, kNone, Answers::NoTable},
        {"GetProcAddress", 1, kExe, kPhysical, false, kIncorrect, kNone, Answers::NoTable},
        {"HeapCreate", kEveryCall, kExe, kPhysical, false, kNone, kNone, Answers::NoTable},
        {"HeapAlloc", 0, kExe, kPhysical, true, kNone, kNone, Answers::NoTable},
        {"HeapAlloc", kMiddleBlock, kExe, kPhysical, true, kNone, kNone, Answers::NoRecords},
        {"HeapAlloc", kLastBlock, kExe, kPhysical, true, kNone, kNone, Answers::NoRecords},
        {"NtOpenSection", kEveryCall, kExe, kPhysical, true, kNone, kNone, Answers::Served},
        {"NtMapViewOfSection", 0, kExe, kPhysical, true, kNone, kNone, Answers::Served},
        {"NtMapViewOfSection", 1, kExe, kPhysical, true, kNone, kNone, Answers::Served},
        {"GetSystemFirmwareTable", kEveryCall, kExe, kFirmware, true, kNone, kNone,
         Answers::NoTable},
        {"firmware table grows once", kEveryCall, kExe, kFirmware, true, kNone, kNone,
         Answers::Served},
        {"firmware table keeps growing", kEveryCall, kExe, kFirmware, true, kNone, kNone,
         Answers::NoTable},
        {"firmware table shrinks", kEveryCall, kExe, kFirmware, true, kNone, kNone,
         Answers::Served},
        {"HeapAlloc firmware buffer", kEveryCall, kExe, kFirmware, true, kNone, kNone,
         Answers::NoTable},
        {"VirtualAlloc", kEveryCall, kExe, kPhysical, true, kNone, kNone, Answers::NoTable},
        {"VirtualAlloc", 0, kExe, kPhysical, true, kNone, kNone, Answers::Served},
        {"VirtualProtect", kEveryCall, kExe, kPhysical, true, kNone, kNone, Answers::NoTable},
        {"VirtualProtect", kEveryCall, kExe, kFirmware, true, kNone, kNone, Answers::NoTable},
        {"MessageBoxA",
         kEveryCall,
         Sibling::Nowhere,
         kPhysical,
         false,
         kNone,
         {"Can't load TolvHwIo.dll"},
         Answers::NoTable},
        {"MessageBoxA without a display",
         kEveryCall,
         Sibling::Nowhere,
         kPhysical,
         false,
         kNone,
         {"Can't load TolvHwIo.dll"},
         Answers::NoTable},
        {"GetUserObjectInformationA", kEveryCall, Sibling::Nowhere, kPhysical, false, kCantLoad,
         kNone, Answers::NoTable},
        {"GetProcessWindowStation", kEveryCall, Sibling::Nowhere, kPhysical, false, kCantLoad,
         kNone, Answers::NoTable},
    };
}

std::string Label(const FailureCase &c) {
    std::string label = c.call[0] == '\0' ? "no failure" : c.call;
    if (c.which != kEveryCall) {
        label += " (call " + std::to_string(c.which + 1) + ")";
    }
    label += c.sibling == Sibling::SystemFolder ? ", sibling in the system folder"
             : c.sibling == Sibling::Nowhere    ? ", no sibling"
                                                : "";
    return label + (c.route == Route::PhysicalMemory ? ", physical memory" : ", firmware table");
}

TEST(Failures, EverySystemCallFailedInTurnIsAnsweredAndLeavesNothing) {
    InstallWrappers();
    AttachHwIo();
    firmwareTable = ServedTable();
    BoxCatcher noRealBoxes;

    // The blocks of records a full attach takes: several, so that the
    // middle and the last differ from the first.
    AttachAndDetach(Faults{}, kExe, kPhysical);
    int blocks = seen.recordBlocks;
    ASSERT_TRUE(blocks >= 3) << blocks << " heap blocks of records";
    kMiddleBlock = blocks / 2;
    kLastBlock = blocks - 1;

    for (const FailureCase &c : Cases()) {
        check::CaseLabel label(Label(c));
        Outcome out = AttachAndDetach({c.call, c.which}, c.sibling, c.route);
        EXPECT_EQ(out.loaded, c.loads);
        EXPECT_EQ(out.boxes, c.boxes);
        EXPECT_EQ(out.debugTexts, c.debugTexts);
        if (out.loaded) {
            EXPECT_EQ(out.answers, AnswersOf(c.answers));
        }
        if (c.call[0] != '\0' && c.call[0] != 'f' && CallsOf(c.call) == 0) {
            ADD_FAILURE() << c.call << " was never called";
        }
    }
    EXPECT_EQ(noRealBoxes.boxes(), kNone);
    DetachHwIo();
}

// The opposite of the detach above: at process exit the module leaves the
// window, TolvHwIo.dll and its heap as they are (the detach of the case then
// releases them, as the leak checks show).
TEST(Detach, AtProcessExitCallsNothingAndReleasesNothing) {
    InstallWrappers();
    AttachHwIo();
    firmwareTable = ServedTable();
    for (Route route : {kPhysical, kFirmware}) {
        check::CaseLabel label(route == kPhysical ? "physical memory" : "firmware table");
        Outcome out = AttachAndDetach(Faults{}, kExe, route, true);
        EXPECT_TRUE(out.loaded);
        EXPECT_EQ(out.answers, MakerBoardAnswers());
    }
    DetachHwIo();
}

// --- Where the module's own folder is ---

// A path of `folder` characters ("C:\ddd...\", separators included) and
// then `file`.
std::string PathInFolderOfLength(std::size_t folder, const char *file) {
    return "C:\\" + std::string(folder - 4, 'd') + "\\" + file;
}

TEST(OwnFolder, TakenFromPathsWithSlashesAndPathsThatFillMaxPath) {
    InstallWrappers();
    AttachHwIo();
    firmwareTable = ServedTable();
    std::string slashed = BuildFolder() + "TOLVDMI.dll";
    for (char &c : slashed) {
        c = c == '\\' ? '/' : c;
    }
    static_assert(MAX_PATH == 260, "the paths below are measured against 260");
    struct Case {
        const char *name;
        std::string path; // of the module's own file; the stand-in beside it
        bool loads;
    };
    const Case cases[] = {
        {"written with '/'", slashed, true},
        // 259 characters and the NUL: all of MAX_PATH, and not cut.
        {"own path filling MAX_PATH", PathInFolderOfLength(246, "TOLVDMI-2.dll"), true},
        {"sibling's path filling MAX_PATH", PathInFolderOfLength(247, "TOLVDMI.dll"), true},
        {"sibling's path one longer than MAX_PATH holds", PathInFolderOfLength(248, "TOLVDMI.dll"),
         false},
    };
    for (const Case &c : cases) {
        check::CaseLabel label(c.name);
        ownPath = c.path;
        Outcome out = AttachAndDetach(Faults{}, Sibling::OwnPath, kPhysical);
        EXPECT_EQ(out.loaded, c.loads);
        EXPECT_EQ(out.boxes, c.loads ? kNone : kCantLoad);
        if (out.loaded) {
            EXPECT_EQ(out.answers, MakerBoardAnswers());
        }
    }
    ownPath.clear();
    DetachHwIo();
}

// A search's list holds the folders it tried, whatever the caller's
// HwIoSearch held before (the tool passes one it has not cleared).
TEST(OwnFolder, TheSearchListsOnlyTheFoldersItTried) {
    InstallWrappers();
    StartCase(Faults{}, kExe);
    HwIoSearch search;
    std::memcpy(search.tried[0], "stale", sizeof "stale");
    search.triedCount = 1;
    HwIoLibrary library;
    ASSERT_TRUE(LoadHwIo(nullptr, &library, &search) == HwIoLoad::Loaded);
    ASSERT_EQ(search.triedCount, 1u) << "the executable's folder is the module's own";
    EXPECT_EQ(LowerCase(search.tried[0]), LowerCase(BuildFolder() + kHwIoLibraryName));
    UnloadHwIo(&library);
    EXPECT_EQ(seen.libraries, 0);
}

// --- The Windows 95/98 way ---

struct Region {
    uintptr_t base;
    SIZE_T size;
    DWORD state;
    DWORD protect;
};

std::vector<Region> queriedRegions; // what VirtualQuery reports; elsewhere the call fails

SIZE_T WINAPI FakeVirtualQuery(const void *address, MEMORY_BASIC_INFORMATION *info, SIZE_T size) {
    auto at = reinterpret_cast<uintptr_t>(address);
    for (const Region &r : queriedRegions) {
        if (size >= sizeof *info && at >= r.base && at - r.base < r.size) {
            *info = MEMORY_BASIC_INFORMATION{};
            info->BaseAddress = reinterpret_cast<void *>(r.base);
            info->AllocationBase = info->BaseAddress;
            info->RegionSize = r.size;
            info->State = r.state;
            info->Protect = r.protect;
            info->Type = MEM_PRIVATE;
            return sizeof *info;
        }
    }
    return 0;
}

// Memory at linear F0000h, as Windows 95 and 98 show the BIOS area, holding
// the other maker's table (so that answers read there differ from the
// table TolvHwIo.dll serves); released with the object.
class AreaAtF0000h {
  public:
    AreaAtF0000h() {
        auto *at = reinterpret_cast<void *>(kBiosWindowPhysical);
        area_ = VirtualAlloc(at, kBiosWindowSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        reserved_ = area_ != nullptr;
        if (area_ == nullptr) { // already reserved, as Wine may keep the first megabyte
            area_ = VirtualAlloc(at, kBiosWindowSize, MEM_COMMIT, PAGE_READWRITE);
        }
        if (area_ != nullptr) {
            FixtureWindow image;
            image.PutTable(OtherBoardTable());
            std::memcpy(area_, image.data(), kBiosWindowSize);
        }
    }
    ~AreaAtF0000h() {
        if (area_ != nullptr) {
            VirtualFree(area_, reserved_ ? 0 : kBiosWindowSize,
                        reserved_ ? MEM_RELEASE : MEM_DECOMMIT);
        }
    }
    AreaAtF0000h(const AreaAtF0000h &) = delete;
    AreaAtF0000h &operator=(const AreaAtF0000h &) = delete;
    bool ok() const { return area_ != nullptr; }

  private:
    void *area_ = nullptr;
    bool reserved_ = false;
};

// F0000h is read directly only where the system reports Windows 95/98 and
// VirtualQuery shows all of F0000h to FFFFFh committed and readable, or
// cannot tell at F0000h itself (the report is trusted then). Everywhere else
// the NT way is taken, as it always is by the 64-bit module. The system
// reports NT only to a GetVersionExA given the size of OSVERSIONINFOA.
TEST(Win98Way, TakenOnlyWhereVirtualQueryShowsTheWholeAreaReadable) {
    constexpr uintptr_t kArea = kBiosWindowPhysical;
    constexpr DWORD k98 = VER_PLATFORM_WIN32_WINDOWS;
    struct Case {
        const char *name;
        DWORD platform;
        std::vector<Region> regions;
        bool direct; // on the 32-bit module
    };
    const Case cases[] = {
        {"one read-only region", k98, {{kArea, 0x10000, MEM_COMMIT, PAGE_READONLY}}, true},
        {"readable regions of every kind, the first from below F0000h",
         k98,
         {{0xE0000, 0x14000, MEM_COMMIT, PAGE_READWRITE},
          {0xF4000, 0x4000, MEM_COMMIT, PAGE_EXECUTE_READ},
          {0xF8000, 0x2000, MEM_COMMIT, PAGE_WRITECOPY},
          {0xFA000, 0x2000, MEM_COMMIT, PAGE_EXECUTE_READWRITE},
          {0xFC000, 0x4000, MEM_COMMIT, PAGE_EXECUTE_WRITECOPY}},
         true},
        {"the area ends where a reserved region begins",
         k98,
         {{kArea, 0x10000, MEM_COMMIT, PAGE_READONLY},
          {0x100000, 0x10000, MEM_RESERVE, PAGE_READONLY}},
         true},
        {"the second region reserved",
         k98,
         {{kArea, 0x8000, MEM_COMMIT, PAGE_READONLY},
          {0xF8000, 0x8000, MEM_RESERVE, PAGE_READONLY}},
         false},
        {"the last page free",
         k98,
         {{kArea, 0xF000, MEM_COMMIT, PAGE_READONLY}, {0xFF000, 0x1000, MEM_FREE, PAGE_NOACCESS}},
         false},
        {"a guard page",
         k98,
         {{kArea, 0x1000, MEM_COMMIT, PAGE_READONLY | PAGE_GUARD},
          {0xF1000, 0xF000, MEM_COMMIT, PAGE_READONLY}},
         false},
        {"committed without access", k98, {{kArea, 0x10000, MEM_COMMIT, PAGE_NOACCESS}}, false},
        {"execute only", k98, {{kArea, 0x10000, MEM_COMMIT, PAGE_EXECUTE}}, false},
        {"the call fails at F0000h", k98, {}, true},
        {"the call fails past the first region",
         k98,
         {{kArea, 0x8000, MEM_COMMIT, PAGE_READONLY}},
         false},
        {"the system reports NT",
         VER_PLATFORM_WIN32_NT,
         {{kArea, 0x10000, MEM_COMMIT, PAGE_READONLY}},
         false},
    };
    InstallWrappers();
    AttachHwIo();
    firmwareTable = ServedTable();
    loaderCalls.virtualQuery = FakeVirtualQuery;
    constexpr bool kWide = sizeof(void *) == 8;
    std::unique_ptr<AreaAtF0000h> area;
    if (!kWide) {
        area = std::make_unique<AreaAtF0000h>();
        ASSERT_TRUE(area->ok()) << "cannot commit memory at F0000h, error " << GetLastError();
    }
    for (const Case &c : cases) {
        check::CaseLabel label(c.name);
        reportedPlatform = c.platform;
        queriedRegions = c.regions;
        bool direct = c.direct && !kWide;

        Outcome out = AttachAndDetach(Faults{}, kExe, kPhysical);

        EXPECT_TRUE(out.loaded);
        EXPECT_EQ(out.boxes, kNone);
        EXPECT_EQ(out.answers, direct ? ClosedAnswers(1) : MakerBoardAnswers())
            << (direct ? "not read at F0000h" : "not read through TolvHwIo.dll");
        EXPECT_EQ(CallsOf("LoadLibraryExA") != 0, !direct);
    }
    area.reset();
    reportedPlatform = kAsTheSystemSays;
    queriedRegions.clear();
    loaderCalls.virtualQuery = VirtualQuery;
    DetachHwIo();
}

// --- TolvHwIo.dll's ways, each seen in the window NT_MapMemory hands out ---

// What the stand-in physical memory holds.
enum class Physical {
    None,           // no stand-in: NtOpenSection finds nothing
    AreaWithTable,  // an entry point and its table inside the area
    TableAbove,     // an entry point naming a table above the area
    EmptyTableAbove // an entry point naming 0 bytes far above the area
};

std::unique_ptr<StandInPhysicalMemory> MakePhysical(Physical kind, const Bytes &table) {
    if (kind == Physical::None) {
        return nullptr;
    }
    auto physical = std::make_unique<StandInPhysicalMemory>();
    EXPECT_TRUE(physical->ok()) << "cannot make the stand-in section";
    if (kind == Physical::AreaWithTable) {
        FixtureWindow area;
        area.PutTable(table);
        physical->Put(kBiosWindowPhysical, Bytes(area.data(), area.data() + kBiosWindowSize));
    } else if (kind == Physical::TableAbove) {
        physical->Put(kBiosWindowPhysical + 0x9A30,
                      EntryPoint(kTableAddress, static_cast<uint16_t>(table.size())));
        physical->Put(kTableAddress, table);
    } else {
        physical->Put(kBiosWindowPhysical + 0x9A30, EntryPoint(0x7FFF0000, 0));
    }
    return physical;
}

using NamedTables = std::vector<std::pair<std::string, Bytes>>;

// Which of `known` the window holds where its entry point says: "no
// window", one of their names, or what it holds instead.
std::string TableIn(const void *window, const NamedTables &known) {
    if (window == nullptr) {
        return "no window";
    }
    const auto *bytes = static_cast<const uint8_t *>(window);
    SmbiosEntryPointInfo entry;
    if (!FindWindowEntryPoint(bytes, &entry)) {
        return "no entry point";
    }
    if (!TableLiesInWindow(entry)) {
        return "a table outside the window";
    }
    const uint8_t *table = bytes + (entry.tableAddress - kBiosWindowPhysical);
    Bytes held(table, table + entry.tableMaxLength);
    for (const auto &named : known) {
        if (named.second == held) {
            return named.first;
        }
    }
    return "another table of " + std::to_string(held.size()) + " bytes";
}

TEST(HwIoWays, EachAnswerOfTheSystemGivesTheWindowTheCodeDescribes) {
    InstallWrappers();
    AttachHwIo();
    const Bytes physicalTable = MakerBoardTable();
    const Bytes firmware = OtherBoardTable();
    const Bytes grown = Grown(firmware);
    const NamedTables known = {{"the physical table", physicalTable},
                               {"the firmware table", firmware},
                               {"the grown firmware table", grown},
                               {"an empty table", {}}};
    struct Case {
        const char *name;
        Physical physical;
        Bytes firmware; // the provider's table
        Faults faults;
        const char *table; // as TableIn names it
    };
    const Case cases[] = {
        {"a firmware table that grows between the size query and the copy",
         Physical::None,
         firmware,
         {"firmware table grows once", kEveryCall},
         "the grown firmware table"},
        {"a firmware table of 0 bytes", Physical::None, {}, {}, "an empty table"},
        {"an entry point naming 0 bytes outside the area",
         Physical::EmptyTableAbove,
         firmware,
         {},
         "an empty table"},
        {"a table above the area", Physical::TableAbove, firmware, {}, "the physical table"},
        {"a view of that table shorter than asked for",
         Physical::TableAbove,
         firmware,
         {"NtMapViewOfSection short", 1},
         "the firmware table"},
        {"an area holding its table", Physical::AreaWithTable, firmware, {}, "the physical table"},
        {"a view of that area shorter than asked for",
         Physical::AreaWithTable,
         firmware,
         {"NtMapViewOfSection short", 0},
         "the firmware table"},
    };
    for (const Case &c : cases) {
        check::CaseLabel label(c.name);
        firmwareTable = c.firmware;
        StartCase(c.faults, kExe);
        std::unique_ptr<StandInPhysicalMemory> physical = MakePhysical(c.physical, physicalTable);

        void *window = NT_MapMemory();

        EXPECT_EQ(TableIn(window, known), std::string(c.table));
        NT_UnMapMemory(window);
        EXPECT_TRUE(seen.sections == 0 && seen.views == 0 && seen.windows == 0 && seen.buffers == 0)
            << "something of the map was not given back";
        if (!c.faults.call.empty() && c.faults.call[0] != 'f' &&
            CallsOf(c.faults.call.c_str()) == 0) {
            ADD_FAILURE() << c.faults.call << " was never called";
        }
    }
    faults = Faults{};
    DetachHwIo();
}

} // namespace
