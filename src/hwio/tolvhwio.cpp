// TolvHwIo.dll: the window on the BIOS area that TOLVDMI.dll reads on
// NT-family Windows, where a process cannot see physical memory.
//
// NT_MapMemory tries, in order:
//  1. the \Device\PhysicalMemory section (NT 4.0 to XP, administrators): a
//     read-only view of physical F0000h to FFFFFh, handed out as it is when
//     its first "_DMI_" entry point names a table inside it;
//  2. when the table lies elsewhere in physical memory (usual since about
//     2005): the table that the first "_SM_"/"_DMI_" entry point of the area
//     names, or else its first "_SM3_" one, read through the same section
//     (at most its stated length) and laid out in a window of our own by the
//     window builder; DecideBiosArea makes this choice, as for Linux's
//     /dev/mem;
//  3. otherwise the firmware-table provider (GetSystemFirmwareTable 'RSMB',
//     Vista and later, also for 32-bit processes on 64-bit Windows), laid
//     out the same way;
//  4. otherwise null.
// Windows of our own are 64 KiB of read-only memory. Every window handed out
// is recorded (handed_out.h), so NT_UnMapMemory releases only what
// NT_MapMemory made. Every system call goes through hwIoCalls (hwio_calls.h).
#include <windows.h>
#include <winternl.h>

#include "hwio/handed_out.h"
#include "hwio/hwio.h"
#include "hwio/hwio_calls.h"
#include "reader/window_builder.h"

namespace {

constexpr uint64_t kSectionGranularity = 0x10000; // views start on 64 KiB
constexpr DWORD kViewUnmap = 2;                   // SECTION_INHERIT: not inherited
constexpr DWORD kRawSmbiosProvider = 'R' << 24 | 'S' << 16 | 'M' << 8 | 'B';
// Calls of the firmware-table provider for one table: the table may grow
// between the size query and the copy, and is then asked for again.
constexpr int kFirmwareTableAttempts = 3;

// How a window handed out was made, and so is released.
enum class WindowKind : uint8_t { SectionView, BuiltWindow };

using NtOpenSectionFn = NTSTATUS(NTAPI *)(HANDLE *, ACCESS_MASK, OBJECT_ATTRIBUTES *);
using NtMapViewOfSectionFn = NTSTATUS(NTAPI *)(HANDLE, HANDLE, void **, ULONG_PTR, SIZE_T,
                                               LARGE_INTEGER *, SIZE_T *, DWORD, ULONG, ULONG);
using GetSystemFirmwareTableFn = UINT(WINAPI *)(DWORD, DWORD, void *, DWORD);

template <typename Fn> Fn Lookup(const char *module, const char *name) {
    HMODULE loaded = GetModuleHandleA(module);
    FARPROC found = loaded != nullptr ? GetProcAddress(loaded, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(found));
}

constexpr NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002);

NTSTATUS NTAPI OpenSection(HANDLE *section, ACCESS_MASK access, OBJECT_ATTRIBUTES *attributes) {
    auto open = Lookup<NtOpenSectionFn>("ntdll.dll", "NtOpenSection");
    return open != nullptr ? open(section, access, attributes) : kNotImplemented;
}

NTSTATUS NTAPI MapViewOfSection(HANDLE section, HANDLE process, void **base, ULONG_PTR zeroBits,
                                SIZE_T commitSize, LARGE_INTEGER *offset, SIZE_T *viewSize,
                                DWORD inherit, ULONG allocationType, ULONG protect) {
    auto map = Lookup<NtMapViewOfSectionFn>("ntdll.dll", "NtMapViewOfSection");
    return map != nullptr ? map(section, process, base, zeroBits, commitSize, offset, viewSize,
                                inherit, allocationType, protect)
                          : kNotImplemented;
}

UINT WINAPI FirmwareTable(DWORD provider, DWORD id, void *buffer, DWORD size) {
    auto get = Lookup<GetSystemFirmwareTableFn>("kernel32.dll", "GetSystemFirmwareTable");
    return get != nullptr ? get(provider, id, buffer, size) : 0;
}

} // namespace

HwIoCalls hwIoCalls = {
    OpenSection,  MapViewOfSection, UnmapViewOfFile, CloseHandle, FirmwareTable,
    VirtualAlloc, VirtualFree,      VirtualProtect,  HeapAlloc,   HeapFree,
};

