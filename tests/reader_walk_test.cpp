// Entry-point search and table walk: where the anchor may stand, how the walk
// frames each structure, and that nothing outside the window is read.
#include <gtest/gtest.h>

#include <cstring>

#include "reader/reader.h"
#include "reader/record_heap.h"
#include "support/fixture.h"
#include "support/record_visit.h"

namespace {

// Only the first of the four string numbers is set, so a board built here carries a Manufacturer
// and no other text. Its size is 4 header bytes, 4 formatted bytes, the text and two NULs: 11
// bytes for "a".
Bytes Board(uint16_t handle, const std::string &maker) {
    return Structure(2, handle, {1, 0, 0, 0}, {maker});
}

class WalkTest : public ::testing::Test {
  protected:
    // The reader keeps its entry point, record lists and heap in globals. Without this reset, one
    // test's records would still be there when the next one counts its own.
    void TearDown() override { ResetModule(); }
};

// A null window has a result of its own and stays silent, unlike a window that was searched in
// vain, which shows a message.
TEST_F(WalkTest, NoWindowMeansNoEntryPointAndNoMessage) {
    EXPECT_EQ(AttachWindow(nullptr), ReaderResult::NoWindow);
    EXPECT_EQ(DMI_EntryPoint, nullptr);
    EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(WalkTest, WindowWithoutAnchorShowsTheMessageOnce) {
    GuardedWindow w;
    // Four of the five anchor characters match here, so a search that compared only "_DMI" would
    // stop at this place.
    w.Put(0x100, {'_', 'D', 'M', 'I', 'X'}); // "_DMI" then not "_"
    w.Put(0x208, EntryPoint(0xF1000, 0));    // not on a paragraph
    EXPECT_EQ(AttachWindow(w.data()), ReaderResult::NoEntryPoint);
    EXPECT_EQ(DMI_EntryPoint, nullptr);
    EXPECT_EQ(DMI_TablePhysicalAddress, 0u);
    ASSERT_EQ(ShownMessages().size(), 1u);
    EXPECT_EQ(ShownMessages()[0], "Can't find DMI Entry Point");
}

TEST_F(WalkTest, AnchorPlacement) {
    struct Case {
        uint32_t offset;
        // The search steps through paragraphs of 16 bytes: 0000h is the first, FFF0h the last one
        // in the window. The two offsets ending in 8 lie between paragraphs and must not be found,
        // even with a correct anchor.
        bool found;
    } cases[] = {{0x0000, true}, {0x0010, true}, {0xFFF0, true}, {0x0008, false}, {0xFFF8, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        GuardedWindow w;
        // An entry point that would cross the end of the 64 KiB window is replaced by its bare
        // anchor, which still fits: FFF8h + 5 = FFFDh. The checks below need the full structure,
        // so the offsets marked as found must have room for it.
        w.Put(c.offset, EntryPoint(0xF1000, 0, 0x20, 7).size() + c.offset <= 0x10000
                            ? EntryPoint(0xF1000, 0, 0x20, 7)
                            : Bytes{'_', 'D', 'M', 'I', '_'});
        EXPECT_EQ(AttachWindow(w.data()),
                  c.found ? ReaderResult::Read : ReaderResult::NoEntryPoint);
        ASSERT_EQ(DMI_EntryPoint != nullptr, c.found);
        if (c.found) {
            // Unary plus turns the member into a plain value, so gtest binds no reference to the
            // member itself. It also promotes byte fields to int, which makes failures print as
            // numbers.
            EXPECT_EQ(+DMI_EntryPoint->BCDRevision, 0x20);
            EXPECT_EQ(+DMI_EntryPoint->NumberOfStructures, 7);
            // The window stands for physical F0000h to FFFFFh, so table address F1000h becomes
            // offset 1000h in the caller's buffer.
            EXPECT_EQ(+DMI_EntryPoint->TableAddress, w.data() + 0x1000);
            EXPECT_EQ(std::memcmp(DMI_EntryPoint->Anchor, "_DMI_", 5), 0);
        }
    }
}

// The revisions 23h and 24h tell the two valid entry points apart. Reading 23h proves that the
// search goes upward and stops at the first full match, and that the near miss at 40h did not end
// it.
TEST_F(WalkTest, FirstAnchorWinsAndAFalseOneIsPassedOver) {
    GuardedWindow w;
    w.Put(0x40, {'_', 'D', 'M', 'I', '-'});
    w.Put(0x50, EntryPoint(0xF2000, 0, 0x23));
    w.Put(0x60, EntryPoint(0xF3000, 0, 0x24));
    AttachWindow(w.data());
    ASSERT_NE(DMI_EntryPoint, nullptr);
    EXPECT_EQ(+DMI_EntryPoint->BCDRevision, 0x23);
}

TEST_F(WalkTest, ChecksumIsNotVerified) {
    GuardedWindow w;
    Bytes ep = EntryPoint(0xF1000, 0);
    // Byte 5 follows the five anchor characters. The XOR turns its value x into 255 - x, a change
    // by an odd number, so the byte sum modulo 256 is certain to differ from before.
    ep[5] ^= 0xFF;
    w.Put(0x100, ep);
    AttachWindow(w.data());
    EXPECT_NE(DMI_EntryPoint, nullptr);
}

TEST_F(WalkTest, TablesOutsideTheWindowKeepTheEntryPointButGiveNoRecords) {
    Bytes table = Board(1, "NOLT");
    // Physical addresses below, at the end of, and above the window.
    for (uint32_t physical : {0x000E0000u, 0x00100000u, 0xFFFFFFF0u, 0x000EFFFFu}) {
        SCOPED_TRACE(physical);
        GuardedWindow w;
        // A good board does lie in the window, but none of the tested addresses leads to it.
        // EFFFFh is the tightest case: one byte below the base F0000h, where an unsigned
        // subtraction of the base would wrap around instead of going negative.
        w.Put(0x1000, table);
        w.Put(0x100, EntryPoint(physical, static_cast<uint16_t>(table.size()), 0x21));
        AttachWindow(w.data());
        ASSERT_NE(DMI_EntryPoint, nullptr);
        EXPECT_EQ(+DMI_EntryPoint->BCDRevision, 0x21);
        EXPECT_EQ(DMI_TablePhysicalAddress, physical);
        EXPECT_EQ(TotalRecords(), 0);
    }
}

TEST_F(WalkTest, ZeroLengthTableGivesNoRecords) {
    GuardedWindow w;
    w.Put(0x1000, Board(1, "x"));
    // The second argument is the table length. With 0 the board at 1000h must stay unread, though
    // the address is valid.
    w.Put(0x100, EntryPoint(0xF1000, 0));
    AttachWindow(w.data());
    ASSERT_NE(DMI_EntryPoint, nullptr);
    EXPECT_EQ(TotalRecords(), 0);
}

TEST_F(WalkTest, WalkStopsAtTheDeclaredLength) {
    Bytes first = Board(1, "a");
    GuardedWindow w;
    w.Put(0x1000, Concat({first, Board(2, "b")}));
    // The declared length is 11 bytes, exactly the first board. The second one starts at 100Bh,
    // complete and readable, and is left out only because of that length.
    w.Put(0x100, EntryPoint(0xF1000, static_cast<uint16_t>(first.size())));
    AttachWindow(w.data());
    EXPECT_EQ(RecordCounts()[2], 1);
}

TEST_F(WalkTest, TypesAbove15AreSteppedOverAndEndOfTableDoesNotStopTheWalk) {
    AttachedTable t(Concat({Structure(0x7F, 1, {}), Structure(0x20, 2, {1, 2, 3}, {"oem", "x"}),
                            Structure(0xDD, 3, {}, {"vendor"}), Board(4, "after")}));
    EXPECT_EQ(RecordCounts()[2], 1);
    EXPECT_STREQ(FirstRecord<DMI_BaseBoardInfo>()->Manufacturer, "after");
}

// A type 0 structure that follows another one stays a structure: the string
// set ends at its double NUL, not at the first non-zero byte after it.
TEST_F(WalkTest, StructureOfTypeZeroAfterAnotherIsNotSwallowed) {
    // The type byte 0 directly follows the board's double NUL and looks like a third one. Skipping
    // zeros until something else appears would swallow it and take the Length byte, 12h, for the
    // type.
    Bytes bios = Structure(0, 0x10, Concat({{1, 2}, Word(0xE800), {3, 0}, Bytes(8, 0)}),
                           {"Vendor", "1.0", "01/01/2020"});
    AttachedTable t(Concat({Board(1, "NOLT"), bios, Board(2, "second")}));
    RecordCountArray counts = RecordCounts();
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[2], 2);
    ASSERT_NE(FirstRecord<DMI_BIOSInfo>(), nullptr);
    EXPECT_EQ(+FirstRecord<DMI_BIOSInfo>()->Handle, 0x10);
    EXPECT_STREQ(FirstRecord<DMI_BIOSInfo>()->Vendor, "Vendor");
}

TEST_F(WalkTest, StructureWithoutTextsIsLeftPastBothNuls) {
    // The first board is 10 bytes long: 8 for the structure and two NULs for its empty set.
    // Leaving after one NUL would make the second NUL the type byte of the next structure.
    AttachedTable t(Concat({Structure(2, 1, {0, 0, 0, 0}), Board(2, "next")}));
    ASSERT_EQ(RecordCounts()[2], 2);
    const DMI_BaseBoardInfo *first = FirstRecord<DMI_BaseBoardInfo>();
    EXPECT_EQ(+first->Manufacturer, nullptr);
    EXPECT_STREQ(first->Next->Manufacturer, "next");
}

// Length counts the 4 header bytes, so a value below 4 cannot be right and gives no dependable
// place for the next structure. The walk ends there, and the board "x" behind it is not counted.
TEST_F(WalkTest, ShortLengthEndsTheWalkKeepingWhatWasBuilt) {
    for (uint8_t length : {0, 1, 2, 3}) {
        SCOPED_TRACE(length);
        AttachedTable t(
            Concat({Board(1, "kept"), StructureWithLength(2, length, 2, {}), Board(3, "x")}));
        EXPECT_EQ(RecordCounts()[2], 1);
        EXPECT_STREQ(FirstRecord<DMI_BaseBoardInfo>()->Manufacturer, "kept");
    }
}

TEST_F(WalkTest, StructureRunningPastTheTableEndsTheWalk) {
    Bytes kept = Board(1, "kept");
    struct Case {
        // Each tail lacks the piece it is named after. "empty set", for instance, has 8 structure
        // bytes and one NUL; its second NUL would be the first byte beyond the declared length.
        const char *what;
        Bytes tail;
    } cases[] = {
        {"formatted area", StructureWithLength(2, 40, 2, {0, 0, 0, 0})},
        {"text", Bytes{2, 8, 2, 0, 1, 0, 0, 0, 'a', 'b'}},
        {"terminator", Bytes{2, 8, 2, 0, 1, 0, 0, 0, 'a', 0}},
        {"empty set", Bytes{2, 8, 2, 0, 0, 0, 0, 0, 0}},
        {"header", Bytes{2, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes table = Concat({kept, c.tail});
        GuardedWindow w;
        // Trailing bytes beyond the table would complete the structure; the
        // walk must not look at them.
        w.Put(0x1000, Concat({table, Bytes{0, 0, 0, 0, 0, 0, 0, 0}}));
        w.Put(0x100, EntryPoint(0xF1000, static_cast<uint16_t>(table.size())));
        AttachWindow(w.data());
        EXPECT_EQ(RecordCounts()[2], 1);
    }
}

// Tables that run to the very end of the window, which is followed by an
// unreadable page: each piece that would cross the end stops the walk.
TEST_F(WalkTest, TablesEndingAtTheWindowsEndAreReadWithoutFault) {
    Bytes last = Board(9, "last");
    struct Case {
        const char *what;
        Bytes tail; // placed so that it ends exactly at FFFFh
        int boards; // records of the whole table
    } cases[] = {
        {"complete structure", last, 2},
        {"text without NUL", Bytes{2, 8, 2, 0, 1, 0, 0, 0, 'a', 'b', 'c'}, 1},
        {"missing final NUL", Bytes{2, 8, 2, 0, 1, 0, 0, 0, 'a', 0}, 1},
        {"one NUL of an empty set", Bytes{2, 8, 2, 0, 0, 0, 0, 0, 0}, 1},
        {"formatted area", Bytes{2, 8, 2, 0, 1, 0}, 1},
        {"half a header", Bytes{2, 8}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes table = Concat({Board(1, "first"), c.tail});
        GuardedWindow w;
        // The table is pushed against the end of the window. With "half a header" it takes 15 + 2
        // = 17 bytes and starts at FFEFh. In the complete case no byte is left after the last
        // structure, so the walk must stop before it reads another header.
        uint32_t offset = static_cast<uint32_t>(0x10000 - table.size());
        w.Put(offset, table);
        // Declared length reaches far beyond the window.
        w.Put(0x100, EntryPoint(0xF0000 + offset, 0xFFFF));
        AttachWindow(w.data());
        EXPECT_EQ(RecordCounts()[2], c.boards);
    }
}

TEST_F(WalkTest, StringNumbersBeyondTheSetGiveNoText) {
    // The first board has three texts; the second names texts 2 and 3 but has
    // only one.
    AttachedTable t(Concat(
        {Structure(2, 1, {1, 2, 3, 0}, {"A", "B", "C"}), Structure(2, 2, {1, 2, 3, 0}, {"only"})}));
    // A lookup that still saw the first board's set would give "B" for Product and "C" for Version
    // here.
    const DMI_BaseBoardInfo *second = FirstRecord<DMI_BaseBoardInfo>()->Next;
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->Manufacturer, "only");
    EXPECT_EQ(+second->Product, nullptr);
    EXPECT_EQ(+second->Version, nullptr);
    EXPECT_EQ(+second->SerialNumber, nullptr);
}

TEST_F(WalkTest, StringNumberZeroIsNoTextWhateverTheSlotsHold) {
    // String numbers count from 1, and 0 means that no text was given. The second byte, 1, picks
    // the only text, which shows that the set itself was read.
    AttachedTable t(Structure(2, 1, {0, 1, 0, 0}, {"first"}));
    const DMI_BaseBoardInfo *b = FirstRecord<DMI_BaseBoardInfo>();
    EXPECT_EQ(+b->Manufacturer, nullptr);
    EXPECT_STREQ(b->Product, "first");
}

TEST_F(WalkTest, TextsBeyondThe255thAreSteppedOver) {
    std::vector<std::string> texts;
    // A string number is one byte, so 255 is the highest text that can be named. The remaining 45
    // must still be passed to reach the board behind them.
    for (int i = 1; i <= 300; ++i) {
        texts.push_back("t" + std::to_string(i));
    }
    AttachedTable t(Concat({Structure(11, 1, {255}, texts), Board(2, "after")}));
    const DMI_OEMStrings *oem = FirstRecord<DMI_OEMStrings>();
    ASSERT_NE(oem, nullptr);
    EXPECT_EQ(+oem->Count, 255);
    EXPECT_STREQ(oem->Strings[0], "t1");
    EXPECT_STREQ(oem->Strings[254], "t255");
    // Slot 0 belongs to string number 0 and must stay empty. An 8-bit index would wrap from 255 to
    // 0 and put "t256" there.
    EXPECT_EQ(DMI_StringSlots[0], nullptr);
    ASSERT_NE(FirstRecord<DMI_BaseBoardInfo>(), nullptr);
    EXPECT_STREQ(FirstRecord<DMI_BaseBoardInfo>()->Manufacturer, "after");
}

TEST_F(WalkTest, ManyRecordsOfOneTypeKeepTableOrder) {
    Bytes table;
    for (uint16_t h = 0; h < 500; ++h) {
        table = Concat({table, Structure(14, h, {0}, {"g"})});
    }
    AttachedTable t(table);
    uint16_t expected = 0;
    // Handles run from 0 to 499 in table order. A list that grew at its head would begin with 499;
    // the check after the loop catches a list that ends early.
    for (const DMI_GroupAssocInfo *g = FirstRecord<DMI_GroupAssocInfo>(); g; g = g->Next) {
        EXPECT_EQ(+g->Handle, expected++);
    }
    EXPECT_EQ(expected, 500);
}

// The allocator runs dry after a given number of blocks; what the record
// heap had handed out when it last refused is kept.
int blocksLeft = 0;
std::size_t inUseAtRefusal = 0;
void *ScarceAcquire(std::size_t size) {
    if (blocksLeft-- > 0) {
        return std::malloc(size);
    }
    inUseAtRefusal = RecordMemoryInUse();
    return nullptr;
}

TEST_F(WalkTest, AllocationFailureEndsTheWalkKeepingWhatWasBuilt) {
    // Enough boards to need a second 64 KiB block on any platform.
    Bytes table;
    for (uint16_t h = 0; h < 3000; ++h) {
        table = Concat({table, Structure(2, h, {0, 0, 0, 0})});
    }
    GuardedWindow w;
    w.PutTable(table);
    ResetModule();
    SetRecordHeapProvider(ScarceAcquire, std::free);
    blocksLeft = 1;
    AttachWindow(w.data());
    int built = RecordCounts()[2];
    EXPECT_GT(built, 0);
    EXPECT_LT(built, 3000);
    // The walk ends at the first board without a record: a whole structure,
    // so no fault of its own.
    const TableWalk &walk = DMI_TableWalk;
    EXPECT_EQ(walk.read, static_cast<unsigned>(built));
    EXPECT_TRUE(walk.ended);
    EXPECT_EQ(walk.end.fault, FrameFault::None);
    EXPECT_EQ(walk.endOffset, static_cast<uint32_t>(built) * 10);
    EXPECT_EQ(walk.unread, table.size() - walk.endOffset);
    EXPECT_EQ(walk.end.handle, built);
    ResetModule();
    SetRecordHeapProvider(nullptr, nullptr);

    blocksLeft = 0; // not even the entry point
    SetRecordHeapProvider(ScarceAcquire, std::free);
    EXPECT_EQ(AttachWindow(w.data()), ReaderResult::NoMemory);
    EXPECT_EQ(DMI_EntryPoint, nullptr);
    EXPECT_TRUE(ShownMessages().empty());
    ResetModule();
    SetRecordHeapProvider(nullptr, nullptr);
}

// A record whose own array cannot be allocated ends the walk as a record
// that cannot be allocated does: the records before it are kept, it is not
// among them, and nothing after it is built. Boards fill the heap's first
// block so that its room runs out at the structure; with fewer boards
// before it, the room that is left grows from too little for the record to
// enough for the record but not for its array.
TEST_F(WalkTest, ArrayAllocationFailureEndsTheWalkWithoutItsRecord) {
    struct Case {
        const char *name;
        Bytes structure;
    } cases[] = {
        {"OEM strings counting 255", Structure(11, 0x9000, {255})},
        {"configuration options counting 255", Structure(12, 0x9000, {255})},
        {"BIOS languages counting 255", Structure(13, 0x9000, Concat({{255}, Bytes(17, 0)}))},
        {"memory controller of 120 slot handles", Structure(5, 0x9000, Bytes(251, 0))},
    };
    auto boards = [](int count) {
        Bytes table;
        for (int h = 0; h < count; ++h) {
            table = Concat({table, Structure(2, static_cast<uint16_t>(h), {0, 0, 0, 0})});
        }
        return table;
    };
    // Attaches `table` with a heap of one block; true when it ran dry.
    auto attachScarce = [](GuardedWindow &w, const Bytes &table) {
        w.PutTable(table);
        ResetModule();
        SetRecordHeapProvider(ScarceAcquire, std::free);
        blocksLeft = 1;
        inUseAtRefusal = 0;
        AttachWindow(w.data());
        SetRecordHeapProvider(nullptr, nullptr);
        return blocksLeft < 0;
    };
    GuardedWindow w;
    ASSERT_TRUE(attachScarce(w, boards(3000)));
    const int fitting = RecordCounts()[2];
    ResetModule();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t type = c.structure[0];
        bool arrayRefused = false;
        for (int n = fitting; n > 0 && !arrayRefused; --n) {
            SCOPED_TRACE(testing::Message() << n << " boards before it");
            w.PutTable(boards(n));
            AttachWindow(w.data());
            const std::size_t boardsInUse = RecordMemoryInUse();
            if (!attachScarce(w, Concat({boards(n), c.structure, boards(1)}))) {
                break; // room enough for the record and its array
            }
            // Something was handed out after the boards: the record.
            arrayRefused = inUseAtRefusal > boardsInUse;
            const RecordCountArray counts = RecordCounts();
            EXPECT_EQ(counts[2], n);
            EXPECT_EQ(counts[type], 0);
            ASSERT_NE(DMI_EntryPoint, nullptr);
            ResetModule();
        }
        EXPECT_TRUE(arrayRefused) << "no room left the record without its array";
    }
}

TEST_F(WalkTest, ResetForgetsEverything) {
    AttachedTable t(Board(1, "x"));
    ASSERT_NE(DMI_EntryPoint, nullptr);
    EXPECT_EQ(DMI_TablePhysicalAddress, 0xF1000u);
    EXPECT_EQ(DMI_TableWalk.read, 1u);
    ResetModule();
    EXPECT_EQ(DMI_EntryPoint, nullptr);
    EXPECT_EQ(DMI_TablePhysicalAddress, 0u);
    EXPECT_EQ(DMI_TableWalk.read, 0u);
    EXPECT_EQ(TotalRecords(), 0);
    EXPECT_EQ(RecordMemoryInUse(), 0u);
}

} // namespace
