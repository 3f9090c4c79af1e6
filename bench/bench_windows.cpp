/*
 * Supplies the windows that the benchmarks attach to, and the plain loops and counts that an
 * attach is compared with. Windows come from three sources: structure tables generated here, image
 * files read from a directory, and captured tables laid out by the window builder; each ends as a
 * NamedWindow that owns its mapping. TableOf borrows the module to find a window's table and then
 * resets it, so whatever was attached before the call is gone afterwards. Its span feeds BareWalk,
 * which like BareSearch reads raw bytes without the module. CountRecords reads the module's
 * present state and so belongs between an attach and the next reset.
 */
#include "bench_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "names.h"
#include "reader/reader.h"
#include "reader/window_builder.h"
#include "support/table_check.h"

namespace {

// 0xFFF0 is 65520, 16 bytes short of 64 KiB: a table starting at 0 can fill every byte below it
// without touching the entry point.
constexpr uint32_t kLastParagraph = 0xFFF0;
constexpr std::size_t kStructureHeader = 4;

std::unique_ptr<GuardedWindow> WindowWith(const Bytes &table, uint32_t tableOffset,
                                          uint32_t entryPointOffset) {
    auto window = std::make_unique<GuardedWindow>();
    window->PutTable(table, tableOffset, entryPointOffset);
    return window;
}

// A file that cannot be opened gives an empty result rather than an error; the caller's size check
// then rejects it.
Bytes ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

Bytes CyclingTypesTable(std::size_t count, bool withText) {
    std::vector<uint8_t> kept;
    // The type numbers come from the reader's own list of record types, so the cycle follows that
    // list when it changes.
    ForEachRecordType(
        [&kept](auto type) { kept.push_back(decltype(type)::Record::kStructureType); });
    Bytes table;
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t type = kept[i % kept.size()];
        // Handles stay distinct in the largest table: 65520 / 6 = 10920 structures, well within 16
        // bits.
        auto handle = static_cast<uint16_t>(i);
        Bytes s = withText ? Structure(type, handle, {}, {"ab"}) : Structure(type, handle, {});
        table.insert(table.end(), s.begin(), s.end());
    }
    return table;
}

// Each structure takes 4 header bytes, the formatted bytes and 2 NULs, so one formatted byte makes
// 7 bytes and 9360 of them fill the largest table.
Bytes SingleTypeTable(uint8_t type, std::size_t count, const Bytes &formatted) {
    Bytes table;
    for (std::size_t i = 0; i < count; ++i) {
        Bytes s = Structure(type, static_cast<uint16_t>(i), formatted);
        table.insert(table.end(), s.begin(), s.end());
    }
    return table;
}

NamedWindow WorstCaseWindow(const std::string &name, const Bytes &table) {
    return {name, WindowWith(table, 0, kLastParagraph), true};
}

NamedWindow QueryWindow() {
    // The query benchmark reports a result of 0 as a failure, so the makers, texts and numbers
    // here must keep every query answering with something other than 0.
    Bytes table = Concat({
        Structure(0, 0x0000, Concat({{1, 2}, Word(0xE000), {3, 0x0F}, Bytes(8, 0x90)}),
                  {"NOLT BIOS Works", "V3.1.0.1", "03/01/2024"}),
        Structure(1, 0x0001, {1, 2, 3, 4}, {"NOLT", "Tolv 486", "1.0", "S-000001"}),
        Structure(2, 0x0002, {1, 2, 3, 4}, {"NOLT Computers", "TB-486", "1.0", "MB-000001"}),
        Structure(3, 0x0003, {1, 0x0A, 2, 3, 4}, {"NOLT", "1.0", "C-000001", "A-000001"}),
        Structure(4, 0x0004,
                  Concat({{1, 3, 0x0B, 2},
                          Dword(0x0000F4A1),
                          Dword(0x0383FBFF),
                          {3, 0x8C},
                          Word(66),
                          Word(200),
                          Word(166),
                          {0x41, 0x04}}),
                  {"CPU Socket", "GenuineIntel", "486DX4"}),
        Structure(127, 0x0005, {}),
    });
    // Not marked synthetic: type 127 is not among the types the reader keeps, so records and
    // structures need not be equal in number.
    return {kQueryWindow, WindowWith(table, 0x1000, 0x100), false};
}

