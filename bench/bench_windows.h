// The windows the benchmarks attach to: synthetic worst cases, a small table
// for the queries, and the sample images found at run time. Each lies in a
// guarded mapping, so a read past its end would fault rather than pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/fixture.h"

struct NamedWindow {
    std::string name;
    std::unique_ptr<GuardedWindow> window;
    bool synthetic; // made here of structures of the types the reader keeps: one record each
};

// The table bytes that the largest table fills when its entry point takes the
// window's last paragraph (FFF0h) and the table starts at offset 0.
constexpr std::size_t kFullTableBytes = 0xFFF0;

// `count` header-only structures (Length 4) of each type the reader keeps in
// turn (0, 1, ... 15, 0, 1, ...), each with an empty string set (6 bytes) or
// with one short text (8 bytes).
Bytes CyclingTypesTable(std::size_t count, bool withText);

// `count` structures of type `type` with the formatted area after the header
// given, and empty string sets.
Bytes SingleTypeTable(uint8_t type, std::size_t count, const Bytes &formatted = {});

// How many structures of `structureBytes` each fill the largest table.
constexpr std::size_t StructuresThatFill(std::size_t structureBytes) {
    return kFullTableBytes / structureBytes;
}

// A window holding `table` at offset 0 and its entry point at FFF0h, so the
// anchor search also runs its full length.
NamedWindow WorstCaseWindow(const std::string &name, const Bytes &table);

// A small table with BIOS, system, base board (maker "NOLT ..."), chassis and
// central processor structures, as the queries read them.
NamedWindow QueryWindow();

// Every 64 KiB image `*.bin` in `directory`, in name order; none when the
// directory does not exist. Files of another size are skipped with a note on
// standard error.
std::vector<NamedWindow> SampleWindows(const std::string &directory);

// The real captured tables of the shared fixtures, each laid out as a window
// by the window builder; none when the fixtures are not there.
std::vector<NamedWindow> RealWindows();

// The part of a window that the reader walks, as its entry point states it
// and cut to the window; empty when the window has no usable entry point.
struct TableSpan {
    const uint8_t *start;
    std::size_t length;
};
TableSpan TableOf(const uint8_t *window);

// The floor for a walk: steps over every structure of the table (header,
// formatted area, string set up to its two NULs) with the same bounds as the
// reader, and counts them. Builds nothing.
std::size_t BareWalk(TableSpan table);

// The floor for the entry-point search: probes the window paragraph by
// paragraph for the "_DMI_" anchor, as the reader does, and returns the first
// offset that holds it (the window's size when none does).
std::size_t BareSearch(const uint8_t *window);

// The records the module holds now, over all its lists.
std::size_t CountRecords();
