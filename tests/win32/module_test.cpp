// TOLVDMI.dll in a real Windows loader (Wine, reporting an NT-family Windows):
// attach and detach with a stand-in TolvHwIo.dll, the answers of the exports,
// its version resource, and repeated loading.
#include <windows.h>

#include "check.h"

#include "fixture_tables.h"
#include "harness.h"

namespace {

const char kModule[] = "TOLVDMI.dll";
const char kHwIo[] = "TolvHwIo.dll";

enum class Window { Table, NoAnchor, Null };

// The folder of one case: TOLVDMI.dll, and beside it the stand-in built as
// `hwio` (none when empty) under the name TolvHwIo.dll.
std::string CaseFolder(const std::string &name, const std::string &hwio) {
    std::vector<PlacedFile> files = {{kModule, kModule}};
    if (!hwio.empty()) {
        files.push_back({hwio, kHwIo});
    }
    return MakeCaseFolder(name, files);
}

// Serves `kind` of window to the stand-in for the life of the object.
struct ServedWindow {
    FixtureWindow window;
    ServedWindow(Window kind, const Bytes &table) {
        if (kind == Window::Table) {
            window.PutTable(table);
        }
        ServeFakeWindow(kind == Window::Null ? nullptr : window.data());
        ClearFakeHwIoEvents();
    }
    ~ServedWindow() { ServeFakeWindow(nullptr); }
};

std::vector<std::string> Answers(HMODULE module) {
    TolvDmiExports exports;
    if (!ExportsByName(module, &exports)) {
        ADD_FAILURE() << "an export is missing";
        return {};
    }
    return AskAll(exports);
}

using Strings = std::vector<std::string>;

struct AttachCase {
    const char *name;
    const char *hwio; // the stand-in placed beside TOLVDMI.dll, "" for none
    Window window;
    bool loads;
    Strings boxes;
    Strings eventsAtAttach; // what the stand-in saw while TOLVDMI.dll attached
    Strings eventsAtDetach; // and while it detached
};

const Strings kNone;
const Strings kAttachAndMap = {"attach", "map"};

const AttachCase kFailureTable[] = {
    {"LibraryAbsent",
     "",
     Window::Table,
     false,
     {"[TolvDmi] Can't load TolvHwIo.dll"},
     kNone,
     kNone},
    {"UnMapMemoryMissing",
     "fake_hwio_map_only.dll",
     Window::Table,
     false,
     {"[TolvDmi] TolvHwIo.dll is incorrect"},
     {"attach", "detach"},
     kNone},
    {"MapMemoryMissing",
     "fake_hwio_unmap_only.dll",
     Window::Table,
     false,
     {"[TolvDmi] TolvHwIo.dll is incorrect"},
     {"attach", "detach"},
     kNone},
    {"MapMemoryNull",
     "fake_hwio.dll",
     Window::Null,
     true,
     kNone,
     kAttachAndMap,
     {"unmap null", "detach"}},
    {"NoEntryPoint",
     "fake_hwio.dll",
     Window::NoAnchor,
     true,
     {"[TolvDmi] Can't find DMI Entry Point"},
     kAttachAndMap,
     {"unmap window", "detach"}},
    {"TableFound",
     "fake_hwio.dll",
     Window::Table,
     true,
     kNone,
     kAttachAndMap,
     {"unmap window", "detach"}},
};

void RunAttachCase(const AttachCase &c) {
    check::CaseLabel label(c.name);
    std::string folder = CaseFolder(c.name, c.hwio);
    ServedWindow served(c.window, MakerBoardTable());
    BoxCatcher catcher;

    LoadedModule module(folder + kModule);

    EXPECT_EQ(module.get() != nullptr, c.loads);
    EXPECT_EQ(catcher.boxes(), c.boxes);
    EXPECT_EQ(FakeHwIoEvents(), c.eventsAtAttach);
    if (module.get() != nullptr) {
        Strings answers = Answers(module.get());
        EXPECT_EQ(answers, c.window == Window::Table ? MakerBoardAnswers() : ClosedAnswers(0));
    }
    ClearFakeHwIoEvents();
    EXPECT_TRUE(module.Release()) << "TOLVDMI.dll stayed loaded";
    EXPECT_EQ(FakeHwIoEvents(), c.eventsAtDetach);
    EXPECT_FALSE(IsLoaded(folder + kHwIo)) << "TolvHwIo.dll stayed loaded";
    EXPECT_EQ(catcher.boxes(), c.boxes) << "a message at detach";
}

TEST(Attach, ShowsItsMessageAndEndsAsTheFailureTableSays) {
    for (const AttachCase &c : kFailureTable) {
        RunAttachCase(c);
    }
}

// A TolvHwIo.dll in the current directory, or beside the program, is not the
// one beside TOLVDMI.dll: the module must not load it.
TEST(Attach, TakesTolvHwIoOnlyFromItsOwnFolder) {
    std::string folder = CaseFolder("OwnFolderOnly", "");
    std::string planted = MakeCaseFolder("Planted", {{"fake_hwio.dll", kHwIo}});
    ServedWindow served(Window::Table, MakerBoardTable());
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(planted.c_str()));
    BoxCatcher catcher;

