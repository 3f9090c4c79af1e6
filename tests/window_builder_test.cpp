// The window builder: the window it lays out, the entry points it reads, the
// dump files and firmware-table buffers it takes, and that the reader finds
// in a built window every structure that was placed.
#include <gtest/gtest.h>

#include <cstring>

#include "reader/reader.h"
#include "reader/window_builder.h"
#include "support/fixture.h"
#include "support/table_check.h"
#include "tolvdmi.h"

namespace {

constexpr uint32_t kTablePhysical = 0xF0010;

uint16_t WordAt(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t DwordAt(const uint8_t *p) {
    return WordAt(p) | static_cast<uint32_t>(WordAt(p + 2)) << 16;
}

uint8_t ByteSum(const uint8_t *p, std::size_t n) {
    uint8_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum = static_cast<uint8_t>(sum + p[i]);
    }
    return sum;
}

bool AllZero(const uint8_t *p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

Bytes SmallTable() {
    return Concat({Structure(0, 0x10, {1, 2, 0, 0xE8, 3, 0}, {"Vendor", "1.0", "01/01/2001"}),
                   Structure(2, 0x20, {1, 0, 0, 0}, {"Board maker"}), Structure(200, 0x30, {7, 7}),
                   Structure(127, 0x40, {})});
}

// The entry point of a built window, and everything that must hold of it
// whatever the table: anchor, checksum, table address, nothing else written
// outside the table.
void ExpectBuiltEntryPoint(const uint8_t *w, std::size_t tableBytes, unsigned structures,
                           uint8_t revision) {
    EXPECT_EQ(std::memcmp(w, "_DMI_", 5), 0);
    EXPECT_EQ(ByteSum(w, 15), 0) << "checksum";
    EXPECT_EQ(WordAt(w + 6), tableBytes);
    EXPECT_EQ(DwordAt(w + 8), kTablePhysical);
    EXPECT_EQ(WordAt(w + 12), structures);
    EXPECT_EQ(w[14], revision);
    EXPECT_TRUE(AllZero(w + 15, 1));
    EXPECT_TRUE(AllZero(w + 0x10 + tableBytes, kBiosWindowSize - 0x10 - tableBytes));
}

class WindowBuilderTest : public ::testing::Test {
  protected:
    void TearDown() override { ResetModule(); }

    // Attaches the reader to the built window and checks that it took the
    // built entry point and recorded exactly the structures `expected`
    // holds (those among them of the types the reader keeps).
    void ExpectReaderSees(const std::vector<SeenStructure> &expected) {
        AttachWindow(window.data());
        EXPECT_TRUE(ShownMessages().empty());
        ASSERT_NE(DMI_EntryPoint, nullptr);
        EXPECT_EQ(DMI_EntryPoint->TableAddress, window.data() + 0x10);
        EXPECT_EQ(RecordedStructures(), ReadableByReader(expected));
    }

    GuardedWindow window;
    BuiltWindowInfo info = {};
};

TEST_F(WindowBuilderTest, UnusableArguments) {
    BuiltWindowInfo unused;
    EXPECT_FALSE(BuildBiosWindow(nullptr, 0, 2, 7, nullptr, &unused));
    std::memset(window.data(), 0xAA, kBiosWindowSize);
    EXPECT_FALSE(BuildBiosWindow(nullptr, 20, 2, 7, window.data(), &info));
    EXPECT_TRUE(AllZero(window.data(), kBiosWindowSize));
}

TEST_F(WindowBuilderTest, RevisionFromVersion) {
    struct Case {
        uint8_t major, minor, revision;
        unsigned isDmi20;
    } cases[] = {
        {2, 0, 0x20, 1}, {2, 7, 0x27, 1}, {3, 0, 0x30, 1},  {3, 2, 0x32, 1},
        {1, 9, 0x19, 0}, {0, 0, 0x00, 0}, {2, 12, 0x29, 1}, {10, 0, 0x99, 1},
    };
    const Bytes table = SmallTable();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << +c.major << "." << +c.minor);
        std::memset(window.data(), 0xAA, kBiosWindowSize);
        ASSERT_TRUE(
            BuildBiosWindow(table.data(), table.size(), c.major, c.minor, window.data(), &info));
        EXPECT_EQ(info.tableBytesPlaced, table.size());
        EXPECT_EQ(info.structuresPlaced, 4u);
        EXPECT_FALSE(info.truncated);
        ExpectBuiltEntryPoint(window.data(), table.size(), 4, c.revision);
        EXPECT_EQ(std::memcmp(window.data() + 0x10, table.data(), table.size()), 0);
        ExpectReaderSees(WalkRawTable(table, false));
        EXPECT_EQ(DMI_IsDMI20BIOS(), c.isDmi20);
    }
}