namespace {

// --- Windows of our own ---

uint8_t *NewWindow() {
    return static_cast<uint8_t *>(
        hwIoCalls.virtualAlloc(nullptr, kBiosWindowSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void FreeWindow(void *window) {
    hwIoCalls.virtualFree(window, 0, MEM_RELEASE);
}

// Makes a filled window read-only; frees it and returns null if that fails.
void *SealWindow(uint8_t *window) {
    DWORD previous;
    if (!hwIoCalls.virtualProtect(window, kBiosWindowSize, PAGE_READONLY, &previous)) {
        FreeWindow(window);
        return nullptr;
    }
    return window;
}

// A window holding `table` (size bytes) of SMBIOS version major.minor.
void *WindowFromTable(const uint8_t *table, std::size_t size, uint8_t major, uint8_t minor) {
    uint8_t *window = NewWindow();
    if (window == nullptr) {
        return nullptr;
    }
    if (!BuildBiosWindow(table, size, major, minor, window, nullptr)) {
        FreeWindow(window);
        return nullptr;
    }
    return SealWindow(window);
}

// --- 1 and 2: \Device\PhysicalMemory ---

struct PhysicalMemory {
    HANDLE section;
};

bool OpenPhysicalMemory(PhysicalMemory *memory) {
    wchar_t name[] = L"\\Device\\PhysicalMemory";
    UNICODE_STRING unicodeName;
    unicodeName.Buffer = name;
    unicodeName.Length = sizeof name - sizeof name[0];
    unicodeName.MaximumLength = sizeof name;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicodeName, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    return NT_SUCCESS(hwIoCalls.ntOpenSection(&memory->section, SECTION_MAP_READ, &attributes));
}

// A read-only view of `size` bytes of physical memory from `address`, or
// null. The view starts at the 64 KiB boundary at or below the address;
// *viewBase gets its base, for UnmapViewOfFile.
const uint8_t *MapPhysical(const PhysicalMemory &memory, uint64_t address, std::size_t size,
                           void **viewBase) {
    uint64_t start = address & ~(kSectionGranularity - 1);
    std::size_t lead = static_cast<std::size_t>(address - start);
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(start);
    SIZE_T viewSize = lead + size;
    void *base = nullptr;
    NTSTATUS status =
        hwIoCalls.ntMapViewOfSection(memory.section, GetCurrentProcess(), &base, 0, 0, &offset,
                                     &viewSize, kViewUnmap, 0, PAGE_READONLY);
    if (!NT_SUCCESS(status) || viewSize < lead + size) {
        if (NT_SUCCESS(status)) {
            hwIoCalls.unmapViewOfFile(base);
        }
        return nullptr;
    }
    *viewBase = base;
    return static_cast<const uint8_t *>(base) + lead;
}

// 2: the table that an entry point of the BIOS area names, read from
// physical memory into a window of our own. A 3.x maximum size beyond
// kLargestTableRead reads no more than that.
void *WindowFromPhysicalTable(const PhysicalMemory &memory, const SmbiosEntryPointInfo &entry) {
    std::size_t wanted = TableBytesToRead(entry);
    if (wanted == 0) {
        return WindowFromTable(nullptr, 0, entry.major, entry.minor); // a view of 0 bytes maps all
    }
    void *view = nullptr;
    const uint8_t *table = MapPhysical(memory, entry.tableAddress, wanted, &view);
    if (table == nullptr) {
        return nullptr;
    }
    void *window = WindowFromTable(table, wanted, entry.major, entry.minor);
    hwIoCalls.unmapViewOfFile(view);
    return window;
}

void *WindowFromPhysicalMemory(WindowKind *kind) {
    PhysicalMemory memory;
    if (!OpenPhysicalMemory(&memory)) {
        return nullptr;
    }
    void *window = nullptr;
    void *view = nullptr;
    const uint8_t *area = MapPhysical(memory, kBiosWindowPhysical, kBiosWindowSize, &view);
    AreaDecision decision = DecideBiosArea(area);
    if (decision.use == AreaUse::AsItIs) {
        window = view; // F0000h is on a view boundary: the area starts the view
        view = nullptr;
        *kind = WindowKind::SectionView;
    } else if (decision.use == AreaUse::TableAt) {
        window = WindowFromPhysicalTable(memory, decision.entry);
        *kind = WindowKind::BuiltWindow;
    }
    if (view != nullptr) {
        hwIoCalls.unmapViewOfFile(view);
    }
    hwIoCalls.closeHandle(memory.section);
    return window;
}

// --- 3: the firmware-table provider ---

// A window built from the provider's copy of `size` bytes.
void *WindowFromProviderCopy(const void *copy, UINT size) {
    uint8_t *built = NewWindow();
    if (built == nullptr) {
        return nullptr;
    }
    if (!BuildWindowFromFirmwareTable(static_cast<const uint8_t *>(copy), size, built, nullptr)) {
        FreeWindow(built);
        return nullptr;
    }
    return SealWindow(built);
}

// The provider answers a call with a buffer too small with the size it needs
// and copies nothing; a table that grew since the size query is asked for
// again with its new size. A copy shorter than the size query said is used
// as it is.
void *WindowFromFirmwareTable() {
    UINT size = hwIoCalls.getSystemFirmwareTable(kRawSmbiosProvider, 0, nullptr, 0);
    for (int attempt = 0; size != 0 && attempt < kFirmwareTableAttempts; ++attempt) {
        void *buffer = hwIoCalls.heapAlloc(GetProcessHeap(), 0, size);
        if (buffer == nullptr) {
            return nullptr;
        }
        UINT got = hwIoCalls.getSystemFirmwareTable(kRawSmbiosProvider, 0, buffer, size);
        void *window = got != 0 && got <= size ? WindowFromProviderCopy(buffer, got) : nullptr;
        hwIoCalls.heapFree(GetProcessHeap(), 0, buffer);
        if (got <= size) {
            return window;
        }
        size = got;
    }
    return nullptr;
}

// --- Release ---

void Release(void *base, uint8_t kind) {
    if (static_cast<WindowKind>(kind) == WindowKind::SectionView) {
        hwIoCalls.unmapViewOfFile(base);
    } else {
        FreeWindow(base);
    }
}

} // namespace

extern "C" void *__stdcall NT_MapMemory(void) {
    WindowKind kind = WindowKind::BuiltWindow;
    void *window = WindowFromPhysicalMemory(&kind);
    if (window == nullptr) {
        window = WindowFromFirmwareTable();
        kind = WindowKind::BuiltWindow;
    }
    if (window == nullptr) {
        return nullptr;
    }
    if (!RememberHandedOut(window, static_cast<uint8_t>(kind))) {
        Release(window, static_cast<uint8_t>(kind)); // too many windows out at once
        return nullptr;
    }
    return window;
}

extern "C" void __stdcall NT_UnMapMemory(void *base) {
    uint8_t kind;
    if (ForgetHandedOut(base, &kind)) {
        Release(base, kind);
    }
}

void AttachHwIo() {
    OpenHandedOut();
}

// Unloaded while windows are still out: they go with the library.
void DetachHwIo() {
    CloseHandedOut(Release);
}
