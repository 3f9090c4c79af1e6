// What the Windows tests share: catching message boxes, folders laid out for
// one case, fixture windows, the stand-in hardware-access library's log, the
// process's private bytes, and the eighteen exports of a loaded TOLVDMI.dll.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/table_bytes.h"
#include "tolvdmi.h"

// Every message box shown on the thread that runs the tests is closed at
// once (a hook installed at start-up). A BoxCatcher keeps what each box
// shown since it was made said, as "[caption] text"; a box that is not a
// plain MB_OK box without owner and icon gets " (not a plain OK box)" added.
class BoxCatcher {
  public:
    BoxCatcher();
    const std::vector<std::string> &boxes() const;
};

// The folder of the running program, where the build puts every binary
// (with a trailing backslash).
std::string BuildFolder();

// A built file copied to the file name it is to have in a case's folder.
struct PlacedFile {
    std::string built; // name in the build folder
    std::string name;  // name in the case folder
};

// An empty folder of its own for the case `name`, holding copies of `files`;
// returns its path with a trailing backslash.
std::string MakeCaseFolder(const std::string &name, const std::vector<PlacedFile> &files);

// A 64 KiB window between two inaccessible pages, as TolvHwIo.dll hands one
// out: physical F0000h + k at data() + k.
class FixtureWindow {
  public:
    FixtureWindow();
    ~FixtureWindow();
    FixtureWindow(const FixtureWindow &) = delete;
    FixtureWindow &operator=(const FixtureWindow &) = delete;
    uint8_t *data() { return window_; }
    void Put(uint32_t offset, const Bytes &bytes);
    // The entry point at F0100h and the table at F1000h.
    void PutTable(const Bytes &table, uint8_t revision = 0x21);

  private:
    uint8_t *reservation_;
    uint8_t *window_;
};

// The stand-in TolvHwIo.dll asks this program for the window to hand out
// and reports every call: "attach", "map", "unmap window" (the window it was
// handed), "unmap null", "unmap other", "detach".
void ServeFakeWindow(const void *window);
const std::vector<std::string> &FakeHwIoEvents();
void ClearFakeHwIoEvents();

// The full path of every stand-in TolvHwIo.dll attached in this process, in
// order (each reports its own file at attach).
const std::vector<std::string> &FakeHwIoPaths();

// A section named \Device\PhysicalMemory, made by the program itself: a
// stand-in for physical memory (Wine has none), filled as a machine's would
// be. TolvHwIo.dll opens it like the real one while this object lives.
class StandInPhysicalMemory {
  public:
    static constexpr std::size_t kSize = 0x200000;
    StandInPhysicalMemory();
    ~StandInPhysicalMemory();
    StandInPhysicalMemory(const StandInPhysicalMemory &) = delete;
    StandInPhysicalMemory &operator=(const StandInPhysicalMemory &) = delete;
    bool ok() const { return memory_ != nullptr; }
    void Put(uint32_t address, const Bytes &bytes);

  private:
    HANDLE section_ = nullptr;
    uint8_t *memory_ = nullptr;
};

// "1A2Bh": a number as the tests show it.
std::string Hex(uint32_t value);

// Committed memory of the process of one type (MEM_PRIVATE: the private
// bytes; MEM_MAPPED: views of sections), summed over its address space with
// VirtualQuery (Wine leaves PrivateUsage of GetProcessMemoryInfo empty).
std::size_t CommittedBytes(DWORD type);

// How far committed memory of `type` moved, in bytes either way, over
// `cycles` calls of `cycle`, counted after one first call (for the
// first-time allocations of the loader and the run-time). -1 when a call of
// `cycle` returned false.
template <typename Cycle> long long MemoryMovedOver(int cycles, DWORD type, Cycle cycle) {
    if (!cycle()) {
        return -1;
    }
    long long before = static_cast<long long>(CommittedBytes(type));
    for (int i = 0; i < cycles; ++i) {
        if (!cycle()) {
            return -1;
        }
    }
    long long moved = static_cast<long long>(CommittedBytes(type)) - before;
    return moved < 0 ? -moved : moved;
}

// The eighteen exports of a loaded TOLVDMI.dll.
struct TolvDmiExports {
    decltype(&DMI_IsNOLTMB) IsNOLTMB;
    decltype(&DMI_IsDMI20BIOS) IsDMI20BIOS;
    decltype(&DMI_GetBIOSVender) GetBIOSVender;
    decltype(&DMI_GetBIOSVersion) GetBIOSVersion;
    decltype(&DMI_GetBIOSDate) GetBIOSDate;
    decltype(&DMI_GetMBManufacturer) GetMBManufacturer;
    decltype(&DMI_GetMBProduct) GetMBProduct;
    decltype(&DMI_GetMBVersion) GetMBVersion;
    decltype(&DMI_GetMBSerial) GetMBSerial;
    decltype(&DMI_GetCPUVendor) GetCPUVendor;
    decltype(&DMI_GetCPUVersion) GetCPUVersion;
    decltype(&DMI_GetCPUFamily) GetCPUFamily;
    decltype(&DMI_GetCPUVoltage) GetCPUVoltage;
    decltype(&DMI_GetCPUID) GetCPUID;
    decltype(&DMI_GetMBClock) GetMBClock;
    decltype(&DMI_GetMBSocket) GetMBSocket;
    decltype(&DMI_GetCPUInfo) GetCPUInfo;
    decltype(&DMI_IsNoteBook) IsNoteBook;
};

// The export names, in ordinal order (ordinal = index + 1).
extern const char *const kExportNames[18];

// The exports looked up by name, or by ordinal; false when one is missing.
bool ExportsByName(HMODULE module, TolvDmiExports *out);
bool ExportsByOrdinal(HMODULE module, TolvDmiExports *out);

// Every export's answer, as "name: answer" in ordinal order, DMI_IsNOLTMB
// first so that the getters answer.
std::vector<std::string> AskAll(const TolvDmiExports &exports);

// A loaded TOLVDMI.dll, released at the end of the scope.
class LoadedModule {
  public:
    explicit LoadedModule(const std::string &path);
    ~LoadedModule();
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;
    HMODULE get() const { return module_; }
    // FreeLibrary now; true when the module is then gone from the process.
    bool Release();

  private:
    std::string path_;
    HMODULE module_;
};

// True when a module of that full path is loaded in the process.
bool IsLoaded(const std::string &path);
