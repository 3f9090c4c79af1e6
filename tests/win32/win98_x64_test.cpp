// The 64-bit TOLVDMI.dll in a program that Wine makes see Windows 98 (its
// per-application Version setting, made by the prefix set-up). No 64-bit
// Windows is of the 95/98 family, so whatever the system reports, the module
// must take the NT way: TolvHwIo.dll beside it, never linear F0000h, which a
// 64-bit process has no BIOS area at.
#include <windows.h>

#include "check.h"

#include "fixture_tables.h"
#include "harness.h"

namespace {

using Strings = std::vector<std::string>;

bool ReportsWindows98() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    return version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

TEST(Win98, TheModuleReachesTheAreaThroughTolvHwIoAnyway) {
    ASSERT_TRUE(ReportsWindows98()) << "Wine's Version setting for this program is not in effect";
    struct Case {
        const char *name;
        bool hwio; // the stand-in TolvHwIo.dll beside TOLVDMI.dll
        bool loads;
        Strings boxes;
        Strings events; // what the stand-in saw from load to unload
    };
    const Case cases[] = {
        {"Win98x64Table", true, true, {}, {"attach", "map", "unmap window", "detach"}},
        // Without a stand-in beside the module, the real TolvHwIo.dll beside
        // this program is loaded (the executable's folder comes second): the
        // answers are then those of the system's own table.
        {"Win98x64RealLibraryBesideTheProgram", false, true, {}, {}},
    };
    FixtureWindow window;
    window.PutTable(MakerBoardTable());
    ServeFakeWindow(window.data());
    for (const Case &c : cases) {
        check::CaseLabel label(c.name);
        std::vector<PlacedFile> files = {{"TOLVDMI.dll", "TOLVDMI.dll"}};
        if (c.hwio) {
            files.push_back({"fake_hwio.dll", "TolvHwIo.dll"});
        }
        std::string folder = MakeCaseFolder(c.name, files);
        ClearFakeHwIoEvents();
        BoxCatcher catcher;

        LoadedModule module(folder + "TOLVDMI.dll");

        EXPECT_EQ(module.get() != nullptr, c.loads);
        EXPECT_EQ(catcher.boxes(), c.boxes);
        if (module.get() != nullptr && c.hwio) {
            TolvDmiExports exports;
            ASSERT_TRUE(ExportsByName(module.get(), &exports));
            EXPECT_EQ(AskAll(exports), MakerBoardAnswers());
        }
        EXPECT_TRUE(module.Release());
        EXPECT_EQ(FakeHwIoEvents(), c.events);
    }
    ServeFakeWindow(nullptr);
}

} // namespace
