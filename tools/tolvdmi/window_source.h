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

// The notes of the reading, in lines for the user, in this order: what the
// platform layer said of how this machine's window was had
// (MachineWindowNotes); a dump cut short or larger than the window; what the
// reader could not do with the window (no window, no entry point, a table
// outside the window or past its end); a wrong checksum; how the walk ended.
// Empty when none applies. Call after the reader ran, with its result.
std::vector<std::string> ReadingNotes(ReaderResult read);

// How the source is named in the output.
std::string SourceName(const WindowSource &source);

// How the walk of the table went, as the tool tells it: the reader's walk of
// the window, except for a dump. A dump's window holds only the run of
// whole structures that the window builder placed from the dump's table, so
// for a dump the walk is told of that table: where that run ends in it, and
// why. Offsets are from the table's start, addresses those of the window.
struct WalkReport {
    unsigned read;       // whole structures walked, of any type
    unsigned announced;  // the entry point's structure count; 0 announces none
    bool endOfTableRead; // an end-of-table structure (type 127) was among them
    uint32_t length;     // the table's bytes the walk had: its stated length, or as far as the
                         // window or the file holds it
    bool covered;        // that is the whole stated length
    bool ended;          // the walk ended before those bytes did; then:
    uint32_t offset;     // where
    uint64_t address;    // and at which physical address
    uint32_t unread;     // the bytes from there to the table's end
    WalkEnd end;         // the structure there (fault None: it is whole, but no memory was
                         // left for its record)
    bool zerosFollow;    // the unread bytes are all zero
};

// The walk of a table reported; false when no table was walked (no entry
// point). Call after the reader ran.
bool ReportWalk(WalkReport *out);

// A walk that ended before the table's end after every structure the entry
// point announces, or after an end-of-table structure: the table is whole,
// and what is left of it is no structure but no stop either.
bool WalkWhole(const WalkReport &walk);

// A walk that a structure ended before the table's end: not whole.
inline bool WalkStopped(const WalkReport &walk) {
    return walk.ended && !WalkWhole(walk);
}

// The reason word for the structure the walk stopped at: "header-cut",
// "length-below-4", "past-table-end", "strings-unterminated" or
// "no-memory".
const char *WalkStopReason(const WalkReport &walk);

// The checksums of the entry point the window was read through: a dump's
// own, this machine's as its platform layer names it (/dev/mem's), or else
// the window's "_DMI_" one, as the reader found it. False when there is
// none. Call after the reader ran.
bool CheckedEntryPoint(EntryPointSums *out);
