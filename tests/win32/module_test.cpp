// TOLVDMI.dll in a real Windows loader (Wine, reporting an NT-family Windows):
// attach and detach with a stand-in TolvHwIo.dll, the answers of the exports,
// its version resource, and repeated loading.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "check.h"

#include "fixture_tables.h"
#include "harness.h"
#include "notes.h"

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

// A TolvHwIo.dll found nowhere is a case of its own below: this program's
// folder holds the real one, which TOLVDMI.dll would find beside the
// executable.
const AttachCase kFailureTable[] = {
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

// --- Where TOLVDMI.dll looks for TolvHwIo.dll ---
//
// load_probe.exe loads TOLVDMI.dll from a folder of its own, run from a
// folder of its own too, so that each case chooses what lies beside the
// executable, in the current directory and on PATH; a stand-in TolvHwIo.dll
// reports the file it was loaded from.

std::string SystemFolder() {
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    return std::string(path, length < MAX_PATH ? length : 0) + "\\";
}

// The real name of the 32-bit system folder of a 32-bit process on 64-bit
// Windows, which a loader may report for a file found in the system folder;
// empty elsewhere.
std::string Wow64SystemFolder() {
    char path[MAX_PATH];
    UINT length = GetSystemWow64DirectoryA(path, MAX_PATH);
    return length != 0 && length < MAX_PATH ? std::string(path, length) + "\\" : "";
}

// This process's environment with `first` put at the front of PATH.
std::string EnvironmentWithPathFirst(const std::string &first) {
    std::string block;
    bool hadPath = false;
    char *strings = GetEnvironmentStringsA();
    for (const char *entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
        std::string line = entry;
        if (_strnicmp(entry, "PATH=", 5) == 0) {
            line = "PATH=" + first + ";" + line.substr(5);
            hadPath = true;
        }
        block += line + '\0';
    }
    FreeEnvironmentStringsA(strings);
    if (!hadPath) {
        block += "PATH=" + first + '\0';
    }
    return block + '\0';
}

Strings ReadLines(const std::string &path) {
    Strings lines;
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return {"no report"};
    }
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        lines.push_back(std::string(line, std::strcspn(line, "\r\n")));
    }
    std::fclose(file);
    return lines;
}

// Runs `command` in `currentDir` with `pathFirst` at the front of PATH and
// waits for it; its standard output and error go to `output` when it is
// given. Empty, or what went wrong with `program`.
std::string RunAndWait(const std::string &program, const std::string &command,
                       const std::string &currentDir, const std::string &pathFirst,
                       HANDLE output = nullptr) {
    std::vector<char> commandLine(command.begin(), command.end());
    commandLine.push_back('\0');
    std::string environment = EnvironmentWithPathFirst(pathFirst);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, output != nullptr, 0,
                        &environment[0], currentDir.c_str(), &startup, &process)) {
        return "cannot start " + program + ", error " + std::to_string(GetLastError());
    }
    bool finished = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!finished) {
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return finished ? "" : program + " did not finish";
}

// Runs `exeFolder`load_probe.exe on `module` in `currentDir`, with `pathFirst`
// at the front of PATH, and returns its report.
Strings RunProbe(const std::string &exeFolder, const std::string &module,
                 const std::string &currentDir, const std::string &pathFirst) {
    std::string report = exeFolder + "report.txt";
    DeleteFileA(report.c_str());
    std::string command =
        "\"" + exeFolder + "load_probe.exe\" \"" + module + "\" \"" + report + "\"";
    std::string failed = RunAndWait("load_probe.exe", command, currentDir, pathFirst);
    return failed.empty() ? ReadLines(report) : Strings{failed};
}

enum class Place { None, OwnFolder, ExecutableFolder, SystemFolder };

struct SearchCase {
    const char *name;
    // Where a stand-in TolvHwIo.dll lies.
    bool ownFolder;
    bool executableFolder;
    bool systemFolder;
    bool currentDirectory;
    bool onPath;
    Place loadedFrom; // None: not loaded at all
};

const SearchCase kSearchCases[] = {
    {"BesideTheExecutable", false, true, false, false, false, Place::ExecutableFolder},
    {"OnlyInTheSystemFolder", false, false, true, false, false, Place::SystemFolder},
    {"OnlyInTheCurrentDirectory", false, false, false, true, false, Place::None},
    {"OnlyOnPath", false, false, false, false, true, Place::None},
    {"PlantedBesideAGenuineOne", false, true, false, true, false, Place::ExecutableFolder},
    {"OwnFolderFirst", true, true, true, true, true, Place::OwnFolder},
    {"ExecutableFolderBeforeSystemFolder", false, true, true, false, true, Place::ExecutableFolder},
};

// The stand-in built as `built`, as TolvHwIo.dll, in a folder (none when
// `built` is empty).
std::vector<PlacedFile> StandInBuiltAs(const char *built, std::vector<PlacedFile> files = {}) {
    if (*built != '\0') {
        files.push_back({built, kHwIo});
    }
    return files;
}

