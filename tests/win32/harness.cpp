#include "harness.h"

#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::size_t kWindowSize = 0x10000;
constexpr std::size_t kPage = 0x1000;
constexpr int kBoxTextId = 0xFFFF; // the static control holding a message box's text
constexpr int kBoxIconId = 0x440;  // the static control holding its icon
constexpr char kBoxClass[] = "#32770";

std::vector<std::string> caughtBoxes; // since the last BoxCatcher was made
HHOOK activeHook = nullptr;

const void *servedWindow = nullptr;
std::vector<std::string> hwioEvents;
std::vector<std::string> hwioPaths;

// Text beyond 511 characters is cut, and a failed call yields an empty string because the buffer
// starts zeroed.
std::string WindowText(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// A plain MB_OK box: no owner, an OK button and no other, no icon.
bool IsPlainOkBox(HWND box) {
    const int otherButtons[] = {IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO};
    for (int id : otherButtons) {
        if (GetDlgItem(box, id) != nullptr) {
            return false;
        }
    }
    // The icon control may exist without an image, so only one that returns an icon handle counts
    // as an icon.
    HWND icon = GetDlgItem(box, kBoxIconId);
    bool hasIcon = icon != nullptr && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
    return GetWindow(box, GW_OWNER) == nullptr && GetDlgItem(box, IDOK) != nullptr && !hasIcon;
}

// Runs when a window of the hooked thread is about to be activated. By then a message box has its
// caption and controls, so its text can be read before anyone could answer it.
LRESULT CALLBACK OnCbtEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        char className[32] = {};
        GetClassNameA(window, className, sizeof className);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        // Wine may show this hook the boxes of other programs on the desktop.
        if (std::strcmp(className, kBoxClass) == 0 && process == GetCurrentProcessId()) {
            std::string box = "[" + WindowText(window) + "] ";
            HWND text = GetDlgItem(window, kBoxTextId);
            box += text != nullptr ? WindowText(text) : "";
            if (!IsPlainOkBox(window)) {
                box += " (not a plain OK box)";
            }
            caughtBoxes.push_back(box);
            // Posted, not sent: the box handles the click in its own message loop after this hook
            // has returned and activation is complete.
            PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(activeHook, code, wParam, lParam);
}

// Call it straight after the failing function, since any API call in between may replace the error
// code it reports.
[[noreturn]] void Fail(const std::string &what) {
    throw std::runtime_error(what + " (error " + std::to_string(GetLastError()) + ")");
}

// The folder name must end in a separator, as file names are appended directly. Subfolders,
// including "." and "..", are left alone, and a file that cannot be deleted is passed over
// silently.
void EmptyFolder(const std::string &folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            DeleteFileA((folder + found.cFileName).c_str());
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

template <typename F> bool Find(HMODULE module, const char *name, F *out) {
    *out = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    return *out != nullptr;
}

// Fills `out` by looking up each export with `key(ordinal, name)`, in
// ordinal order.
template <typename Key> bool FindExports(HMODULE module, TolvDmiExports *out, Key key) {
    bool found = true;
    int ordinal = 0;
    auto next = [&](auto *slot) {
        ++ordinal;
        // Find stands before && so that it still runs after an earlier failure. Every slot is
        // therefore written, with null for a missing export.
        found = Find(module, key(ordinal, kExportNames[ordinal - 1]), slot) && found;
    };
    // This order is the ordinal order and must match kExportNames: the third call, for example,
    // fills GetBIOSVender from ordinal 3 or from kExportNames[2].
    next(&out->IsNOLTMB);
    next(&out->IsDMI20BIOS);
    next(&out->GetBIOSVender);
    next(&out->GetBIOSVersion);
    next(&out->GetBIOSDate);
    next(&out->GetMBManufacturer);
    next(&out->GetMBProduct);
    next(&out->GetMBVersion);
    next(&out->GetMBSerial);
    next(&out->GetCPUVendor);
    next(&out->GetCPUVersion);
    next(&out->GetCPUFamily);
    next(&out->GetCPUVoltage);
    next(&out->GetCPUID);
    next(&out->GetMBClock);
    next(&out->GetMBSocket);
    next(&out->GetCPUInfo);
    next(&out->IsNoteBook);
    return found;
}

std::string Quoted(const char *text) {
    return text != nullptr ? "'" + std::string(text) + "'" : "null";
}

// A text getter's result and text; the buffer is filled with a marker first
// so that a getter which writes nothing shows.
std::string AskText(int32_t(TOLVDMI_CALL *getter)(char *)) {
    char buffer[512];
    std::memset(buffer, '#', sizeof buffer);
    // Ends the string even if the getter writes no terminator; an untouched buffer shows as 511
    // '#' characters.
    buffer[sizeof buffer - 1] = '\0';
    int32_t result = getter(buffer);
    return std::to_string(result) + " " + Quoted(buffer);
}

std::string Describe(const DMI_CPUInfo *info) {
    if (info == nullptr) {
        return "null";
    }
    DMI_CPUInfo c = *info;
    return "type " + std::to_string(c.Type) + ", length " + std::to_string(c.Length) + ", handle " +
           Hex(c.Handle) + ", socket " + Quoted(c.SocketDesignation) + ", processor type " +
           std::to_string(c.ProcessorType) + ", family " + Hex(c.ProcessorFamily) + ", maker " +
           Quoted(c.ProcessorManufacturer) + ", id " + Hex(c.ProcessorIdHigh) + ":" +
           Hex(c.ProcessorIdLow) + ", version " + Quoted(c.ProcessorVersion) + ", voltage " +
           Hex(c.Voltage) + ", clocks " + std::to_string(c.ExternalClock) + "/" +
           std::to_string(c.MaxSpeed) + "/" + std::to_string(c.CurrentSpeed) + ", status " +
           Hex(c.Status) + ", upgrade " + std::to_string(c.ProcessorUpgrade);
}

} // namespace

extern "C" {

// Found by the stand-in TolvHwIo.dll in this program's export table.
__declspec(dllexport) const void *FakeHwIoWindow(void) {
    return servedWindow;
}

__declspec(dllexport) void FakeHwIoEvent(const char *event, const void *pointer) {
    std::string text = event;
    if (std::strcmp(event, "unmap") == 0) {
        // Null is tested first, so an unmap of null is logged as "unmap null" even when no window
        // is served. The comparison uses the window served at this moment, so changing it before
        // the DLL unloads turns " window" into " other".
        text += pointer == nullptr ? " null" : pointer == servedWindow ? " window" : " other";
    }
    hwioEvents.push_back(text);
}

__declspec(dllexport) void FakeHwIoLoadedFrom(const char *path) {
    hwioPaths.push_back(path);
}

} // extern "C"

// Installed before the tests start, on the thread that runs them, so that
// no box can ever wait for a user.
const bool boxHookInstalled = [] {
    // The hook covers this thread only; a box opened by another thread would be neither recorded
    // nor closed. caughtBoxes is defined above, so it is already constructed when the first box
    // can arrive.
    activeHook = SetWindowsHookExA(WH_CBT, OnCbtEvent, nullptr, GetCurrentThreadId());
    return activeHook != nullptr;
}();

BoxCatcher::BoxCatcher() {
    if (!boxHookInstalled) {
        Fail("SetWindowsHookEx");
    }
    // All catchers share one list, so making a second one also empties what the first reports.
    caughtBoxes.clear();
}

const std::vector<std::string> &BoxCatcher::boxes() const {
    return caughtBoxes;
}

std::string BuildFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length equal to the buffer size means the path was truncated.
    if (length == 0 || length >= MAX_PATH) {
        Fail("GetModuleFileName");
    }
    std::string folder(path, length);
    // Keeps the trailing separator, so callers can append a name directly.
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string MakeCaseFolder(const std::string &name, const std::vector<PlacedFile> &files) {
    std::string cases = BuildFolder() + "cases\\";
    std::string folder = cases + name + "\\";
    // Failure is not checked here because the folders usually exist from an earlier run; a folder
    // that is really missing makes the copy below fail.
    CreateDirectoryA(cases.c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    EmptyFolder(folder);
    for (const PlacedFile &f : files) {
        if (!CopyFileA((BuildFolder() + f.built).c_str(), (folder + f.name).c_str(), FALSE)) {
            Fail("copying " + f.built);
        }
    }
    return folder;
}

FixtureWindow::FixtureWindow() {
    // Reserves 0x12000 bytes but commits only the middle 0x10000, leaving an inaccessible page on
    // each side. A read or write just outside the window faults at once instead of hitting
    // unrelated memory.
    void *reservation = VirtualAlloc(nullptr, kWindowSize + 2 * kPage, MEM_RESERVE, PAGE_NOACCESS);
    if (reservation == nullptr) {
        Fail("VirtualAlloc");
    }
    reservation_ = static_cast<uint8_t *>(reservation);
    window_ = reservation_ + kPage;
    if (VirtualAlloc(window_, kWindowSize, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        Fail("VirtualAlloc");
    }
}

FixtureWindow::~FixtureWindow() {
    VirtualFree(reservation_, 0, MEM_RELEASE);
}

void FixtureWindow::Put(uint32_t offset, const Bytes &bytes) {
    // The offset is checked first so that the subtraction cannot wrap. At offset 0xFFF0, for
    // instance, 0x10 bytes still fit.
    if (offset > kWindowSize || bytes.size() > kWindowSize - offset) {
        throw std::out_of_range("fixture does not fit in the window");
    }
    std::memcpy(window_ + offset, bytes.data(), bytes.size());
}

void FixtureWindow::PutTable(const Bytes &table, uint8_t revision) {
    constexpr uint32_t kTableOffset = 0x1000;
    // Window offset 0 stands for physical address 0xF0000, so the entry point names 0xF1000 for
    // the table at offset 0x1000. The cast to 16 bits loses nothing unnoticed: a table over 0xF000
    // bytes makes the second Put throw.
    Put(0x100, EntryPoint(0xF0000 + kTableOffset, static_cast<uint16_t>(table.size()), revision));
    Put(kTableOffset, table);
}

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%Xh", static_cast<unsigned>(value));
    return text;
}

void ServeFakeWindow(const void *window) {
    // Only the pointer is kept, so the memory must outlive every use the DLL makes of it.
    servedWindow = window;
}

const std::vector<std::string> &FakeHwIoEvents() {
    return hwioEvents;
}

void ClearFakeHwIoEvents() {
    hwioEvents.clear();
}

const std::vector<std::string> &FakeHwIoPaths() {
    return hwioPaths;
}

using NtCreateSectionFn = NTSTATUS(NTAPI *)(HANDLE *, ACCESS_MASK, OBJECT_ATTRIBUTES *,
                                            LARGE_INTEGER *, ULONG, ULONG, HANDLE);

// Creates a named section through the native call, which accepts a full object path that
// CreateFileMapping would not. If the name is taken or the call is refused, nothing is thrown and
// memory_ is not set here.
StandInPhysicalMemory::StandInPhysicalMemory() {
    auto create = reinterpret_cast<NtCreateSectionFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtCreateSection")));
    wchar_t name[] = L"\\Device\\PhysicalMemory";
    // Lengths are in bytes and the first leaves out the terminator: 22 characters give 44 and 46.
    UNICODE_STRING unicodeName = {sizeof name - 2, sizeof name, name};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicodeName, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = kSize;
    if (create != nullptr && NT_SUCCESS(create(&section_, SECTION_ALL_ACCESS, &attributes, &size,
                                               PAGE_READWRITE, SEC_COMMIT, nullptr))) {
        memory_ = static_cast<uint8_t *>(MapViewOfFile(section_, FILE_MAP_WRITE, 0, 0, kSize));
    }
}

StandInPhysicalMemory::~StandInPhysicalMemory() {
    if (memory_ != nullptr) {
        UnmapViewOfFile(memory_);
    }
    if (section_ != nullptr) {
        CloseHandle(section_);
    }
}

// Needs a mapped memory_; the range check does not cover a failed constructor.
void StandInPhysicalMemory::Put(uint32_t address, const Bytes &bytes) {
    if (address > kSize || bytes.size() > kSize - address) {
        throw std::out_of_range("does not fit in the stand-in physical memory");
    }
    std::memcpy(memory_ + address, bytes.data(), bytes.size());
}

// Adds up this process's committed regions of one type, such as MEM_PRIVATE or MEM_MAPPED, so that
// totals taken before and after an action can be compared.
std::size_t CommittedBytes(DWORD type) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    std::size_t total = 0;
    auto *address = static_cast<uint8_t *>(system.lpMinimumApplicationAddress);
    MEMORY_BASIC_INFORMATION region;
    while (address < system.lpMaximumApplicationAddress &&
           VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == type) {
            total += region.RegionSize;
        }
        // Steps to the end of the reported region: base 0x10000 with size 0x3000 continues at
        // 0x13000.
        address = static_cast<uint8_t *>(region.BaseAddress) + region.RegionSize;
    }
    return total;
}

