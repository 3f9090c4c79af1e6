// The tool's command line: one command, the window's source, the output form.
#pragma once

#include <string>
#include <vector>

#include "window_source.h"

enum class Command { Query, Records, SaveWindow, Help, Version };

struct Options {
    Command command = Command::Query;
    WindowSource source;
    bool json = false;
    std::string saveTo; // save-window's FILE
};

// Reads the arguments after the program name. False, with one line for the
// user in `error` (what is wrong, with which option, and what to do), when
// they do not make a command line of the tool.
bool ParseArguments(const std::vector<std::string> &args, Options &options, std::string &error);

// What `tolvdmi --help` prints: the usage, and every note the tool can print
// with its cause.
std::string HelpText();