// The stand-in with both entries, as TolvHwIo.dll, in a folder when `present`.
std::vector<PlacedFile> StandInIf(bool present, std::vector<PlacedFile> files = {}) {
    return StandInBuiltAs(present ? "fake_hwio.dll" : "", std::move(files));
}

TEST(Attach, LooksForTolvHwIoInItsFolderTheExecutablesAndTheSystemFolderOnly) {
    const std::string systemCopy = SystemFolder() + kHwIo;
    for (const SearchCase &c : kSearchCases) {
        check::CaseLabel label(c.name);
        std::string name = std::string("Search") + c.name;
        std::string own =
            MakeCaseFolder(name + "-own", StandInIf(c.ownFolder, {{kModule, kModule}}));
        std::string exe = MakeCaseFolder(
            name + "-exe", StandInIf(c.executableFolder, {{"load_probe.exe", "load_probe.exe"}}));
        std::string current = MakeCaseFolder(name + "-current", StandInIf(c.currentDirectory));
        std::string path = MakeCaseFolder(name + "-path", StandInIf(c.onPath));
        DeleteFileA(systemCopy.c_str());
        if (c.systemFolder) {
            ASSERT_TRUE(
                CopyFileA((BuildFolder() + "fake_hwio.dll").c_str(), systemCopy.c_str(), FALSE))
                << "cannot copy the stand-in into " << systemCopy;
        }

        Strings report = RunProbe(exe, own + kModule, current, path);

        DeleteFileA(systemCopy.c_str());
        std::string folder = c.loadedFrom == Place::OwnFolder          ? own
                             : c.loadedFrom == Place::ExecutableFolder ? exe
                                                                       : SystemFolder();
        Strings expected = c.loadedFrom == Place::None
                               ? Strings{"not loaded", "box [TolvDmi] Can't load TolvHwIo.dll"}
                               : Strings{"loaded", "answers as served", "from " + folder + kHwIo};
        std::string wow64 = Wow64SystemFolder();
        if (c.loadedFrom == Place::SystemFolder && report != expected && !wow64.empty()) {
            expected.back() = "from " + wow64 + kHwIo; // the same file, by its real folder
        }
        EXPECT_EQ(report, expected);
    }
    EXPECT_EQ(GetFileAttributesA(systemCopy.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the stand-in stayed in the system folder";
}

// --- Where tolvdmi.exe looks for TolvHwIo.dll: as TOLVDMI.dll does ---
//
// The stand-in with both entries hands the tool no window ("found no way");
// the one with only NT_MapMemory is incorrect, and the tool names its path.
// "{exe}" and "{system}" stand for the folders, with their final backslash.

struct ToolSearchCase {
    const char *name;
    // The stand-in built as this lies there (none when empty).
    const char *besideTheTool;
    const char *inTheSystemFolder;
    const char *inTheCurrentDirectoryAndOnPath;
    // What the tool's note on no window says, and the paths it names.
    SourceSaysId problem;
    const char *paths;
};

const ToolSearchCase kToolSearchCases[] = {
    {"BesideTheTool", "fake_hwio_map_only.dll", "", "", SourceSaysId::HwIoIncorrect,
     "{exe}TolvHwIo.dll"},
    {"OnlyInTheSystemFolder", "", "fake_hwio_map_only.dll", "", SourceSaysId::HwIoIncorrect,
     "{system}TolvHwIo.dll"},
    {"BesideTheToolBeforeTheSystemFolder", "fake_hwio.dll", "fake_hwio_map_only.dll", "",
     SourceSaysId::HwIoFoundNoWay, ""},
    {"NeverTheCurrentDirectoryOrPath", "", "", "fake_hwio.dll", SourceSaysId::HwIoNotLoaded,
     "{exe}TolvHwIo.dll or {system}TolvHwIo.dll"},
};

std::string WithFolders(std::string text, const std::string &exe) {
    for (const auto &[name, folder] :
         {std::pair<std::string, std::string>{"{exe}", exe}, {"{system}", SystemFolder()}}) {
        for (std::size_t at; (at = text.find(name)) != std::string::npos;) {
            text.replace(at, name.size(), folder);
        }
    }
    return text;
}

// The lines `tolvdmi.exe query` printed, run from `exe` in `current` with
// `path` first on PATH; or one line saying what went wrong.
Strings ToolQueryLines(const std::string &exe, const std::string &current,
                       const std::string &path) {
    std::string outputPath = current + "output.txt";
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        return {"cannot make " + outputPath};
    }
    std::string failed =
        RunAndWait("tolvdmi.exe", "\"" + exe + "tolvdmi.exe\" query", current, path, output);
    CloseHandle(output);
    return failed.empty() ? ReadLines(outputPath) : Strings{failed};
}

// The note line of `tolvdmi.exe query` run from `exe` that tells why there
// was no window, or what went wrong.
std::string ToolNoWindowNote(const std::string &exe, const std::string &current,
                             const std::string &path) {
    Strings lines = ToolQueryLines(exe, current, path);
    const std::string prefix = "# " + Note(NoteId::NoWindow, {""});
    for (const std::string &line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return line.substr(prefix.size());
        }
    }
    return "no note on the window: " + (lines.empty() ? std::string() : lines.front());
}

