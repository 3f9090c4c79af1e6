// The window a saved file gives: how the test double of TolvHwIo.dll turns
// the file it is pointed at into the 64 KiB window NT_MapMemory hands out,
// and the one line it writes to the debugger about it. Portable; no OS calls.
//
// What the file is, the tool's rule says (KindOfSavedWindow): a file of
// exactly 64 KiB is a raw image of F0000h-FFFFFh (as `tolvdmi save-window`
// writes one) and is the window as it stands, whatever it holds. Any other
// file must be a `dmidecode --dump-bin` file: an entry point at offset 0 and
// its table in the file, built into a window by the window builder, as the
// firmware-table provider's table is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reader/window_builder.h"

enum class WindowFileOutcome : uint8_t {
    Image,           // a 64 KiB image, copied as it is
    Dump,            // a dump whose table was built into a window
    TooLarge,        // more than kLargestSavedWindow bytes
    NeitherKind,     // not 64 KiB, and no dump's entry point at offset 0
    TableOutside,    // a dump whose entry point names a table beyond the file
    NoWholeStructure // a dump whose table holds not one whole structure
};

struct WindowFileResult {
    WindowFileOutcome outcome;
    BuiltWindowInfo built; // for a dump that was built
};

// Fills `window` (kBiosWindowSize bytes) from `file` (size bytes; null only
// when size is 0). On any outcome but Image and Dump the window is all zero
// and must not be handed out.
WindowFileResult WindowFromFile(const uint8_t *file, std::size_t size, uint8_t *window);

inline bool Serves(const WindowFileResult &result) {
    return result.outcome == WindowFileOutcome::Image || result.outcome == WindowFileOutcome::Dump;
}

// A line of text of bounded size, cut (never overrun) when it is full.
struct DebugLine {
    char text[1024];
    std::size_t length;
};

void LineStart(DebugLine *line);
void LineAppend(DebugLine *line, const char *text);
void LineAppendNumber(DebugLine *line, uint64_t value);

// What was wrong with the file, or what it served, after "FILE: ":
// e.g. "a dmidecode dump, 12 structures built into a window". `size` is
// the file's size.
void AppendWindowFileOutcome(DebugLine *line, const WindowFileResult &result, std::size_t size);

// The name of the environment variable that names the file.
constexpr char kWindowVariable[] = "TOLVDMI_TESTKIT_WINDOW";
// How every line of the double begins.
constexpr char kDebugLinePrefix[] = "TolvHwIo.dll test double: ";
