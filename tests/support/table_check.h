// Checks on built windows: an independent walk of a raw table, the records
// the reader built, and the real captured tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "fixture.h"
#include "reader/reader.h"

struct SeenStructure {
    uint8_t type;
    uint16_t handle;
    bool operator==(const SeenStructure &o) const { return type == o.type && handle == o.handle; }
    bool operator<(const SeenStructure &o) const {
        return type != o.type ? type < o.type : handle < o.handle;
    }
};

// How a failed check shows one: by its type's list name where the reader
// keeps that type ("DMI_BIOSInfo 0x000E"), else by its number ("type 16
// 0x0007"). Inline, so that only a test that prints one links it (not the
// benchmarks, which link these checks beside the reader).
inline void PrintTo(const SeenStructure &s, std::ostream *out) {
    const char *name = RecordTypeName(s.type);
    *out << (name != nullptr ? name : "type " + std::to_string(s.type)) << " 0x" << std::hex
         << std::uppercase << std::setw(4) << std::setfill('0') << s.handle << std::dec;
}

// The structures of a raw table in table order, found by searching for the
// two NULs after each formatted area; stops at the first one that does not
// fit and, when asked, after the end-of-table structure.
std::vector<SeenStructure> WalkRawTable(const Bytes &table, bool stopAtEndOfTable);

// Where structure `index` (from 0) of a raw table begins, by the same walk;
// the table's size when fewer structures fit in it.
std::size_t StructureStart(const Bytes &table, std::size_t index);

// The run of whole structures at the start of `table` that fit in its first
// `held` bytes.
Bytes WholeStructuresIn(const Bytes &table, std::size_t held);

// The structures among them of the types the reader keeps, sorted.
std::vector<SeenStructure> ReadableByReader(std::vector<SeenStructure> walked);

// The records the reader built, one per structure of those types, sorted.
std::vector<SeenStructure> RecordedStructures();

// The folder of the real captured tables: ../shared/fixtures/real beside the
// source tree, which may be absent.
const char *RealFixturesDir();

// The bytes of a real captured table from that folder, or an empty vector
// when it is not there.
Bytes RealFixture(const char *name);