TEST(Attach, TheToolLooksForTolvHwIoBesideItselfThenInTheSystemFolderOnly) {
    const std::string systemCopy = SystemFolder() + kHwIo;
    for (const ToolSearchCase &c : kToolSearchCases) {
        check::CaseLabel label(c.name);
        std::string name = std::string("ToolSearch") + c.name;
        std::string exe = MakeCaseFolder(
            name + "-exe", StandInBuiltAs(c.besideTheTool, {{"tolvdmi.exe", "tolvdmi.exe"}}));
        std::string current =
            MakeCaseFolder(name + "-current", StandInBuiltAs(c.inTheCurrentDirectoryAndOnPath));
        std::string path =
            MakeCaseFolder(name + "-path", StandInBuiltAs(c.inTheCurrentDirectoryAndOnPath));
        DeleteFileA(systemCopy.c_str());
        if (*c.inTheSystemFolder != '\0') {
            ASSERT_TRUE(
                CopyFileA((BuildFolder() + c.inTheSystemFolder).c_str(), systemCopy.c_str(), FALSE))
                << "cannot copy the stand-in into " << systemCopy;
        }

        std::string note = ToolNoWindowNote(exe, current, path);

        DeleteFileA(systemCopy.c_str());
        EXPECT_EQ(note, SourceSays(c.problem, {WithFolders(c.paths, exe)}));
    }
    EXPECT_EQ(GetFileAttributesA(systemCopy.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the stand-in stayed in the system folder";
}

// --- tolvdmi.exe on a broken table of this machine ---
//
// The test kit's double beside tolvdmi.exe serves a window as this machine's:
// its "_DMI_" entry point's checksum is wrong, and a structure whose Length
// is 2 stands before the NOLT board. The tool checks the window's "_DMI_"
// checksum, says where the walk stopped, and that the gate stays closed for it.
TEST(Tool, ABrokenTableOfThisMachineIsTold) {
    std::string exe = MakeCaseFolder(
        "ToolBrokenTable", {{"tolvdmi.exe", "tolvdmi.exe"}, {"..\\testkit\\TolvHwIo.dll", kHwIo}});
    const Bytes bios = Structure(0, 0x0000, Concat({{1, 2}, Word(0xE800), {3, 0x0F}, Bytes(8, 0)}),
                                 {"Tolv BIOS", "4.2", "01/02/2003"});
    const Bytes table = Concat({bios, StructureWithLength(8, 2, 0x0800, {1, 0x0F}, {"J1"}),
                                Structure(2, 0x0200, {1, 0, 0, 0}, {"NOLT Boards"})});
    Bytes image(0x10000, 0);
    Bytes ep = EntryPoint(0xF1000, static_cast<uint16_t>(table.size()), 0x21, 3);
    ++ep[5];
    std::copy(ep.begin(), ep.end(), image.begin() + 0x100);
    std::copy(table.begin(), table.end(), image.begin() + 0x1000);
    const std::string window = exe + "broken.bin";
    std::FILE *file = std::fopen(window.c_str(), "wb");
    ASSERT_TRUE(file != nullptr) << window;
    std::fwrite(image.data(), 1, image.size(), file);
    std::fclose(file);

    SetEnvironmentVariableA("TOLVDMI_TESTKIT_WINDOW", window.c_str());
    Strings lines = ToolQueryLines(exe, exe, exe);
    SetEnvironmentVariableA("TOLVDMI_TESTKIT_WINDOW", nullptr);

    char offset[24];
    char address[16];
    const auto at = static_cast<unsigned>(bios.size());
    std::snprintf(offset, sizeof offset, "%u (0x%04X)", at, at);
    std::snprintf(address, sizeof address, "0x%08X", 0xF1000 + at);
    const std::string unread = std::to_string(table.size() - bios.size()) + " bytes";
    Strings wanted = {
        "# " + Note(NoteId::ChecksumWrong, {"\"_DMI_\"", "15 bytes", "1"}),
        "# " + Note(NoteId::WalkStopped,
                    {offset, address, "1 whole structure",
                     "length-below-4 (type 8, handle 2048 (0x0800), Length 2)", unread}),
        "DMI_IsNOLTMB: 0", "# " + Note(NoteId::WalkStoppedBeforeBoard, {offset, address})};
    Strings seen;
    for (const std::string &line : lines) {
        if ((line.rfind("# ", 0) == 0 && line.rfind("# window:", 0) != 0) ||
            line.rfind("DMI_IsNOLTMB:", 0) == 0) {
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, wanted);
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
