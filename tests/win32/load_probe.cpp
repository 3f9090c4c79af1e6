// A program that loads one TOLVDMI.dll and reports what happened, for the
// tests of where TOLVDMI.dll looks for TolvHwIo.dll: they copy it into a
// folder of its own (the folder of the process's executable counts) and run
// it with a chosen current directory and PATH.
//
//   load_probe.exe TOLVDMI_PATH REPORT_PATH
//
// It serves the maker's board to a stand-in TolvHwIo.dll and writes to
// REPORT_PATH one line per fact: "loaded" or "not loaded", "box TEXT" per
// message box, "from PATH" per stand-in attached, "answers as served" or
// "other answers".
#include <windows.h>

#include <cstdio>

#include "fixture_tables.h"
#include "harness.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: load_probe TOLVDMI_PATH REPORT_PATH\n");
        return 2;
    }
    FixtureWindow window;
    window.PutTable(MakerBoardTable());
    ServeFakeWindow(window.data());
    std::vector<std::string> lines;
    {
        BoxCatcher catcher;
        LoadedModule module(argv[1]);
        lines.push_back(module.get() != nullptr ? "loaded" : "not loaded");
        TolvDmiExports exports;
        if (module.get() != nullptr && ExportsByName(module.get(), &exports)) {
            lines.push_back(AskAll(exports) == MakerBoardAnswers() ? "answers as served"
                                                                   : "other answers");
        }
        for (const std::string &box : catcher.boxes()) {
            lines.push_back("box " + box);
        }
    }
    for (const std::string &path : FakeHwIoPaths()) {
        lines.push_back("from " + path);
    }
    std::FILE *report = std::fopen(argv[2], "w");
    if (report == nullptr) {
        return 3;
    }
    for (const std::string &line : lines) {
        std::fprintf(report, "%s\n", line.c_str());
    }
    std::fclose(report);
    return 0;
}