std::vector<NamedWindow> SampleWindows(const std::string &directory) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // With the error code passed in, a directory that cannot be opened yields an empty range
    // instead of an exception.
    for (const auto &entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".bin") {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting keeps the benchmark order the same from run to run.
    std::sort(files.begin(), files.end());
    std::vector<NamedWindow> windows;
    for (const auto &path : files) {
        Bytes image = ReadFile(path);
        if (image.size() != kBiosWindowSize) {
            std::fprintf(stderr, "bench: %s is not a 64 KiB window; skipped\n", path.c_str());
            continue;
        }
        auto window = std::make_unique<GuardedWindow>();
        window->Put(0, image);
        windows.push_back({"sample:" + path.stem().string(), std::move(window), false});
    }
    return windows;
}

std::vector<NamedWindow> RealWindows() {
    using Build = bool (*)(const Bytes &capture, uint8_t *window);
    // Each capture is in a different format, so each file is paired with the builder that
    // understands it. The raw table carries no version of its own, hence the 3 and 0 passed with
    // it.
    const struct {
        const char *file;
        const char *name;
        Build build;
    } captures[] = {
        {"dell-precision-raw-table.bin", "real:dell-precision-3620",
         [](const Bytes &c, uint8_t *w) {
             BuiltWindowInfo info;
             return BuildBiosWindow(c.data(), c.size(), 3, 0, w, &info);
         }},
        {"lenovo-2347A49-dump-bin.bin", "real:lenovo-2347A49",
         [](const Bytes &c, uint8_t *w) {
             BuiltWindowInfo info;
             return BuildWindowFromDump(c.data(), c.size(), w, &info);
         }},
        {"surface-laptop-rsmb.bin", "real:surface-laptop-3",
         [](const Bytes &c, uint8_t *w) {
             BuiltWindowInfo info;
             return BuildWindowFromFirmwareTable(c.data(), c.size(), w, &info);
         }},
    };
    std::vector<NamedWindow> windows;
    for (const auto &capture : captures) {
        Bytes bytes = RealFixture(capture.file);
        auto window = std::make_unique<GuardedWindow>();
        // A missing fixture or a failed build drops that window alone; the others are still
        // returned.
        if (!bytes.empty() && capture.build(bytes, window->data())) {
            windows.push_back({capture.name, std::move(window), false});
        }
    }
    return windows;
}

TableSpan TableOf(const uint8_t *window) {
    AttachWindow(window);
    TableSpan span = {nullptr, 0};
    if (DMI_EntryPoint != nullptr) {
        // The subtraction is unsigned, so an address below the window wraps to a huge offset and
        // fails the same test as one past its end.
        auto offset =
            static_cast<uintptr_t>(reinterpret_cast<uintptr_t>(DMI_EntryPoint->TableAddress) -
                                   reinterpret_cast<uintptr_t>(window));
        if (offset < kBiosWindowSize) {
            span.start = window + offset;
            // A table at offset 0x1000 that claims 0xFFFF bytes is cut to the 0xF000 that remain.
            span.length =
                std::min<std::size_t>(DMI_EntryPoint->TableLength, kBiosWindowSize - offset);
        }
    }
    // Comes after the last use of DMI_EntryPoint, which is module state. The span points into the
    // window itself, so it stays valid for as long as the window lives.
    ResetModule();
    return span;
}

std::size_t BareWalk(TableSpan table) {
    const uint8_t *t = table.start;
    std::size_t end = table.length;
    std::size_t at = 0;
    std::size_t count = 0;
    // at never passes end, so the subtraction cannot wrap. An empty span stops here before its
    // null start is read.
    while (end - at >= kStructureHeader) {
        uint8_t length = t[at + 1];
        if (length < kStructureHeader || length > end - at) {
            break;
        }
        std::size_t p = at + length;
        // Stops at the first of two adjacent NULs. A bare header has them at 4 and 5, so the next
        // structure starts at 6; with "ab" they are at 6 and 7, and it starts at 8.
        while (p + 1 < end && (t[p] | t[p + 1]) != 0) {
            ++p;
        }
        // The string set ran out of table before its two NULs, so this structure is not counted.
        if (p + 1 >= end) {
            break;
        }
        at = p + 2;
        ++count;
    }
    return count;
}

std::size_t BareSearch(const uint8_t *window) {
    constexpr std::size_t kParagraph = 16;
    constexpr std::size_t kEntryPointBytes = 15;
    // The last probe is at 65520, where 15 bytes still fit; an anchor there costs all 4096 probes.
    for (std::size_t at = 0; at + kEntryPointBytes <= kBiosWindowSize; at += kParagraph) {
        if (window[at] == '_' && std::memcmp(window + at, "_DMI_", 5) == 0) {
            return at;
        }
    }
    return kBiosWindowSize;
}

std::size_t CountRecords() {
    std::size_t count = 0;
    ForEachRecord([&count](const auto &) { ++count; });
    return count;
}
