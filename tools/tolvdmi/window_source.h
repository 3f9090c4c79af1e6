// Where the window that the reader walks comes from, and what the tool has to
// say about it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/reader.h"

enum class SourceKind {
    Machine, // this machine, the way the module reaches its BIOS area
    Image,   // a raw 64 KiB image of physical F0000h to FFFFFh
    Dump,    // a dmidecode --dump-bin file, made into a window
};

struct WindowSource {
    SourceKind kind = SourceKind::Machine;
    std::string path;
};

// Reads the file that `source` names and hands its window to the platform
// layer (nothing to read for the machine). False, with one line in `error`,
// when the file is missing, unreadable or not of its kind.
bool PrepareWindow(const WindowSource &source, std::string &error);

// What the reader could not do with the window it was given, in lines for
// the user: no window, no entry point, a table outside the window. Empty
// when the whole table was read. Call after the reader ran, with its result.
std::vector<std::string> ReadingNotes(ReaderResult read);

// How the source is named in the output.
std::string SourceName(const WindowSource &source);
