// tolvdmi: shows what TolvDmi reads from the DMI table of the BIOS area, and
// saves the window it read.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "arguments.h"
#include "module/module.h"
#include "output.h"
#include "reader/reader.h"
#include "tool_platform.h"
#include "window_source.h"

namespace {

constexpr int kFailure = 2;

int Fail(const std::string &message) {
    std::cerr << "tolvdmi: " << message << '\n';
    return kFailure;
}

// Text output carries its notes as "#" lines before the answers; JSON output
// stays pure, so its notes go to standard error. Each note carries that one
// prefix and nothing else before it.
void ShowNotes(const std::vector<std::string> &notes, bool json) {
    for (const std::string &note : notes) {
        if (json) {
            std::cerr << "tolvdmi: note: " << note << '\n';
        } else {
            std::cout << "# " << note << '\n';
        }
    }
}

int SaveWindow(const std::string &path, const std::string &source) {
    const uint8_t *window = WindowInUse();
    if (window == nullptr) {
        return Fail("no window to save: " + MachineWindowProblem());
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(window), kBiosWindowSize);
    file.close();
    if (!file) {
        return Fail(path + ": cannot write it: " + std::strerror(errno));
    }
    std::cout << "saved the 64 KiB window of " << source << " to " << path << '\n';
    return 0;
}

// Runs the reader on the chosen window, as an attach would, then the command.
int Run(const Options &options) {
    std::string error;
    if (!PrepareWindow(options.source, error)) {
        return Fail(error);
    }
    RunReader();
    int result = 0;
    if (options.command == Command::SaveWindow) {
        result = SaveWindow(options.saveTo, SourceName(options.source));
    } else {
        if (!options.json) {
            std::cout << "# window: " << SourceName(options.source) << '\n';
        }
        ShowNotes(ReadingNotes(), options.json);
        if (options.command == Command::Records) {
            PrintRecords(std::cout, options.json);
        } else {
            PrintQueries(std::cout, options.json);
        }
    }
    ReleaseModuleState();
    ReleaseWindow();
    return result;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    std::string error;
    if (!ParseArguments(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        return Fail(error);
    }
    if (options.command == Command::Help) {
        std::cout << HelpText();
        return 0;
    }
    if (options.command == Command::Version) {
        std::cout << "tolvdmi " TOLVDMI_VERSION_TEXT "\n";
        return 0;
    }
    return Run(options);
}
