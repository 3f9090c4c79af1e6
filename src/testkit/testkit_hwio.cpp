// The test kit's TolvHwIo.dll: a test double of the hardware-access library
// that serves a saved window instead of the machine's BIOS area, so that the
// released TOLVDMI.dll answers whatever machine an application's tests need.
// It has the real library's name, exports, call forms and results:
// NT_MapMemory returns a read-only 64 KiB view in which physical F0000h + k
// lies at base + k, or null; NT_UnMapMemory releases such a view and ignores
// any other pointer.
//
// The file is the one TOLVDMI_TESTKIT_WINDOW names, with or without quotes
// around it (window_file.h says what it may hold). Each NT_MapMemory reads it
// afresh and writes one line to the debugger output (OutputDebugStringA)
// saying what it served, or why there is nothing to serve: the variable
// unset, the file missing or unreadable, or its bytes neither kind of file.
// Then NT_MapMemory returns null and TOLVDMI.dll loads as on a machine
// without a DMI table.
#include <windows.h>

#include "hwio/handed_out.h"
#include "hwio/hwio.h"
#include "testkit/window_file.h"

namespace {

constexpr DWORD kMaxVariableLength = 32767; // the most an environment variable holds

// The double's windows are of one kind: memory of its own.
constexpr uint8_t kOwnWindow = 0;

void FreeWindow(void *window) {
    VirtualFree(window, 0, MEM_RELEASE);
}

void ReleaseWindow(void *window, uint8_t) {
    FreeWindow(window);
}

void AppendError(DebugLine *line, const char *what) {
    LineAppend(line, what);
    LineAppend(line, " (Windows error ");
    LineAppendNumber(line, GetLastError());
    LineAppend(line, "); no window");
}

// Reads `size` bytes of the file into `bytes`; false when the file gives
// fewer (it shrank, or reading failed).
bool ReadAll(HANDLE file, uint8_t *bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        DWORD got = 0;
        if (!ReadFile(file, bytes + done, static_cast<DWORD>(size - done), &got, nullptr) ||
            got == 0) {
            return false;
        }
        done += got;
    }
    return true;
}

// The file's bytes in a heap block of their own (one byte for an empty
// file), or null with the reason on the line.
uint8_t *ReadWindowFile(const wchar_t *name, std::size_t *size, DebugLine *line) {
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        AppendError(line, "cannot be opened");
        return nullptr;
    }
    uint8_t *bytes = nullptr;
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file, &length)) {
        AppendError(line, "cannot be read");
    } else if (static_cast<uint64_t>(length.QuadPart) > kLargestSavedWindow) {
        WindowFileResult tooLarge = {WindowFileOutcome::TooLarge, {0, 0, false, false}};
        AppendWindowFileOutcome(line, tooLarge, static_cast<std::size_t>(length.QuadPart));
    } else {
        *size = static_cast<std::size_t>(length.QuadPart);
        bytes = static_cast<uint8_t *>(HeapAlloc(GetProcessHeap(), 0, *size + 1));
        if (bytes == nullptr) {
            AppendError(line, "cannot be held in memory");
        } else if (!ReadAll(file, bytes, *size)) {
            AppendError(line, "cannot be read");
            HeapFree(GetProcessHeap(), 0, bytes);
            bytes = nullptr;
        }
    }
    CloseHandle(file);
    return bytes;
}

// The window the file gives, read-only, or null with the reason on the line.
void *WindowOfFile(const wchar_t *name, DebugLine *line) {
    std::size_t size = 0;
    uint8_t *bytes = ReadWindowFile(name, &size, line);
    if (bytes == nullptr) {
        return nullptr;
    }
    auto *window = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, kBiosWindowSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (window == nullptr) {
        AppendError(line, "was read, but no memory for the window could be had");
        HeapFree(GetProcessHeap(), 0, bytes);
        return nullptr;
    }
    WindowFileResult result = WindowFromFile(bytes, size, window);
    HeapFree(GetProcessHeap(), 0, bytes);
    if (!Serves(result)) {
        AppendWindowFileOutcome(line, result, size);
        FreeWindow(window);
        return nullptr;
    }
    DWORD previous;
    if (!VirtualProtect(window, kBiosWindowSize, PAGE_READONLY, &previous)) {
        AppendError(line, "was read, but its window could not be made read-only");
        FreeWindow(window);
        return nullptr;
    }
    if (!RememberHandedOut(window, kOwnWindow)) {
        LineAppend(line, "not served: ");
        LineAppendNumber(line, kMaxHandedOut);
        LineAppend(line, " windows are out already; no window");
        FreeWindow(window);
        return nullptr;
    }
    LineAppend(line, "serving ");
    AppendWindowFileOutcome(line, result, size);
    return window;
}

// The file name in the variable's value of `length` characters: the value
// itself, or what lies inside one pair of double quotes around it, as a batch
// file's `set TOLVDMI_TESTKIT_WINDOW="C:\My Kit\x.bin"` leaves it (no Windows
// file name holds a quote). Sets `length` to the name's.
wchar_t *Unquoted(wchar_t *value, DWORD *length) {
    if (*length >= 2 && value[0] == L'"' && value[*length - 1] == L'"') {
        *length -= 2;
        value[*length + 1] = L'\0';
        return value + 1;
    }
    return value;
}

// The window the variable's file gives, or null; the line says which.
void *ServeWindow(DebugLine *line) {
    auto *name = static_cast<wchar_t *>(
        HeapAlloc(GetProcessHeap(), 0, (kMaxVariableLength + 1) * sizeof(wchar_t)));
    if (name == nullptr) {
        LineAppend(line, "no memory to read TOLVDMI_TESTKIT_WINDOW; no window");
        return nullptr;
    }
    void *window = nullptr;
    DWORD length = GetEnvironmentVariableW(L"TOLVDMI_TESTKIT_WINDOW", name, kMaxVariableLength + 1);
    const wchar_t *file = length <= kMaxVariableLength ? Unquoted(name, &length) : name;
    if (length == 0) {
        LineAppend(line, kWindowVariable);
        LineAppend(line, " is not set (or empty), so there is no window: TOLVDMI.dll loads as "
                         "on a machine without a DMI table");
    } else if (length > kMaxVariableLength) {
        LineAppend(line, kWindowVariable);
        LineAppend(line, " is too long to be a file name; no window");
    } else {
        char shown[sizeof line->text];
        if (WideCharToMultiByte(CP_ACP, 0, file, -1, shown, sizeof shown, nullptr, nullptr) == 0) {
            LineAppend(line, "the file"); // a name too long to show
        } else {
            LineAppend(line, shown);
        }
        LineAppend(line, " (");
        LineAppend(line, kWindowVariable);
        LineAppend(line, "): ");
        window = WindowOfFile(file, line); // says on the line what it served, or why not
    }
    HeapFree(GetProcessHeap(), 0, name);
    return window;
}

} // namespace

extern "C" void *__stdcall NT_MapMemory(void) {
    DebugLine line;
    LineStart(&line);
    LineAppend(&line, kDebugLinePrefix);
    void *window = ServeWindow(&line);
    OutputDebugStringA(line.text);
    return window;
}

extern "C" void __stdcall NT_UnMapMemory(void *base) {
    uint8_t kind;
    if (ForgetHandedOut(base, &kind)) {
        FreeWindow(base);
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        OpenHandedOut();
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded while windows are out: they go with the library. At
        // process exit nothing is released; the memory goes anyway.
        CloseHandedOut(ReleaseWindow);
    }
    return TRUE;
}
