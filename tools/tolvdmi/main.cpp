// tolvdmi: shows what TolvDmi reads from the DMI table of the BIOS area, and
// saves the window it read.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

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
// stays pure, so its notes go to standard error.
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

struct Options {
    WindowSource source;
    bool json = false;
    std::string saveTo;
};

// Runs the reader on the chosen window, as an attach would, then the command.
int Run(const Options &options, CLI::App *records, CLI::App *save) {
    std::string error;
    if (!PrepareWindow(options.source, error)) {
        return Fail(error);
    }
    RunReader();
    int result = 0;
    if (save->parsed()) {
        result = SaveWindow(options.saveTo, SourceName(options.source));
    } else {
        if (!options.json) {
            std::cout << "# window: " << SourceName(options.source) << '\n';
        }
        ShowNotes(ReadingNotes(), options.json);
        if (records->parsed()) {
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
    CLI::App app{"Shows what TolvDmi reads from the DMI table of the BIOS area (F0000h-FFFFFh)."
                 "\nThe window is this machine's unless --image or --dump names a file.",
                 "tolvdmi"};
    // Options are written with dashes on every platform: on Windows a file
    // name such as /tmp/x.bin must stay a file name.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", "tolvdmi " TOLVDMI_VERSION_TEXT);
    app.fallthrough();
    Options options;
    std::string image;
    std::string dump;
    auto *imageOption =
        app.add_option("--image", image, "a raw 64 KiB image of physical F0000h-FFFFFh")
            ->type_name("FILE");
    auto *dumpOption =
        app.add_option("--dump", dump, "a dmidecode --dump-bin file, made into a window")
            ->type_name("FILE");
    imageOption->excludes(dumpOption);
    app.add_flag("--json", options.json, "JSON output (query and records)");

    app.add_subcommand("query", "the eighteen answers, DMI_IsNOLTMB first (the default)");
    auto *records = app.add_subcommand("records", "the entry point and every record, types 0-15");
    auto *save = app.add_subcommand("save-window", "write the 64 KiB window that was read");
    save->add_option("FILE", options.saveTo, "where to write the window")->required();
    app.require_subcommand(0, 1);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        return Fail(e.what());
    }
    if (save->parsed() && options.json) {
        return Fail("--json applies to query and records, not to save-window");
    }
    if (imageOption->count() > 0) {
        options.source = {SourceKind::Image, image};
    } else if (dumpOption->count() > 0) {
        options.source = {SourceKind::Dump, dump};
    }
    return Run(options, records, save);
}
