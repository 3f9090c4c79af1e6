// The test kit double's file reading: which files give a window, which
// window, and the line it writes about them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/table_bytes.h"
#include "testkit/window_file.h"

namespace {

Bytes BoardTable() {
    return Concat({Structure(2, 0x0200, {1, 2, 3, 4}, {"NOLT Computers", "TV-1", "1", "SN"}),
                   Structure(127, 0xFFFF, {})});
}

// A dump whose entry point names the table at `tableOffset` (it lies at 20h).
Bytes Dump(const Bytes &table, uint32_t tableOffset = 0x20) {
    return DumpBin(EntryPoint(tableOffset, static_cast<uint16_t>(table.size()), 0x27), table);
}

std::string Words(const WindowFileResult &result, std::size_t size) {
    DebugLine line;
    LineStart(&line);
    AppendWindowFileOutcome(&line, result, size);
    return line.text;
}

struct Case {
    const char *name;
    Bytes file;
    WindowFileOutcome outcome;
    const char *words; // a part of the debugger line
};

TEST(TestkitWindowFile, WhatEachFileGives) {
    Bytes image(kBiosWindowSize, 0);
    image[0] = 0x11;
    image[kBiosWindowSize - 1] = 0x99; // no entry point: still served as it is
    Bytes dumpLike = Dump(BoardTable());
    dumpLike.resize(kBiosWindowSize, 0); // 64 KiB: an image, whatever it begins with
    Bytes largestDump = Dump(BoardTable());
    largestDump.resize(kLargestSavedWindow, 0); // the largest file taken

    const Case cases[] = {
        {"image", image, WindowFileOutcome::Image, "64 KiB image"},
        {"64 KiB that begins as a dump", dumpLike, WindowFileOutcome::Image, "64 KiB image"},
        {"dump", Dump(BoardTable()), WindowFileOutcome::Dump, "2 structures built into a window"},
        {"dump of the largest size taken", largestDump, WindowFileOutcome::Dump,
         "2 structures built into a window"},
        {"empty file", {}, WindowFileOutcome::NeitherKind, "this file has 0)"},
        {"one byte short of an image", Bytes(kBiosWindowSize - 1, 0),
         WindowFileOutcome::NeitherKind, "this file has 65535)"},
        {"one byte over an image", Bytes(kBiosWindowSize + 1, 0), WindowFileOutcome::NeitherKind,
         "this file has 65537)"},
        {"cut entry point", Bytes{'_', 'D', 'M', 'I', '_', 0, 0}, WindowFileOutcome::NeitherKind,
         "no _SM_, _SM3_ or _DMI_ entry point"},
        {"table beyond the file", Dump(BoardTable(), 0x4000), WindowFileOutcome::TableOutside,
         "beyond the file's"},
        // A window the tool saved, cut short: its entry point names its table
        // by address, not by an offset in the file, as the tool tells it.
        {"saved window cut short", Concat({EntryPoint(0xF0010, 0x100), Bytes(0x200, 0)}),
         WindowFileOutcome::NeitherKind, "this file has 527)"},
        {"no whole structure", Dump(Bytes{2, 0x30, 0, 0, 1}), WindowFileOutcome::NoWholeStructure,
         "no whole structure"},
        {"empty table", Dump({}), WindowFileOutcome::NoWholeStructure, "no whole structure"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes window(kBiosWindowSize, 0xEE);
        WindowFileResult result =
            WindowFromFile(c.file.empty() ? nullptr : c.file.data(), c.file.size(), window.data());
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_NE(Words(result, c.file.size()).find(c.words), std::string::npos)
            << Words(result, c.file.size());
        if (c.outcome == WindowFileOutcome::Image) {
            EXPECT_EQ(window, c.file);
        } else if (c.outcome == WindowFileOutcome::Dump) {
            Bytes built(kBiosWindowSize, 0);
            ASSERT_TRUE(BuildWindowFromDump(c.file.data(), c.file.size(), built.data(), nullptr));
            EXPECT_EQ(window, built); // the window builder's window, byte for byte
        } else {
            EXPECT_EQ(window, Bytes(kBiosWindowSize, 0)) << "nothing of a refused file is left";
        }
    }
}

TEST(TestkitWindowFile, TooLargeIsRefusedBeforeItIsRead) {
    Bytes window(kBiosWindowSize, 0xEE);
    // A file far larger than any window is never read: a one-byte buffer
    // stands for it, and ASan would see any read past it.
    uint8_t byte = 0;
    WindowFileResult result = WindowFromFile(&byte, kLargestSavedWindow + 1, window.data());
    EXPECT_EQ(result.outcome, WindowFileOutcome::TooLarge);
    EXPECT_FALSE(Serves(result));
    EXPECT_EQ(window, Bytes(kBiosWindowSize, 0));
}

TEST(TestkitWindowFile, TruncatedDumpSaysSo) {
    Bytes big;
    for (uint16_t handle = 0; big.size() < kBiosWindowSize; ++handle) {
        big = Concat({big, Structure(11, handle, {1}, {std::string(200, 'x')})});
    }
    // An SMBIOS 3.0 entry point, whose 32-bit maximum size states it all.
    const Bytes file = DumpBin(Sm3EntryPoint(static_cast<uint32_t>(big.size()), 3, 0, 0x20), big);
    Bytes window(kBiosWindowSize, 0);
    WindowFileResult result = WindowFromFile(file.data(), file.size(), window.data());
    ASSERT_EQ(result.outcome, WindowFileOutcome::Dump);
    EXPECT_TRUE(result.built.truncated);
    EXPECT_NE(Words(result, file.size()).find("does not fit in 64 KiB"), std::string::npos);
}

TEST(TestkitWindowFile, LineIsCutNeverOverrun) {
    DebugLine line;
    LineStart(&line);
    LineAppend(&line, "x");
    LineAppendNumber(&line, 18446744073709551615ull);
    EXPECT_STREQ(line.text, "x18446744073709551615");
    std::string name(3 * sizeof line.text, 'n');
    LineAppend(&line, name.c_str());
    LineAppendNumber(&line, 7);
    EXPECT_EQ(line.length, sizeof line.text - 1);
    EXPECT_EQ(std::strlen(line.text), line.length);
}

} // namespace