const char *const kExportNames[18] = {
    "DMI_IsNOLTMB",      "DMI_IsDMI20BIOS",       "DMI_GetBIOSVender", "DMI_GetBIOSVersion",
    "DMI_GetBIOSDate",   "DMI_GetMBManufacturer", "DMI_GetMBProduct",  "DMI_GetMBVersion",
    "DMI_GetMBSerial",   "DMI_GetCPUVendor",      "DMI_GetCPUVersion", "DMI_GetCPUFamily",
    "DMI_GetCPUVoltage", "DMI_GetCPUID",          "DMI_GetMBClock",    "DMI_GetMBSocket",
    "DMI_GetCPUInfo",    "DMI_IsNoteBook",
};

bool ExportsByName(HMODULE module, TolvDmiExports *out) {
    return FindExports(module, out, [](int, const char *name) { return name; });
}

bool ExportsByOrdinal(HMODULE module, TolvDmiExports *out) {
    return FindExports(module, out, [](int ordinal, const char *) {
        // GetProcAddress takes a pointer value that fits in the low 16 bits as an ordinal, not as
        // a string's address.
        return reinterpret_cast<const char *>(static_cast<uintptr_t>(ordinal));
    });
}

std::vector<std::string> AskAll(const TolvDmiExports &e) {
    std::vector<std::string> answers;
    auto add = [&answers](int ordinal, const std::string &answer) {
        answers.push_back(std::string(kExportNames[ordinal - 1]) + ": " + answer);
    };
    add(1, std::to_string(e.IsNOLTMB()));
    add(2, std::to_string(e.IsDMI20BIOS()));
    add(3, AskText(e.GetBIOSVender));
    add(4, AskText(e.GetBIOSVersion));
    add(5, AskText(e.GetBIOSDate));
    add(6, AskText(e.GetMBManufacturer));
    add(7, AskText(e.GetMBProduct));
    add(8, AskText(e.GetMBVersion));
    add(9, AskText(e.GetMBSerial));
    add(10, AskText(e.GetCPUVendor));
    add(11, Quoted(e.GetCPUVersion()));
    add(12, Hex(e.GetCPUFamily()));
    add(13, Hex(e.GetCPUVoltage()));
    uint32_t id[2] = {0xAAAAAAAA, 0xAAAAAAAA};
    // Called in its own statement so that id is filled before the line below reads it.
    int32_t idResult = e.GetCPUID(id);
    add(14, std::to_string(idResult) + " " + Hex(id[1]) + ":" + Hex(id[0]));
    add(15, std::to_string(e.GetMBClock()));
    add(16, AskText(e.GetMBSocket));
    add(17, Describe(e.GetCPUInfo()));
    add(18, std::to_string(e.IsNoteBook()));
    return answers;
}

LoadedModule::LoadedModule(const std::string &path)
    : path_(path), module_(LoadLibraryA(path.c_str())) {}

LoadedModule::~LoadedModule() {
    Release();
}

// Drops this object's reference and tells whether the module is really gone; false means something
// else still holds it. Clearing module_ lets the destructor call this again without freeing twice.
bool LoadedModule::Release() {
    if (module_ != nullptr) {
        FreeLibrary(module_);
        module_ = nullptr;
    }
    return !IsLoaded(path_);
}

bool IsLoaded(const std::string &path) {
    // GetModuleHandle adds no reference, so asking does not keep the module loaded.
    return GetModuleHandleA(path.c_str()) != nullptr;
}
