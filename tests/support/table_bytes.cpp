#include "table_bytes.h"

Bytes StructureWithLength(uint8_t type, uint8_t length, uint16_t handle, const Bytes &formatted,
                          const std::vector<std::string> &texts) {
    Bytes out = {type, length, static_cast<uint8_t>(handle), static_cast<uint8_t>(handle >> 8)};
    out.insert(out.end(), formatted.begin(), formatted.end());
    for (const std::string &t : texts) {
        out.insert(out.end(), t.begin(), t.end());
        out.push_back(0);
    }
    // This NUL closes the set after the last text's own, so {"a"} gives 61 00 00. Without texts
    // there is no earlier NUL, and a second one is needed to make the pair.
    out.push_back(0);
    if (texts.empty()) {
        out.push_back(0);
    }
    return out;
}

Bytes Structure(uint8_t type, uint16_t handle, const Bytes &formatted,
                const std::vector<std::string> &texts) {
    // Length is one byte, so `formatted` may hold at most 251 bytes; 252 would wrap it to 0.
    return StructureWithLength(type, static_cast<uint8_t>(4 + formatted.size()), handle, formatted,
                               texts);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Bytes SystemOfSize(uint16_t handle, std::size_t size) {
    // The 10 are four header bytes, four formatted bytes and two NULs, so size 1000 takes 990
    // letters.
    return Structure(1, handle, {1, 0, 0, 0}, {std::string(size - 10, 'x')});
}

Bytes TableOfSize(std::size_t size, uint16_t *lastHandle) {
    Bytes table;
    uint16_t handle = 0;
    // Stops while at least 1000 bytes remain, so the last structure never falls below its minimum
    // of 10. For 2500 bytes the table is one structure of 1000 and one of 1500.
    while (table.size() + 2000 <= size) {
        table = Concat({table, SystemOfSize(handle++, 1000)});
    }
    table = Concat({table, SystemOfSize(handle, size - table.size())});
    if (lastHandle != nullptr) {
        *lastHandle = handle;
    }
    return table;
}

Bytes Word(uint16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
Bytes Dword(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes WithChecksum(Bytes bytes, std::size_t checksumAt) {
    uint8_t sum = 0;
    for (uint8_t b : bytes) {
        sum = static_cast<uint8_t>(sum + b);
    }
    bytes[checksumAt] = static_cast<uint8_t>(bytes[checksumAt] - sum);
    return bytes;
}

Bytes EntryPoint(uint32_t tablePhysical, uint16_t tableLength, uint8_t revision,
                 uint16_t structureCount) {
    Bytes ep = {'_', 'D', 'M', 'I', '_', 0};
    return WithChecksum(
        Concat({ep, Word(tableLength), Dword(tablePhysical), Word(structureCount), {revision}}), 5);
}

Bytes Sm2EntryPoint(uint16_t length, uint8_t major, uint8_t minor, std::size_t size,
                    uint32_t address, uint16_t structureCount) {
    Bytes ep = Concat({{'_', 'S', 'M', '_', 0, static_cast<uint8_t>(size), major, minor},
                       Bytes(8, 0),
                       EntryPoint(address, length, static_cast<uint8_t>(major << 4 | minor),
                                  structureCount)});
    ep.resize(size);
    return WithChecksum(ep, 4);
}

Bytes Sm3EntryPoint(uint32_t maxSize, uint8_t major, uint8_t minor, uint64_t address) {
    return WithChecksum(Concat({{'_', 'S', 'M', '3', '_', 0, 0x18, major, minor, 0, 1, 0},
                                Dword(maxSize),
                                Dword(static_cast<uint32_t>(address)),
                                Dword(static_cast<uint32_t>(address >> 32))}),
                        5);
}

Bytes DumpBin(const Bytes &entryPoint, const Bytes &table) {
    Bytes file = entryPoint;
    // Pads a 31-byte or 24-byte entry point alike, so the table begins at 20h.
    file.resize(0x20, 0);
    return Concat({file, table});
}
