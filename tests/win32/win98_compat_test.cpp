// TOLVDMI.dll in a program that is told it runs on Windows 98 but has no
// BIOS area at linear F0000h, as a program run in a "Windows 95/98"
// compatibility mode on Windows XP to 11: Wine makes this program see
// Windows 98 (its per-application Version setting, made by the prefix
// set-up) and reports F0000h committed without access. The module must not
// read there; it takes the NT path through TolvHwIo.dll.
#include <windows.h>

#include "check.h"

#include "fixture_tables.h"
#include "harness.h"

namespace {

using Strings = std::vector<std::string>;

constexpr uintptr_t kBiosArea = 0xF0000;

TEST(Win98Compat, TheSystemSaysWindows98AndF0000hIsNotReadable) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    EXPECT_EQ(version.dwPlatformId, DWORD{VER_PLATFORM_WIN32_WINDOWS})
        << "Wine's Version setting for this program is not in effect";
    MEMORY_BASIC_INFORMATION region = {};
    ASSERT_EQ(VirtualQuery(reinterpret_cast<void *>(kBiosArea), &region, sizeof region),
              sizeof region);
    EXPECT_TRUE(region.State != MEM_COMMIT || (region.Protect & PAGE_NOACCESS) != 0)
        << "F0000h is readable here, state " << Hex(region.State) << ", protection "
        << Hex(region.Protect);
}

TEST(Win98Compat, TakesTheNTPathAndAnswersFromTolvHwIo) {
    std::string folder = MakeCaseFolder(
        "Win98Compat", {{"TOLVDMI.dll", "TOLVDMI.dll"}, {"fake_hwio.dll", "TolvHwIo.dll"}});
    FixtureWindow window;
    window.PutTable(MakerBoardTable());
    ServeFakeWindow(window.data());
    ClearFakeHwIoEvents();
    BoxCatcher catcher;

    LoadedModule module(folder + "TOLVDMI.dll");

    ASSERT_NE(module.get(), HMODULE{});
    EXPECT_EQ(catcher.boxes(), Strings{});
    EXPECT_EQ(FakeHwIoEvents(), (Strings{"attach", "map"}));
    TolvDmiExports exports;
    ASSERT_TRUE(ExportsByName(module.get(), &exports));
    EXPECT_EQ(AskAll(exports), MakerBoardAnswers());
    ClearFakeHwIoEvents();
    EXPECT_TRUE(module.Release());
    EXPECT_EQ(FakeHwIoEvents(), (Strings{"unmap window", "detach"}));
    ServeFakeWindow(nullptr);
}

} // namespace
