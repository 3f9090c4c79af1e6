#include "table_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "reader/reader.h"

namespace {

// Where the structure at `at` ends, past the two NULs after its formatted
// area; npos when it does not fit in the table.
std::size_t StructureEnd(const Bytes &table, std::size_t at) {
    // The header must fit before its Length byte is read. At the table's end this test fails too,
    // which is what ends the walks.
    if (at + 4 > table.size() || table[at + 1] < 4 || at + table[at + 1] > table.size()) {
        return std::string::npos;
    }
    const uint8_t twoNuls[] = {0, 0};
    // Searching from `at` itself could stop at zeros inside the formatted area. With Length 4 and
    // an empty set at 0, the pair is found at 4 and the end is 6.
    auto end = std::search(table.begin() + static_cast<long>(at + table[at + 1]), table.end(),
                           std::begin(twoNuls), std::end(twoNuls));
    return end == table.end() ? std::string::npos
                              : static_cast<std::size_t>(end - table.begin()) + 2;
}

} // namespace

std::vector<SeenStructure> WalkRawTable(const Bytes &table, bool stopAtEndOfTable) {
    std::vector<SeenStructure> seen;
    for (std::size_t at = 0, end; (end = StructureEnd(table, at)) != std::string::npos; at = end) {
        seen.push_back({table[at], static_cast<uint16_t>(table[at + 2] | table[at + 3] << 8)});
        // Tested after the push, so the end-of-table structure is itself in the list.
        if (stopAtEndOfTable && table[at] == 127) {
            break;
        }
    }
    return seen;
}

std::size_t StructureStart(const Bytes &table, std::size_t index) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < index; ++i) {
        at = StructureEnd(table, at);
        if (at == std::string::npos) {
            return table.size();
        }
    }
    return at;
}

Bytes WholeStructuresIn(const Bytes &table, std::size_t held) {
    // Cutting first keeps a structure out when its closing NULs lie beyond the limit: one of 30
    // bytes with 29 held gives an empty result.
    const Bytes cut(table.begin(), table.begin() + static_cast<long>(std::min(held, table.size())));
    std::size_t at = 0;
    for (std::size_t end; (end = StructureEnd(cut, at)) != std::string::npos;) {
        at = end;
    }
    return Bytes(cut.begin(), cut.begin() + static_cast<long>(at));
}

std::vector<SeenStructure> ReadableByReader(std::vector<SeenStructure> walked) {
    walked.erase(std::remove_if(walked.begin(), walked.end(),
                                [](const SeenStructure &s) { return !IsRecordType(s.type); }),
                 walked.end());
    std::sort(walked.begin(), walked.end());
    return walked;
}

std::vector<SeenStructure> RecordedStructures() {
    std::vector<SeenStructure> out;
    // Duplicates are kept, so a structure recorded twice shows up as a difference.
    ForEachRecord([&out](const auto &r) { out.push_back({r.Type, r.Handle}); });
    std::sort(out.begin(), out.end());
    return out;
}

const char *RealFixturesDir() {
    return TOLVDMI_REAL_FIXTURES;
}

Bytes RealFixture(const char *name) {
    std::ifstream in(std::string(RealFixturesDir()) + "/" + name, std::ios::binary);
    if (!in) {
        // A missing file and an empty one give the same result.
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
