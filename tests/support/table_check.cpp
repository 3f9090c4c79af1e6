#include "table_check.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "reader/reader.h"

std::vector<SeenStructure> WalkRawTable(const Bytes &table, bool stopAtEndOfTable) {
    const std::string bytes(table.begin(), table.end());
    const std::string twoNuls(2, '\0');
    std::vector<SeenStructure> seen;
    std::size_t at = 0;
    while (at + 4 <= bytes.size() && table[at + 1] >= 4 && at + table[at + 1] <= bytes.size()) {
        std::size_t end = bytes.find(twoNuls, at + table[at + 1]);
        if (end == std::string::npos) {
            break;
        }
        seen.push_back({table[at], static_cast<uint16_t>(table[at + 2] | table[at + 3] << 8)});
        if (stopAtEndOfTable && table[at] == 127) {
            break;
        }
        at = end + 2;
    }
    return seen;
}

std::vector<SeenStructure> ReadableByReader(std::vector<SeenStructure> walked) {
    walked.erase(std::remove_if(walked.begin(), walked.end(),
                                [](const SeenStructure &s) { return s.type >= kTypeListCount; }),
                 walked.end());
    std::sort(walked.begin(), walked.end());
    return walked;
}

std::vector<SeenStructure> RecordedStructures() {
    std::vector<SeenStructure> out;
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
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