TEST_F(WindowBuilderTest, EmptyTableStillGivesAnEntryPoint) {
    ASSERT_TRUE(BuildBiosWindow(nullptr, 0, 2, 4, window.data(), &info));
    EXPECT_EQ(info.tableBytesPlaced, 0u);
    EXPECT_EQ(info.structuresPlaced, 0u);
    EXPECT_FALSE(info.truncated);
    ExpectBuiltEntryPoint(window.data(), 0, 0, 0x24);
    ExpectReaderSees({});
    EXPECT_EQ(DMI_IsDMI20BIOS(), 1u);
}

// Only whole structures are placed; the walk stops at the first one that is
// malformed, and the entry point counts what was placed.
TEST_F(WindowBuilderTest, PlacesTheRunOfWholeStructures) {
    const Bytes good = Structure(2, 0x20, {1, 0, 0, 0}, {"Board"});
    // A structure that cannot be framed ends the table even when whole ones
    // follow, since where the next one starts is no longer known.
    struct Case {
        const char *name;
        Bytes tail;
    } cases[] = {
        {"Length below 4", Concat({StructureWithLength(1, 3, 0x30, {}, {}), good})},
        {"Length past the table", Concat({StructureWithLength(1, 200, 0x30, {1}, {}), good})},
        {"header cut", {1, 8, 0}},
        {"string set without its second NUL", {1, 4, 0x30, 0, 'a', 'b', 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes table = Concat({good, c.tail});
        ASSERT_TRUE(BuildBiosWindow(table.data(), table.size(), 2, 7, window.data(), &info));
        EXPECT_EQ(info.tableBytesPlaced, good.size());
        EXPECT_EQ(info.structuresPlaced, 1u);
        EXPECT_FALSE(info.truncated);
        ExpectBuiltEntryPoint(window.data(), good.size(), 1, 0x27);
        ExpectReaderSees({{2, 0x20}});
    }
}

// Tables of 3.0 and later end at their end-of-table structure; a 2.x table
// keeps structures that follow one.
TEST_F(WindowBuilderTest, EndOfTableEndsOnlyLaterTables) {
    const Bytes before = Structure(0, 1, {0, 0, 0, 0, 0, 0}, {});
    const Bytes end = Structure(127, 2, {});
    const Bytes after = Structure(4, 3, {1}, {"Socket"});
    const Bytes table = Concat({before, end, after});

    ASSERT_TRUE(BuildBiosWindow(table.data(), table.size(), 3, 1, window.data(), &info));
    EXPECT_EQ(info.tableBytesPlaced, before.size() + end.size());
    EXPECT_EQ(info.structuresPlaced, 2u);
    EXPECT_TRUE(info.endedAtEndOfTable);
    ExpectReaderSees({{0, 1}});

    ASSERT_TRUE(BuildBiosWindow(table.data(), table.size(), 2, 8, window.data(), &info));
    EXPECT_EQ(info.tableBytesPlaced, table.size());
    EXPECT_EQ(info.structuresPlaced, 3u);
    EXPECT_FALSE(info.endedAtEndOfTable);
    ExpectReaderSees({{0, 1}, {4, 3}});

    // A 3.x table without one, or cut before it, is not known to be whole.
    const Bytes cut = Concat({before, after});
    ASSERT_TRUE(BuildBiosWindow(cut.data(), cut.size(), 3, 1, window.data(), &info));
    EXPECT_FALSE(info.endedAtEndOfTable);

    // A 3.x table that ends before the window's room does is whole, however
    // much follows its end-of-table structure: nothing was left out.
    const Bytes longer = Concat({table, SystemOfSize(5, kBuiltTableRoom)});
    ASSERT_TRUE(BuildBiosWindow(longer.data(), longer.size(), 3, 1, window.data(), &info));
    EXPECT_EQ(info.structuresPlaced, 2u);
    EXPECT_TRUE(info.endedAtEndOfTable);
    EXPECT_FALSE(info.truncated);
}

// FFF0h bytes of room, F0010h to FFFFFh: a table of exactly that size fits
// whole, its last structure ending at the window's last byte; one structure
// more is left out, and so is a structure that straddles the end. The size
// is written out, not taken from the builder, so that a room cut short
// cannot pass for the whole.
TEST_F(WindowBuilderTest, TableLargerThanTheWindowKeepsWholeStructures) {
    uint16_t last = 0;
    const Bytes exact = TableOfSize(0xFFF0, &last);
    ASSERT_EQ(exact.size(), 0xFFF0u);
    const Bytes allButLast(exact.begin(),
                           exact.begin() + static_cast<long>(StructureStart(exact, last)));
    const unsigned count = last + 1u;
    const auto handle = static_cast<uint16_t>(count);

    struct Case {
        const char *name;
        Bytes table;
        std::size_t placedBytes;
        unsigned placedCount;
        bool truncated;
    } cases[] = {
        {"exactly the room", exact, exact.size(), count, false},
        {"one structure more", Concat({exact, SystemOfSize(handle, 40)}), exact.size(), count,
         true},
        {"a structure across the end", Concat({allButLast, SystemOfSize(handle, 3000)}),
         allButLast.size(), count - 1, true},
        {"a malformed tail beyond the room", Concat({exact, {1, 2, 0, 0}}), exact.size(), count,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(BuildBiosWindow(c.table.data(), c.table.size(), 2, 6, window.data(), &info));
        EXPECT_EQ(info.tableBytesPlaced, c.placedBytes);
        EXPECT_EQ(info.structuresPlaced, c.placedCount);
        EXPECT_EQ(info.truncated, c.truncated);
        ExpectBuiltEntryPoint(window.data(), c.placedBytes, c.placedCount, 0x26);
        std::vector<SeenStructure> walked = WalkRawTable(c.table, false);
        walked.resize(c.placedCount);
        ExpectReaderSees(walked);
    }
}

// A table that holds "_DMI_" on a paragraph of the window does not mislead
// the reader: the built entry point comes first.
TEST_F(WindowBuilderTest, AnchorInsideTheTableIsNotTaken) {
    // The table starts at window offset 10h and its first text at table
    // offset 5: a first text of 10 characters puts the second one at table
    // offset 10h, window offset 20h.
    const Bytes table = Concat({Structure(11, 5, {2}, {"abcdefghij", "_DMI_ and more"}),
                                Structure(2, 6, {1, 0, 0, 0}, {"Board"})});
    ASSERT_EQ(std::memcmp(table.data() + 0x10, "_DMI_", 5), 0);
    ASSERT_TRUE(BuildBiosWindow(table.data(), table.size(), 2, 3, window.data(), &info));
    ExpectReaderSees({{11, 5}, {2, 6}});
    EXPECT_EQ(+DMI_EntryPoint->TableLength, table.size());
}

// Every read of an entry point is checked against its size: a buffer cut
// anywhere before its last field is refused (and ASan would catch a read
// past the vector).
TEST(EntryPointTest, DecodesEveryKindAndRefusesCutOnes) {
    Bytes sm2 = Concat({{'_', 'S', 'M', '_', 0, 0x1F, 2, 7, 0, 0, 0, 0, 0, 0, 0, 0},
                        EntryPoint(0x000E1234, 0x0AB0, 0x27, 69)});
    Bytes sm3 = Sm3EntryPoint(0x12345, 3, 2, 0x189ABCDEFull);
    Bytes legacy = EntryPoint(0xF5000, 0x321, 0x24, 9);
    struct Case {
        const char *name;
        Bytes bytes;
        std::size_t needed;
        SmbiosEntryPointInfo expected;
    } cases[] = {
        {"_SM_", sm2, 0x1C, {2, 7, 0xE1234, 0xAB0}},
        {"_SM3_", sm3, 0x18, {3, 2, 0x189ABCDEFull, 0x12345}},
        {"_DMI_", legacy, 15, {2, 4, 0xF5000, 0x321}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t size = 0; size <= c.bytes.size(); ++size) {
            const Bytes cut(c.bytes.begin(), c.bytes.begin() + size);
            SmbiosEntryPointInfo out = {};
            bool ok = ParseSmbiosEntryPoint(cut.data(), size, &out);
            EXPECT_EQ(ok, size >= c.needed) << "size " << size;
            if (ok) {
                EXPECT_EQ(out.major, c.expected.major);
                EXPECT_EQ(out.minor, c.expected.minor);
                EXPECT_EQ(out.tableAddress, c.expected.tableAddress);
                EXPECT_EQ(out.tableMaxLength, c.expected.tableMaxLength);
            }
        }
    }
    SmbiosEntryPointInfo out;
    Bytes noLegacy = sm2;
    noLegacy[0x10] = 'X';
    EXPECT_FALSE(ParseSmbiosEntryPoint(noLegacy.data(), noLegacy.size(), &out));
    const Bytes none(32, 0);
    EXPECT_FALSE(ParseSmbiosEntryPoint(none.data(), none.size(), &out));
    EXPECT_FALSE(ParseSmbiosEntryPoint(nullptr, 32, &out));
}

// What the bytes each checksum covers add up to, for every kind of entry
// point, within the bytes there are; and which entry point's checksums an
// area gives: the "_SM_" one around its first "_DMI_", else the "_DMI_"
// itself, else the first "_SM3_" (never a "_SM_" anchor before that).
TEST(EntryPointTest, ChecksumsOfEachKindAndOfTheAreasEntryPoint) {
    auto plus = [](Bytes ep, std::size_t at, int by) {
        ep[at] = static_cast<uint8_t>(ep[at] + by);
        return ep;
    };
    const Bytes legacy = EntryPoint(0xF1000, 0x100);
    const Bytes sm2 = Sm2EntryPoint(0x100, 2, 8, 0x1F, 0xF1000);
    // Of 1Eh bytes, its "_DMI_" part lacks its last byte.
    const Bytes sm2Short = Sm2EntryPoint(0x100, 2, 8, 0x1E);
    struct Case {
        const char *what;
        Bytes bytes;
        const char *anchor;
        std::size_t covered;
        uint8_t sum;
        bool intermediate;
        uint8_t intermediateSum;
    };
    const Case cases[] = {
        {"_DMI_", legacy, "_DMI_", 15, 0, false, 0},
        {"_DMI_ one off", plus(legacy, 5, 1), "_DMI_", 15, 1, false, 0},
        {"_SM_", sm2, "_SM_", 0x1F, 0, true, 0},
        {"_SM_ of 1Eh bytes", sm2Short, "_SM_", 0x1E, 0, true, ByteSum(sm2Short.data() + 0x10, 14)},
        {"_SM_, its part one off", plus(plus(sm2, 0x15, 1), 0x04, -1), "_SM_", 0x1F, 0, true, 1},
        {"_SM_ cut after 14h bytes", Bytes(sm2.begin(), sm2.begin() + 0x14), "_SM_", 0x14,
         ByteSum(sm2.data(), 0x14), true, ByteSum(sm2.data() + 0x10, 4)},
        {"_SM3_ two off", plus(Sm3EntryPoint(0x100, 3, 0), 0x0B, 2), "_SM3_", 0x18, 2, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EntryPointSums sums;
        ASSERT_TRUE(SumEntryPoint(c.bytes.data(), c.bytes.size(), &sums));
        EXPECT_STREQ(sums.anchor, c.anchor);
        EXPECT_EQ(sums.covered, c.covered);
        EXPECT_EQ(sums.sum, c.sum);
        EXPECT_EQ(sums.hasIntermediate, c.intermediate);
        EXPECT_EQ(sums.intermediateSum, c.intermediateSum);
        EXPECT_EQ(ChecksumsRight(sums), c.sum == 0 && c.intermediateSum == 0);
    }
    EntryPointSums sums;
    const Bytes none(32, 0);
    EXPECT_FALSE(SumEntryPoint(none.data(), none.size(), &sums));

    struct AreaCase {
        const char *what;
        std::vector<std::pair<uint32_t, Bytes>> put;
        const char *anchor;
        uint8_t sum;
    };
    const AreaCase areas[] = {
        {"_SM_ around _DMI_", {{0x100, plus(sm2, 0x07, 1)}}, "_SM_", 1},
        {"bare _DMI_", {{0x110, plus(legacy, 0x0E, 1)}}, "_DMI_", 1},
        {"_SM3_ after a _SM_ anchor without its part",
         {{0x100, {'_', 'S', 'M', '_'}}, {0x110, plus(Sm3EntryPoint(0x100, 3, 0), 0x0B, 3)}},
         "_SM3_",
         3},
    };
    for (const AreaCase &c : areas) {
        SCOPED_TRACE(c.what);
        GuardedWindow area;
        for (const auto &[offset, bytes] : c.put) {
            area.Put(offset, bytes);
        }
        EntryPointSums sums = DecidedEntryPointSums(area.data(), DecideBiosArea(area.data()));
        EXPECT_STREQ(sums.anchor, c.anchor);
        EXPECT_EQ(sums.sum, c.sum);
    }
}

TEST(EntryPointTest, FindsTheFirstAnchorAndKnowsWhereItsTableLies) {
    GuardedWindow w;
    SmbiosEntryPointInfo ep;
    EXPECT_FALSE(FindWindowEntryPoint(w.data(), &ep));
    w.Put(0xFFF0, EntryPoint(0xF0000, 0x10, 0x28));
    ASSERT_TRUE(FindWindowEntryPoint(w.data(), &ep));
    EXPECT_EQ(ep.minor, 8);
    w.Put(0x208, EntryPoint(0xF1000, 0x10)); // not on a paragraph
    w.Put(0x200, EntryPoint(0xF2000, 0x20, 0x23));
    ASSERT_TRUE(FindWindowEntryPoint(w.data(), &ep));
    EXPECT_EQ(ep.tableAddress, 0xF2000u);

    struct Case {
        uint64_t address;
        uint32_t length;
        bool inside;
    } cases[] = {
        {0xF0000, 0x10000, true},
        {0xFFFF0, 0x10, true},
        {0xFFFF0, 0x11, false},
        {0xEFFFF, 0x10, false},
        {0xBFF00000, 4, false},
        {0x100000, 0, true},
        {0xFFFFFFFFFFFFFFFFull, 2, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TableLiesInWindow({2, 1, c.address, c.length}), c.inside)
            << std::hex << c.address << "+" << c.length;
    }
}

TEST_F(WindowBuilderTest, DumpFiles) {
    const Bytes table = SmallTable();
    const uint16_t length = static_cast<uint16_t>(table.size());

    // A legacy entry point, and a 3.x one whose maximum size goes beyond the
    // file: the table is what the file holds.
    const Bytes legacy = DumpBin(EntryPoint(0x20, length, 0x25), table);
    ASSERT_TRUE(BuildWindowFromDump(legacy.data(), legacy.size(), window.data(), &info));
    ExpectBuiltEntryPoint(window.data(), table.size(), 4, 0x25);
    ExpectReaderSees(WalkRawTable(table, false));

    const Bytes sm3 = DumpBin(Sm3EntryPoint(0x4000, 3, 1, 0x20), table);
    ASSERT_TRUE(BuildWindowFromDump(sm3.data(), sm3.size(), window.data(), &info));
    ExpectBuiltEntryPoint(window.data(), table.size(), 4, 0x31);

    // A 2.x length beyond the file's end keeps the whole structures held.
    const Bytes cut(legacy.begin(), legacy.end() - 3);
    ASSERT_TRUE(BuildWindowFromDump(cut.data(), cut.size(), window.data(), &info));
    EXPECT_EQ(info.structuresPlaced, 3u);

    struct Case {
        const char *name;
        Bytes file;
    } refused[] = {
        {"no entry point", DumpBin(Bytes(16, 0), table)},
        {"empty file", {}},
        {"table beyond the file", DumpBin(EntryPoint(0x2000, length), table)},
        {"physical address", DumpBin(EntryPoint(0xF1000, length), table)},
        {"64-bit address", DumpBin(Sm3EntryPoint(0x100, 3, 1, 0x100000020ull), table)},
        {"table at the end of the file", DumpBin(EntryPoint(0x20, length), {})},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        std::memset(window.data(), 0xAA, kBiosWindowSize);
        EXPECT_FALSE(BuildWindowFromDump(c.file.data(), c.file.size(), window.data(), &info));
        EXPECT_TRUE(AllZero(window.data(), kBiosWindowSize));
    }
}

// A dump whose table offset is the file's size: an empty table when the
// entry point announces none, else a table outside the file; an offset one
// past the end is outside either way.
TEST_F(WindowBuilderTest, DumpWhoseTableStartsAtItsEnd) {
    struct Case {
        const char *name;
        Bytes entryPoint; // names its table at offset 20h
        std::size_t size; // the file's size
        uint8_t revision; // of the built window; 0: refused
    } cases[] = {
        {"_DMI_ of length 0", EntryPoint(0x20, 0, 0x27), 0x20, 0x27},
        {"_SM3_ of at most 0 bytes", Sm3EntryPoint(0, 3, 1, 0x20), 0x20, 0x31},
        {"_DMI_ of length 1", EntryPoint(0x20, 1, 0x27), 0x20, 0},
        {"_SM3_ of at most 1 byte", Sm3EntryPoint(1, 3, 1, 0x20), 0x20, 0},
        {"_DMI_ of length 0, one byte short", EntryPoint(0x20, 0, 0x27), 0x1F, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.entryPoint;
        file.resize(c.size, 0);
        std::memset(window.data(), 0xAA, kBiosWindowSize);
        ASSERT_EQ(BuildWindowFromDump(file.data(), file.size(), window.data(), &info),
                  c.revision != 0);
        if (c.revision != 0) {
            EXPECT_EQ(info.structuresPlaced, 0u);
            ExpectBuiltEntryPoint(window.data(), 0, 0, c.revision);
        } else {
            EXPECT_TRUE(AllZero(window.data(), kBiosWindowSize));
        }
    }
}

// What a saved window file is, for the tool and the test kit alike: the
// size of an image, else a dump's entry point at its start, with the limits
// on each side of each boundary.
TEST(SavedWindowTest, ImageDumpNeitherOrTooLarge) {
    auto sized = [](Bytes bytes, std::size_t size) {
        bytes.resize(size, 0);
        return bytes;
    };
    const Bytes dump = DumpBin(EntryPoint(0x20, 4, 0x27), Structure(2, 1, {}));
    struct Case {
        const char *name;
        Bytes file;
        std::size_t size; // stated; the bytes beyond `file` are never read
        SavedWindowKind kind;
    } cases[] = {
        {"64 KiB of zeros", Bytes(kBiosWindowSize, 0), kBiosWindowSize, SavedWindowKind::Image},
        {"a dump of 64 KiB", sized(dump, kBiosWindowSize), kBiosWindowSize, SavedWindowKind::Image},
        {"a dump", dump, dump.size(), SavedWindowKind::Dump},
        {"a dump whose table lies beyond it", DumpBin(EntryPoint(0x4000, 4, 0x27), {}), 0x20,
         SavedWindowKind::Dump},
        {"a window cut short: its table at F0010h", sized(EntryPoint(0xF0010, 4), 0x200), 0x200,
         SavedWindowKind::Neither},
        {"a table at EFFFFh", sized(EntryPoint(0xEFFFF, 4), 0x200), 0x200, SavedWindowKind::Dump},
        {"one byte short of an image", Bytes(kBiosWindowSize - 1, 0), kBiosWindowSize - 1,
         SavedWindowKind::Neither},
        {"empty", {}, 0, SavedWindowKind::Neither},
        {"the largest taken", dump, kLargestSavedWindow, SavedWindowKind::Dump},
        {"one byte more", dump, kLargestSavedWindow + 1, SavedWindowKind::TooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KindOfSavedWindow(c.file.empty() ? nullptr : c.file.data(), c.size), c.kind);
    }
}

TEST_F(WindowBuilderTest, FirmwareTableBuffers) {
    const Bytes table = SmallTable();
    const Bytes buffer = Concat({{0, 3, 4, 0}, Dword(static_cast<uint32_t>(table.size())), table});
    ASSERT_TRUE(BuildWindowFromFirmwareTable(buffer.data(), buffer.size(), window.data(), &info));
    ExpectBuiltEntryPoint(window.data(), table.size(), 4, 0x34);
    ExpectReaderSees(WalkRawTable(table, true));

    const Bytes longer = Concat({{0, 2, 8, 0}, Dword(0x10000), table});
    ASSERT_TRUE(BuildWindowFromFirmwareTable(longer.data(), longer.size(), window.data(), &info));
    ExpectBuiltEntryPoint(window.data(), table.size(), 4, 0x28);

    const Bytes header(7, 0);
    EXPECT_FALSE(BuildWindowFromFirmwareTable(header.data(), header.size(), window.data(), &info));
    EXPECT_FALSE(BuildWindowFromFirmwareTable(nullptr, 0, window.data(), &info));
}

// The captured tables of real machines, each in the form it was captured in.
class RealTableTest : public WindowBuilderTest {
  protected:
    // The reader's texts of the first BIOS and base-board records.
    void ExpectTexts(const char *vendor, const char *version, const char *board,
                     const char *product) {
        const DMI_BIOSInfo *bios = FirstRecord<DMI_BIOSInfo>();
        const DMI_BaseBoardInfo *mb = FirstRecord<DMI_BaseBoardInfo>();
        ASSERT_NE(bios, nullptr);
        ASSERT_NE(mb, nullptr);
        EXPECT_STREQ(bios->Vendor, vendor);
        EXPECT_STREQ(bios->BIOSVersion, version);
        EXPECT_STREQ(mb->Manufacturer, board);
        EXPECT_STREQ(mb->Product, product);
    }
};

#define LOAD_OR_SKIP(var, name)                                                                    \
    const Bytes var = RealFixture(name);                                                           \
    if (var.empty()) {                                                                             \
        GTEST_SKIP() << "the real table " name " is not present in " << RealFixturesDir();         \
    }

TEST_F(RealTableTest, LenovoDumpBin) {
    LOAD_OR_SKIP(file, "lenovo-2347A49-dump-bin.bin");
    ASSERT_TRUE(BuildWindowFromDump(file.data(), file.size(), window.data(), &info));
    const Bytes table(file.begin() + 0x20, file.end());
    const std::vector<SeenStructure> walked = WalkRawTable(table, false);
    ASSERT_EQ(walked.size(), 69u); // dmidecode --from-dump: 69 structures
    EXPECT_EQ(info.structuresPlaced, walked.size());
    EXPECT_EQ(info.tableBytesPlaced, 0xAB0u);
    ExpectBuiltEntryPoint(window.data(), 0xAB0, 69, 0x27);
    ExpectReaderSees(walked);
    ExpectTexts("LENOVO", "G1ET45WW (1.20 )", "LENOVO", "2347A49");
}

TEST_F(RealTableTest, DellRawTable) {
    LOAD_OR_SKIP(table, "dell-precision-raw-table.bin");
    ASSERT_TRUE(BuildBiosWindow(table.data(), table.size(), 3, 0, window.data(), &info));
    const std::vector<SeenStructure> walked = WalkRawTable(table, true);
    ASSERT_EQ(walked.size(), 99u);
    EXPECT_EQ(info.structuresPlaced, walked.size());
    EXPECT_EQ(info.tableBytesPlaced, table.size());
    ExpectBuiltEntryPoint(window.data(), table.size(), 99, 0x30);
    ExpectReaderSees(walked);
    ExpectTexts("Dell Inc.", "2.1.9", "Dell Inc.", "09WH54");
}

TEST_F(RealTableTest, SurfaceFirmwareTable) {
    LOAD_OR_SKIP(buffer, "surface-laptop-rsmb.bin");
    ASSERT_TRUE(BuildWindowFromFirmwareTable(buffer.data(), buffer.size(), window.data(), &info));
    const Bytes table(buffer.begin() + 8, buffer.end());
    const std::vector<SeenStructure> walked = WalkRawTable(table, true);
    ASSERT_EQ(walked.size(), 20u);
    EXPECT_EQ(info.structuresPlaced, walked.size());
    ExpectBuiltEntryPoint(window.data(), table.size(), 20, 0x32);
    ExpectReaderSees(walked);
    ExpectTexts("Microsoft Corporation", "1.2238.140", "Microsoft Corporation", "Surface Laptop 3");
}

} // namespace
