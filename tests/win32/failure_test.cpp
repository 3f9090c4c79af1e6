// Every system call of TOLVDMI.dll's attach and detach, and of TolvHwIo.dll's
// map, failed in turn. This program links the sources of both libraries and
// replaces entries of their tables of system calls (moduleCalls, hwIoCalls)
// with wrappers that count, and fail the call a case names. It drives the
// module as the loader does, through its DllMain.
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
#include "module/windows_calls.h"
#include "reader/reader.h"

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

enum class Sibling { ExecutableFolder, SystemFolder, Nowhere };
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
Bytes firmwareBlob;
UINT firmwareAnswered = 0; // what the provider last answered (for growing tables)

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

BOOL WINAPI FakeGetVersionEx(OSVERSIONINFOA *info) {
    return Fails("GetVersionExA") ? FALSE : GetVersionExA(info);
}

DWORD WINAPI FakeGetModuleFileName(HMODULE module, char *path, DWORD capacity) {
    if (Fails("GetModuleFileNameA")) {
        return 0;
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

// Loads the real TolvHwIo.dll of the build folder when `path` names the
// folder where the case puts it; elsewhere there is none.
HMODULE WINAPI FakeLoadLibraryEx(const char *path, HANDLE file, DWORD flags) {
    if (Fails("LoadLibraryExA")) {
        return nullptr;
    }
    std::string where = sibling == Sibling::ExecutableFolder ? BuildFolder()
                        : sibling == Sibling::SystemFolder   ? SystemFolderOfThisProcess()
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

BOOL WINAPI FakeGetUserObjectInformation(HANDLE object, int index, void *info, DWORD size,
                                         DWORD *needed) {
    if (Fails("GetUserObjectInformationA")) {
        return FALSE;
    }
    return GetUserObjectInformationA(object, index, info, size, needed);
}

int WINAPI FakeMessageBox(HWND owner, const char *text, const char *caption, UINT style) {
    if (Fails("MessageBoxA")) {
        return 0;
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

// The provider's answers, in the ways of the case: the size query fails;
// the table grows once between the size query and the copy, or at every
// call; the size query says more than the copy gives.
UINT WINAPI FakeGetSystemFirmwareTable(DWORD provider, DWORD id, void *buffer, DWORD size) {
    if (provider != kRawSmbiosProvider || id != 0) {
        return 0;
    }
    auto blobSize = static_cast<UINT>(firmwareBlob.size());
    if (buffer == nullptr) {
        firmwareAnswered = faults.call == "firmware table shrinks" ? blobSize + 64 : blobSize;
        return Fails("GetSystemFirmwareTable") ? 0 : firmwareAnswered;
    }
    bool grows = (faults.call == "firmware table grows once" && firmwareAnswered == blobSize) ||
                 faults.call == "firmware table keeps growing";
    if (grows) {
        firmwareAnswered += 16;
        return firmwareAnswered; // too small now: nothing copied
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
    moduleCalls.getVersionEx = FakeGetVersionEx;
    moduleCalls.getModuleFileName = FakeGetModuleFileName;
    moduleCalls.getSystemDirectory = FakeGetSystemDirectory;
    moduleCalls.loadLibraryEx = FakeLoadLibraryEx;
    moduleCalls.getProcAddress = FakeGetProcAddress;
    moduleCalls.freeLibrary = FakeFreeLibrary;
    moduleCalls.heapCreate = FakeHeapCreate;
    moduleCalls.heapAlloc = FakeRecordHeapAlloc;
    moduleCalls.heapDestroy = FakeHeapDestroy;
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

Bytes FirmwareBlob(const Bytes &table) {
    auto length = static_cast<uint32_t>(table.size());
    return Concat({{0, 2, 4, 0}, Dword(length), table});
}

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

// One attach and detach with `f` in force; the leak checks after detach.
Outcome AttachAndDetach(const Faults &f, Sibling where, Route route) {
    faults = f;
    seen = Seen{};
    sibling = where;
    callCounts.clear();
    firmwareAnswered = 0;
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
        {"GetUserObjectInformationA", kEveryCall, Sibling::Nowhere, kPhysical, false, kCantLoad,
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
    firmwareBlob = FirmwareBlob(ServedTable());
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

} // namespace
