// tolvdmi: shows what TolvDmi reads from the DMI table of the BIOS area, and
// saves the window it read.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "arguments.h"
#include "module/module.h"
#include "notes.h"
#include "output.h"
#include "reader/reader.h"
#include "tolvdmi.h"
#include "tool_platform.h"
#include "window_source.h"

namespace {

constexpr int kFailure = 2;

// Writes `text` as it is (C stdio: see output.h).
void Write(std::FILE *stream, const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

int Fail(const std::string &message) {
    std::fflush(stdout); // what was printed before stays before the error
    Write(stderr, "tolvdmi: " + message + '\n');
    return kFailure;
}

// The notes of the reading: in text output "#" lines before the records or
// answers (the query's note on a closed gate, PrintQueries's, comes after
// the answers); JSON output stays pure, so its notes go to standard error.
// Each note carries that one prefix and nothing else before it.
void ShowNotes(const std::vector<std::string> &notes, bool json) {
    for (const std::string &note : notes) {
        if (json) {
            Write(stderr, "tolvdmi: note: " + note + '\n');
        } else {
            Write(stdout, "# " + note + '\n');
        }
    }
}

int SaveWindow(const std::string &path, const std::string &source) {
    const uint8_t *window = WindowInUse();
    if (window == nullptr) {
        return Fail("no window to save: " + MachineWindowProblem());
    }
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return Fail(path + ": cannot write it: " + std::strerror(errno));
    }
    bool written = std::fwrite(window, 1, kBiosWindowSize, file) == kBiosWindowSize;
    int writeErrno = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        writeErrno = errno;
    }
    if (!written) {
        return Fail(path + ": cannot write it: " + std::strerror(writeErrno));
    }
    Write(stdout, "saved the 64 KiB window of " + source + " to " + path + '\n');
    return 0;
}

// Runs the reader on the chosen window, as an attach would, then the command.
int Run(const Options &options) {
    std::string error;
    if (!PrepareWindow(options.source, error)) {
        return Fail(error);
    }
    ReaderResult read = RunReader(OpenWindow());
    int result = 0;
    if (options.command == Command::SaveWindow) {
        result = SaveWindow(options.saveTo, SourceName(options.source));
    } else {
        if (!options.json) {
            Write(stdout, "# " + Note(NoteId::Window, {SourceName(options.source)}) + '\n');
        }
        ShowNotes(ReadingNotes(read), options.json);
        std::string text;
        if (options.command == Command::Records) {
            PrintRecords(text, options.json);
        } else {
            PrintQueries(text, options.json);
        }
        Write(stdout, text);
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
        Write(stdout, HelpText());
        return 0;
    }
    if (options.command == Command::Version) {
        Write(stdout, "tolvdmi " TOLVDMI_VERSION_STRING "\n");
        return 0;
    }
    return Run(options);
}
