// TOLVDMI.dll on Windows 98: Wine makes this program see Windows 98 (its
// per-application Version setting, made by the prefix set-up), and the
// program puts a BIOS area at linear F0000h as that system shows it. The
// module must read it there and leave TolvHwIo.dll alone, even one beside it.
#include <windows.h>

#include "check.h"

#include <cstring>

#include "fixture_tables.h"
#include "harness.h"

namespace {

constexpr uintptr_t kBiosArea = 0xF0000;
constexpr std::size_t kAreaSize = 0x10000;

using Strings = std::vector<std::string>;

// The BIOS area at linear F0000h, made writable for the test.
uint8_t *BiosArea() {
    static uint8_t *area = [] {
        auto *at = reinterpret_cast<void *>(kBiosArea);
        // Wine keeps the first megabyte reserved for a Windows 98 program;
        // elsewhere it has to be reserved as well.
        void *got = VirtualAlloc(at, kAreaSize, MEM_COMMIT, PAGE_READWRITE);
        if (got == nullptr) {
            got = VirtualAlloc(at, kAreaSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        }
        return static_cast<uint8_t *>(got);
    }();
    return area;
}

bool ReportsWindows98() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    return version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// TOLVDMI.dll with the stand-in TolvHwIo.dll beside it.
std::string CaseFolder(const char *name) {
    ClearFakeHwIoEvents();
    return MakeCaseFolder(name,
                          {{"TOLVDMI.dll", "TOLVDMI.dll"}, {"fake_hwio.dll", "TolvHwIo.dll"}});
}

TEST(Win98, IsWhatThisProgramSees) {
    EXPECT_TRUE(ReportsWindows98()) << "Wine's Version setting for this program is not in effect";
    EXPECT_EQ(BiosArea(), reinterpret_cast<uint8_t *>(kBiosArea))
        << "cannot commit memory at F0000h, error " << GetLastError();
}

TEST(Win98, ReadsTheBiosAreaAtF0000hWithoutTolvHwIo) {
    ASSERT_TRUE(ReportsWindows98() && BiosArea() != nullptr);
    std::string folder = CaseFolder("Win98Table");
    FixtureWindow window;
    window.PutTable(MakerBoardTable());
    std::memcpy(BiosArea(), window.data(), kAreaSize);
    BoxCatcher catcher;

    LoadedModule module(folder + "TOLVDMI.dll");

    ASSERT_NE(module.get(), HMODULE{});
    EXPECT_EQ(catcher.boxes(), Strings{});
    EXPECT_FALSE(IsLoaded(folder + "TolvHwIo.dll"));
    TolvDmiExports exports;
    ASSERT_TRUE(ExportsByName(module.get(), &exports));
    EXPECT_EQ(AskAll(exports), MakerBoardAnswers());
    EXPECT_TRUE(module.Release());
    EXPECT_EQ(FakeHwIoEvents(), Strings{}) << "TolvHwIo.dll was loaded or called";
}

TEST(Win98, ShowsTheMessageWhenTheAreaHoldsNoEntryPoint) {
    ASSERT_TRUE(ReportsWindows98() && BiosArea() != nullptr);
    std::string folder = CaseFolder("Win98NoAnchor");
    std::memset(BiosArea(), 0, kAreaSize);
    BoxCatcher catcher;

    LoadedModule module(folder + "TOLVDMI.dll");

    EXPECT_NE(module.get(), HMODULE{});
    EXPECT_EQ(catcher.boxes(), Strings{"[TolvDmi] Can't find DMI Entry Point"});
    EXPECT_TRUE(module.Release());
    EXPECT_EQ(FakeHwIoEvents(), Strings{});
}

} // namespace