    LoadedModule module(folder + kModule);

    SetCurrentDirectoryA(previous);
    EXPECT_EQ(module.get(), HMODULE{});
    EXPECT_EQ(catcher.boxes(), Strings{"[TolvDmi] Can't load TolvHwIo.dll"});
    EXPECT_EQ(FakeHwIoEvents(), kNone) << "the planted library was loaded";
    EXPECT_EQ(GetModuleHandleA(kHwIo), HMODULE{});
}

TEST(Exports, AnswerForTheOtherMakersBoardWithTheGettersClosed) {
    std::string folder = CaseFolder("OtherBoard", "fake_hwio.dll");
    ServedWindow served(Window::Table, OtherBoardTable());
    LoadedModule module(folder + kModule);
    ASSERT_NE(module.get(), HMODULE{});
    EXPECT_EQ(Answers(module.get()), ClosedAnswers(1));
}

TEST(Exports, OrdinalsOneToEighteenAreTheNamedFunctions) {
    std::string folder = CaseFolder("Ordinals", "fake_hwio.dll");
    ServedWindow served(Window::Table, MakerBoardTable());
    LoadedModule module(folder + kModule);
    ASSERT_NE(module.get(), HMODULE{});
    for (int ordinal = 1; ordinal <= 18; ++ordinal) {
        FARPROC byOrdinal = GetProcAddress(module.get(), MAKEINTRESOURCEA(ordinal));
        EXPECT_NE(byOrdinal, FARPROC{}) << ordinal;
        EXPECT_EQ(byOrdinal, GetProcAddress(module.get(), kExportNames[ordinal - 1])) << ordinal;
    }
    EXPECT_EQ(GetProcAddress(module.get(), MAKEINTRESOURCEA(19)), FARPROC{});
    TolvDmiExports byOrdinal;
    ASSERT_TRUE(ExportsByOrdinal(module.get(), &byOrdinal));
    EXPECT_EQ(AskAll(byOrdinal), MakerBoardAnswers());
}

DWORD WINAPI DoNothing(LPVOID) {
    return 0;
}

TEST(Exports, ThreadsStartingAndEndingChangeNothing) {
    std::string folder = CaseFolder("Threads", "fake_hwio.dll");
    ServedWindow served(Window::Table, MakerBoardTable());
    LoadedModule module(folder + kModule);
    ASSERT_NE(module.get(), HMODULE{});
    ClearFakeHwIoEvents();
    for (int i = 0; i < 4; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, DoNothing, nullptr, 0, nullptr);
        ASSERT_NE(thread, HANDLE{});
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    EXPECT_EQ(FakeHwIoEvents(), kNone);
    EXPECT_EQ(Answers(module.get()), MakerBoardAnswers());
}

// Loading and unloading must give back everything: the records' heap, the
// window and the library.
TEST(Cycles, ThousandLoadsAndUnloadsKeepPrivateBytes) {
    std::string folder = CaseFolder("Cycles", "fake_hwio.dll");
    ServedWindow served(Window::Table, MakerBoardTable());
    std::string path = folder + kModule;
    auto cycle = [&path]() {
        HMODULE module = LoadLibraryA(path.c_str());
        if (module == nullptr) {
            return false;
        }
        auto gate = reinterpret_cast<decltype(&DMI_IsNOLTMB)>(
            reinterpret_cast<void *>(GetProcAddress(module, "DMI_IsNOLTMB")));
        bool answered = gate != nullptr && gate() == 1;
        FreeLibrary(module);
        ClearFakeHwIoEvents();
        return answered;
    };
    BoxCatcher catcher;
    long long moved = MemoryMovedOver(1000, MEM_PRIVATE, cycle);
    EXPECT_EQ(catcher.boxes(), Strings{});
    EXPECT_TRUE(moved >= 0) << "a load failed or DMI_IsNOLTMB did not answer 1";
    EXPECT_LE(moved, 256 * 1024);
}

} // namespace
