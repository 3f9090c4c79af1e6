// Runs the tolvdmi binary as a user would and keeps what it printed, and
// writes the files it is given to read.
#pragma once

#include <string>
#include <vector>

#include "fixture.h"

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the tool with `args`, standard output and error captured.
ToolRun RunTool(const std::vector<std::string> &args);

// Runs the program argv[0] (a path) with argv, captured in the same way.
ToolRun RunProgram(const std::vector<std::string> &argv);

// A directory of its own for one test, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // Writes `bytes` to a file named `name` in the directory; returns its path.
    std::string Write(const std::string &name, const Bytes &bytes) const;
    std::string Path(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

Bytes ReadFile(const std::string &path);

// Runs of spaces and line ends as one space: --help lays its text out in
// lines.
std::string OneLine(const std::string &text);

// A 64 KiB window: the entry point at F0100h and `table` at F1000h, the rest
// zero.
Bytes ImageWithTable(const Bytes &table, uint8_t revision = 0x21);
