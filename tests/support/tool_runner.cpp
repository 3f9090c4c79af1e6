#include "tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char **environ;

namespace {

std::string ReadText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

ToolRun RunTool(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {TOLVDMI_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

ToolRun RunProgram(const std::vector<std::string> &args) {
    ScratchDir capture;
    std::string outPath = capture.Path("out");
    std::string errPath = capture.Path("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<char *> argv;
    std::vector<std::string> copies(args);
    // An empty list throws here, before anything is spawned. posix_spawn does not search PATH, so
    // this must be a path.
    const std::string tool = args.at(0);
    // argv points into the strings of `copies`, which must therefore stay unchanged until the
    // spawn.
    for (std::string &a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot run " + tool + ": " + std::strerror(spawned));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ToolRun run;
    // A child ended by a signal has no exit status; it is reported the way shells do, so signal 6
    // gives 134.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvdmi-tool-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string &name, const Bytes &bytes) const {
    std::string path = Path(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

Bytes ReadFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

Bytes ImageWithTable(const Bytes &table, uint8_t revision) {
    Bytes image(0x10000, 0);
    Bytes ep = EntryPoint(0xF1000, static_cast<uint16_t>(table.size()), revision);
    std::copy(ep.begin(), ep.end(), image.begin() + 0x100);
    // The table starts 1000h into the image, so at most F000h (61440) bytes fit; a longer one
    // would be copied past the end.
    if (table.size() > image.size() - 0x1000) {
        throw std::out_of_range("table does not fit the image");
    }
    std::copy(table.begin(), table.end(), image.begin() + 0x1000);
    return image;
}

std::string OneLine(const std::string &text) {
    std::string out;
    for (char c : text) {
        bool space = c == ' ' || c == '\n';
        if (!space || (!out.empty() && out.back() != ' ')) {
            out += space ? ' ' : c;
        }
    }
    return out;
}
