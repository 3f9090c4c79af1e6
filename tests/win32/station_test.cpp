// TOLVDMI.dll in a process whose window station is not visible, as a service
// or a scheduled task runs: a message box there never returns (nobody can
// close it), so the module must send its message to the debugger instead and
// end the attach as it would with the box. This program moves itself to a
// new window station first (Wine reports it without WSF_VISIBLE) and catches
// what reaches the debugger with a vectored exception handler, which sees
// the exception OutputDebugStringA raises.
#include <windows.h>

#include "check.h"

#include "harness.h"

namespace {

using Strings = std::vector<std::string>;

constexpr DWORD kLoadTimeoutMs = 20000;

Strings debugTexts;

LONG CALLBACK OnException(EXCEPTION_POINTERS *info) {
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2) {
        debugTexts.push_back(reinterpret_cast<const char *>(record->ExceptionInformation[1]));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

struct Load {
    std::string path;
    HMODULE module;
};

DWORD WINAPI LoadOnThread(LPVOID parameter) {
    auto *load = static_cast<Load *>(parameter);
    load->module = LoadLibraryA(load->path.c_str());
    return 0;
}

// Loads the module on a thread of its own, so that a box waiting for ever
// shows as a timeout. Then nothing can be cleaned up (the waiting thread
// holds the loader lock): the program ends at once, failed.
HMODULE LoadWithin(const std::string &path, DWORD timeoutMs) {
    Load load = {path, nullptr};
    HANDLE thread = CreateThread(nullptr, 0, LoadOnThread, &load, 0, nullptr);
    if (thread == nullptr) {
        ADD_FAILURE() << "CreateThread failed";
        return nullptr;
    }
    if (WaitForSingleObject(thread, timeoutMs) != WAIT_OBJECT_0) {
        // Written straight to the handle: the run-time's output may wait on
        // the loader too.
        std::string report = "  FAILED: loading " + path + " did not return: a box is waiting\r\n";
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), report.data(), static_cast<DWORD>(report.size()),
                  &written, nullptr);
        TerminateProcess(GetCurrentProcess(), 1);
    }
    CloseHandle(thread);
    return load.module;
}

bool MoveToAnInvisibleWindowStation() {
    HWINSTA station = CreateWindowStationA(nullptr, 0, WINSTA_ALL_ACCESS, nullptr);
    if (station == nullptr || !SetProcessWindowStation(station)) {
        return false;
    }
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    return GetUserObjectInformationA(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags,
                                     &needed) &&
           (flags.dwFlags & WSF_VISIBLE) == 0;
}

struct StationCase {
    const char *name;
    const char *hwio; // the stand-in beside TOLVDMI.dll
    bool loads;
    const char *text;
};

const StationCase kCases[] = {
    {"NoEntryPoint", "fake_hwio.dll", true, "Can't find DMI Entry Point"},
    {"UnMapMemoryMissing", "fake_hwio_map_only.dll", false, "TolvHwIo.dll is incorrect"},
};

TEST(NoVisibleStation, TheLoadReturnsAsWithABoxAndTheTextGoesToTheDebugger) {
    ASSERT_TRUE(AddVectoredExceptionHandler(1, OnException) != nullptr);
    ASSERT_TRUE(MoveToAnInvisibleWindowStation()) << "no invisible window station";
    FixtureWindow empty; // no entry point in it
    ServeFakeWindow(empty.data());
    for (const StationCase &c : kCases) {
        check::CaseLabel label(c.name);
        std::string folder =
            MakeCaseFolder(std::string("Station") + c.name,
                           {{"TOLVDMI.dll", "TOLVDMI.dll"}, {c.hwio, "TolvHwIo.dll"}});
        debugTexts.clear();
        BoxCatcher catcher;

        HMODULE module = LoadWithin(folder + "TOLVDMI.dll", kLoadTimeoutMs);

        EXPECT_EQ(module != nullptr, c.loads);
        EXPECT_EQ(debugTexts, Strings{c.text});
        EXPECT_EQ(catcher.boxes(), Strings{});
        if (module != nullptr) {
            FreeLibrary(module);
        }
        EXPECT_FALSE(IsLoaded(folder + "TOLVDMI.dll"));
        EXPECT_FALSE(IsLoaded(folder + "TolvHwIo.dll"));
    }
    ServeFakeWindow(nullptr);
}

} // namespace
