// The Linux window over fixture trees standing in for the root: the sysfs
// tables with either kind of entry point, the physical-memory device when
// sysfs gives nothing (its BIOS area as it stands, or a table above 1 MiB
// read at its address), and neither; with what each source gave.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "module/linux_window.h"
#include "reader/reader.h"
#include "reader/window_builder.h"
#include "support/answers.h"
#include "support/fixture.h"
#include "support/table_check.h"
#include "tolvdmi.h"

namespace {

namespace fs = std::filesystem;

constexpr char kTables[] = "sys/firmware/dmi/tables";
constexpr char kEntryPoint[] = "sys/firmware/dmi/tables/smbios_entry_point";
constexpr char kTable[] = "sys/firmware/dmi/tables/DMI";
constexpr char kMem[] = "dev/mem";

// A directory that stands in for "/", removed with everything in it.
class RootTree {
  public:
    RootTree() {
        std::string pattern = (fs::temp_directory_path() / "tolvdmi-root-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
    }
    ~RootTree() { fs::remove_all(root_); }
    RootTree(const RootTree &) = delete;
    RootTree &operator=(const RootTree &) = delete;

    const char *root() const { return root_.c_str(); }

    void Write(const char *path, const Bytes &bytes, off_t at = 0) const {
        fs::path full = fs::path(root_) / path;
        fs::create_directories(full.parent_path());
        int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), at) != ssize_t(bytes.size())) {
            throw std::runtime_error("cannot write " + full.string());
        }
        close(fd);
    }
    void MakeDir(const char *path) const { fs::create_directories(fs::path(root_) / path); }

  private:
    std::string root_;
};

Bytes Table() {
    return Concat({Structure(0, 0x10, {1, 2, 0, 0xE8, 3, 0}, {"Vendor", "1.0", "01/01/2001"}),
                   Structure(2, 0x20, {1, 2, 0, 0}, {"Board maker", "Board"}),
                   Structure(4, 0x30, {1, 3}, {"Socket"}), Structure(127, 0x40, {})});
}

// The 64 KiB that physical memory holds at F0000h: an entry point at E000h
// and its table at F1000h (or wherever `tablePhysical` says).
Bytes BiosArea(uint32_t tablePhysical = 0xF1000) {
    const Bytes table = Table();
    Bytes area(kBiosWindowSize, 0);
    const Bytes ep = EntryPoint(tablePhysical, static_cast<uint16_t>(table.size()), 0x23);
    std::copy(ep.begin(), ep.end(), area.begin() + 0xE000);
    std::copy(table.begin(), table.end(), area.begin() + 0x1000);
    return area;
}

void WriteMem(const RootTree &t, const Bytes &area) {
    t.Write(kMem, area, kBiosWindowPhysical);
}

bool IsMapped(const uint8_t *p) {
    return msync(const_cast<uint8_t *>(p), 4096, MS_ASYNC) == 0 || errno != ENOMEM;
}

// The bytes of every mapping /proc/self/maps lists. Bytes, not lines: the
// kernel merges an anonymous mapping into a neighbour of its kind, so a
// mapping left behind need not add a line of its own.
std::size_t MappedBytes() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::size_t total = 0;
    while (std::getline(maps, line)) {
        unsigned long start = 0;
        unsigned long end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &start, &end) == 2) {
            total += end - start;
        }
    }
    return total;
}

// Opens under `root` that fail, many times over, map no more than before
// them: each releases the window it mapped. (A first open comes before the
// count, so that what the process maps once for good, such as the heap's
// first growth, is not counted.)
void ExpectFailedOpensMapNothing(const char *root) {
    constexpr std::size_t kOpens = 1024;
    ASSERT_EQ(OpenLinuxBiosWindow(root), nullptr);
    const std::size_t before = MappedBytes();
    for (std::size_t i = 0; i < kOpens; ++i) {
        ASSERT_EQ(OpenLinuxBiosWindow(root), nullptr);
    }
    // A window left mapped by each open would add 64 MiB. Half of that is
    // allowed for what an allocator keeps of the memory freed meanwhile
    // (valgrind holds back up to 20 MB of it, so that a use after a free
    // shows).
    EXPECT_LT(MappedBytes(), before + kOpens * kBiosWindowSize / 2)
        << "failed opens leave mappings behind";
}

class LinuxWindowTest : public ::testing::Test {
  protected:
    void TearDown() override {
        ResetModule();
        CloseLinuxBiosWindow();
    }

    // Attaches the reader to the window and checks it found the fixture
    // table's structures under the revision `revision`.
    void ExpectReaderSeesTable(const uint8_t *window, uint8_t revision) {
        ASSERT_NE(window, nullptr);
        AttachWindow(window);
        EXPECT_TRUE(ShownMessages().empty());
        ASSERT_NE(DMI_EntryPoint, nullptr);
        EXPECT_EQ(+DMI_EntryPoint->BCDRevision, revision);
        EXPECT_EQ(RecordedStructures(), ReadableByReader(WalkRawTable(Table(), false)));
        const DMI_BaseBoardInfo *mb = FirstRecord<DMI_BaseBoardInfo>();
        ASSERT_NE(mb, nullptr);
        EXPECT_STREQ(mb->Product, "Board");
    }

    RootTree tree;
};

TEST_F(LinuxWindowTest, BuildsTheWindowFromSysfs) {
    const Bytes table = Table();
    const auto length = static_cast<uint16_t>(table.size());
    struct Case {
        const char *name;
        Bytes entryPoint;
        Bytes tableFile;
        uint8_t revision;
    } cases[] = {
        // A 2.x length is exact: bytes after it are not the table's.
        {"_SM_ 2.7", Sm2EntryPoint(length, 2, 7), Concat({table, {1, 4, 0, 0, 0, 0}}), 0x27},
        {"_SM_ of 1Eh bytes", Sm2EntryPoint(length, 2, 1, 0x1E), table, 0x21},
        {"bare _DMI_", EntryPoint(0xF8000, length, 0x24), table, 0x24},
        // A 3.x maximum size beyond the file, which the kernel cut at the
        // end-of-table structure.
        {"_SM3_ 3.2", Sm3EntryPoint(0x8000, 3, 2), table, 0x32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tree.Write(kEntryPoint, c.entryPoint);
        tree.Write(kTable, c.tableFile);
        const uint8_t *window = OpenLinuxBiosWindow(tree.root());
        ExpectReaderSeesTable(window, c.revision);
        EXPECT_EQ(+DMI_EntryPoint->TableLength, table.size());
        EXPECT_EQ(DMI_IsDMI20BIOS(), 1u);
    }
}

// What the sysfs tables can lack; each case starts from a good tree.
using Result = LinuxSourceResult;

const struct BrokenSysfs {
    const char *name;
    std::function<void(const RootTree &)> breakIt;
    Result result; // what the report says of sysfs
} kBrokenSysfs[] = {
    {"no tables folder", [](const RootTree &t) { fs::remove_all(fs::path(t.root()) / kTables); },
     Result::Missing},
    {"no entry point", [](const RootTree &t) { fs::remove(fs::path(t.root()) / kEntryPoint); },
     Result::Missing},
    {"empty entry point", [](const RootTree &t) { t.Write(kEntryPoint, {}); },
     Result::NoEntryPoint},
    {"entry point cut short",
     [](const RootTree &t) {
         t.Write(kEntryPoint, {'_', 'S', 'M', '_'});
     },
     Result::NoEntryPoint},
    {"entry point not one", [](const RootTree &t) { t.Write(kEntryPoint, Bytes(31, 0x5F)); },
     Result::NoEntryPoint},
    {"entry point a folder",
     [](const RootTree &t) {
         fs::remove(fs::path(t.root()) / kEntryPoint);
         t.MakeDir(kEntryPoint);
     },
     Result::Unreadable},
    {"no table", [](const RootTree &t) { fs::remove(fs::path(t.root()) / kTable); },
     Result::Missing},
    {"table a folder",
     [](const RootTree &t) {
         fs::remove(fs::path(t.root()) / kTable);
         t.MakeDir(kTable);
     },
     Result::Unreadable},
    {"empty table", [](const RootTree &t) { t.Write(kTable, {}); }, Result::NoTable},
};

void WriteGoodSysfs(const RootTree &t) {
    fs::remove_all(fs::path(t.root()) / kTables);
    const Bytes table = Table();
    t.Write(kEntryPoint, Sm2EntryPoint(static_cast<uint16_t>(table.size()), 2, 8));
    t.Write(kTable, table);
}

// Without usable sysfs tables and without a memory device there is no
// window, and nothing is left mapped.
TEST_F(LinuxWindowTest, NoWindowWithoutASource) {
    LinuxWindowReport report;
    EXPECT_EQ(OpenLinuxBiosWindow(tree.root(), &report), nullptr) << "empty root";
    EXPECT_EQ(report.sysfs.result, Result::Missing);
    EXPECT_EQ(report.memory.result, Result::Missing);
    ExpectFailedOpensMapNothing(tree.root());
    for (const BrokenSysfs &c : kBrokenSysfs) {
        SCOPED_TRACE(c.name);
        WriteGoodSysfs(tree);
        c.breakIt(tree);
        EXPECT_EQ(OpenLinuxBiosWindow(tree.root(), &report), nullptr);
        EXPECT_EQ(report.sysfs.result, c.result);
        EXPECT_EQ(report.memory.result, Result::Missing);
        ExpectFailedOpensMapNothing(tree.root());
    }
}

// The same broken trees with a memory device: the window is the BIOS area
// as it stands.
TEST_F(LinuxWindowTest, FallsBackToTheMemoryDevice) {
    const Bytes area = BiosArea();
    WriteMem(tree, area);
    for (const BrokenSysfs &c : kBrokenSysfs) {
        SCOPED_TRACE(c.name);
        WriteGoodSysfs(tree);
        c.breakIt(tree);
        LinuxWindowReport report;
        const uint8_t *window = OpenLinuxBiosWindow(tree.root(), &report);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(std::memcmp(window, area.data(), area.size()), 0);
        ExpectReaderSeesTable(window, 0x23);
        EXPECT_EQ(report.sysfs.result, c.result);
        EXPECT_EQ(report.memory.result, Result::Used);
        EXPECT_FALSE(report.tableRead);
    }
}

TEST_F(LinuxWindowTest, SysfsComesBeforeTheMemoryDevice) {
    WriteMem(tree, BiosArea());
    WriteGoodSysfs(tree);
    LinuxWindowReport report;
    const uint8_t *window = OpenLinuxBiosWindow(tree.root(), &report);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(report.sysfs.result, Result::Used);
    EXPECT_EQ(report.memory.result, Result::NotTried);
    EXPECT_EQ(std::memcmp(window, "_DMI_", 5), 0) << "the built window's entry point";
    ExpectReaderSeesTable(window, 0x28);
}

// Physical memory that gives no window, and what the report says of it;
// nothing stays mapped.
TEST_F(LinuxWindowTest, MemoryDeviceThatDoesNotServe) {
    Bytes twoAnchors = BiosArea();
    const Bytes outside = EntryPoint(0xBFF00000, 0x100);
    std::copy(outside.begin(), outside.end(), twoAnchors.begin() + 0x100);
    struct Case {
        const char *name;
        std::function<void()> write;
        Result result;
    } cases[] = {
        {"no device", [] {}, Result::Missing},
        {"no anchor", [&] { WriteMem(tree, Bytes(kBiosWindowSize, 0)); }, Result::NoEntryPoint},
        // The device ends at 1 MiB, so a table above it cannot be read.
        {"table above the device's end", [&] { WriteMem(tree, BiosArea(0xBFF00000)); },
         Result::NoTable},
        {"first anchor's table above the device's end", [&] { WriteMem(tree, twoAnchors); },
         Result::NoTable},
        // Read at its address, the table across the window's end is zeros.
        {"no whole structure where the table should be", [&] { WriteMem(tree, BiosArea(0xFFFF0)); },
         Result::NoTable},
        {"device shorter than 1 MiB",
         [&] {
             Bytes area = BiosArea();
             area.resize(0xF000);
             WriteMem(tree, area);
         },
         Result::EndsBeforeArea},
        {"device a folder", [&] { tree.MakeDir(kMem); }, Result::Unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(fs::path(tree.root()) / kMem);
        c.write();
        LinuxWindowReport report;
        EXPECT_EQ(OpenLinuxBiosWindow(tree.root(), &report), nullptr);
        EXPECT_EQ(report.sysfs.result, Result::Missing);
        EXPECT_EQ(report.memory.result, c.result);
        ExpectFailedOpensMapNothing(tree.root());
    }
}

// A stand-in for physical memory of 2 MiB whose BIOS area holds only an
// entry point, its table at 101000h, where firmware puts tables since about
// 2005.
class MemoryAboveOneMiBTest : public LinuxWindowTest {
  protected:
    static constexpr uint32_t kTableAt = 0x101000;
    static constexpr std::size_t kDeviceSize = 2u << 20;

    static Bytes Table() { return Concat({TypicalTable(), Structure(127, 0x7F, {})}); }

    // Writes the device: `entryPoint` at `entryAt`, `table` at 101000h, cut
    // to `deviceSize` bytes.
    void WriteDevice(const Bytes &entryPoint, const Bytes &table,
                     std::size_t deviceSize = kDeviceSize, uint32_t entryAt = 0xF0100) {
        Bytes device(kDeviceSize, 0);
        std::copy(entryPoint.begin(), entryPoint.end(), device.begin() + entryAt);
        std::copy(table.begin(), table.end(), device.begin() + kTableAt);
        device.resize(deviceSize);
        tree.Write(kMem, device);
    }

    // The answers and records of a window that holds `table` in the BIOS
    // area itself.
    void ExpectAsTheAreaWouldHoldIt(const uint8_t *window, const Bytes &table) {
        AttachedTable reference(table);
        const Answers expected = AskAll();
        const std::vector<SeenStructure> records = RecordedStructures();
        ResetModule();
        ASSERT_NE(window, nullptr);
        AttachWindow(window);
        EXPECT_TRUE(ShownMessages().empty());
        EXPECT_EQ(AskAll(), expected);
        EXPECT_EQ(RecordedStructures(), records);
    }
};

TEST_F(MemoryAboveOneMiBTest, ReadsTheTableAtItsAddress) {
    const Bytes table = Table();
    const auto length = static_cast<uint16_t>(table.size());
    // A "_SM_" 2.8 entry point whose legacy part's revision says 2.1, as
    // some firmware writes it: the "_SM_" one's version is the table's.
    Bytes sm28 = Sm2EntryPoint(length, 2, 8, 0x1F, kTableAt);
    sm28[0x10 + 0x0E] = 0x21;
    struct Case {
        const char *name;
        Bytes entryPoint;
        const char *anchor;
        uint8_t revision; // of the built window's entry point
        uint32_t at = 0xF0100;
    } cases[] = {
        {"_SM_", Sm2EntryPoint(length, 2, 4, 0x1F, kTableAt), "_SM_", 0x24},
        // On the area's first paragraph, its legacy part on the second.
        {"_SM_ at F0000h", sm28, "_SM_", 0x28, 0xF0000},
        {"bare _DMI_", EntryPoint(kTableAt, length, 0x24), "_DMI_", 0x24},
        // A maximum size beyond the table: it ends at its end-of-table
        // structure.
        {"_SM3_", Sm3EntryPoint(0x4000, 3, 0, kTableAt), "_SM3_", 0x30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteDevice(c.entryPoint, table, kDeviceSize, c.at);
        LinuxWindowReport report;
        const uint8_t *window = OpenLinuxBiosWindow(tree.root(), &report);
        ExpectAsTheAreaWouldHoldIt(window, table);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(+window[0x0E], c.revision);
        EXPECT_EQ(report.memory.result, Result::Used);
        EXPECT_STREQ(report.anchor, c.anchor);
        EXPECT_TRUE(report.tableRead);
        EXPECT_EQ(report.tableAddress, kTableAt);
        EXPECT_FALSE(report.tableCut);
        ResetModule();
    }
}

// The device ends inside the table: the whole structures before its end are
// kept, and the report says how much there was.
TEST_F(MemoryAboveOneMiBTest, TableCutByTheDevicesEndKeepsItsWholeStructures) {
    const Bytes table = Table();
    const std::vector<SeenStructure> all = WalkRawTable(table, false);
    ASSERT_GE(all.size(), 3u);
    // Through the middle of the third structure.
    const std::size_t third = StructureStart(table, 2);
    const std::size_t held = third + 3;
    const Bytes kept(table.begin(), table.begin() + static_cast<long>(third));
    const auto length = static_cast<uint16_t>(table.size());
    for (const Bytes &entryPoint :
         {Sm2EntryPoint(length, 2, 4, 0x1F, kTableAt), Sm3EntryPoint(0x4000, 3, 0, kTableAt)}) {
        SCOPED_TRACE(std::string(entryPoint.begin(), entryPoint.begin() + 5));
        WriteDevice(entryPoint, table, kTableAt + held);
        LinuxWindowReport report;
        const uint8_t *window = OpenLinuxBiosWindow(tree.root(), &report);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(report.memory.result, Result::Used);
        EXPECT_TRUE(report.tableCut);
        EXPECT_EQ(report.tableHeld, held);
        AttachWindow(window);
        EXPECT_TRUE(ShownMessages().empty()) << "the library says nothing of a cut table";
        EXPECT_EQ(RecordedStructures(), ReadableByReader(WalkRawTable(kept, false)));
        ResetModule();
    }
    // A 3.x table whose end-of-table structure is there is whole, however
    // far its maximum size would reach past the device's end.
    WriteDevice(Sm3EntryPoint(0x4000, 3, 0, kTableAt), table, kTableAt + table.size());
    LinuxWindowReport report;
    ExpectAsTheAreaWouldHoldIt(OpenLinuxBiosWindow(tree.root(), &report), table);
    EXPECT_FALSE(report.tableCut);
}

// The BIOS area's last paragraph, FFFF0h, is searched too: a "_DMI_" there
// is found whether its table lies in the area (the area is the window as it
// stands) or above 1 MiB (the table is read at its address).
TEST_F(MemoryAboveOneMiBTest, AnchorInTheLastParagraphIsFound) {
    const Bytes table = Table();
    const auto length = static_cast<uint16_t>(table.size());
    for (const uint32_t tableAt : {0xF1000u, static_cast<uint32_t>(kTableAt)}) {
        SCOPED_TRACE(tableAt);
        Bytes device(kDeviceSize, 0);
        const Bytes ep = EntryPoint(tableAt, length, 0x24);
        std::copy(ep.begin(), ep.end(), device.begin() + 0xFFFF0);
        std::copy(table.begin(), table.end(), device.begin() + tableAt);
        tree.Write(kMem, device);
        LinuxWindowReport report;
        const uint8_t *window = OpenLinuxBiosWindow(tree.root(), &report);
        ExpectAsTheAreaWouldHoldIt(window, table);
        EXPECT_EQ(report.memory.result, Result::Used);
        EXPECT_STREQ(report.anchor, "_DMI_");
        EXPECT_EQ(report.tableRead, tableAt == kTableAt) << "read at its address only when outside";
        ResetModule();
    }
}

// An area with an "_SM3_" entry point before a "_SM_" one, each naming a
// table of its own above 1 MiB: the legacy table is the one used.
TEST_F(MemoryAboveOneMiBTest, LegacyEntryPointComesBeforeSm3) {
    const Bytes sm3Table = Table();
    const Bytes legacyTable = Concat(
        {Structure(2, 0x21, {1, 2, 0, 0}, {"NOLT Legacy", "Board L"}), Structure(127, 0x7F, {})});
    constexpr uint32_t kLegacyAt = 0x180000;
    Bytes device(kDeviceSize, 0);
    const Bytes sm3 = Sm3EntryPoint(static_cast<uint32_t>(sm3Table.size()), 3, 0, kTableAt);
    const Bytes sm2 =
        Sm2EntryPoint(static_cast<uint16_t>(legacyTable.size()), 2, 8, 0x1F, kLegacyAt);
    std::copy(sm3.begin(), sm3.end(), device.begin() + 0xF0100);
    std::copy(sm2.begin(), sm2.end(), device.begin() + 0xF0200);
    std::copy(sm3Table.begin(), sm3Table.end(), device.begin() + kTableAt);
    std::copy(legacyTable.begin(), legacyTable.end(), device.begin() + kLegacyAt);
    tree.Write(kMem, device);
    LinuxWindowReport report;
    const uint8_t *window = OpenLinuxBiosWindow(tree.root(), &report);
    ExpectAsTheAreaWouldHoldIt(window, legacyTable);
    EXPECT_STREQ(report.anchor, "_SM_");
    EXPECT_EQ(report.tableAddress, kLegacyAt);
    EXPECT_EQ(+window[0x0E], 0x28) << "the _SM_ entry point's version";
}

// The system calls of the Linux window, replaced by a test and put back
// after it: pread fails with EIO from offset `failFrom` on (reads before it
// end there), every open fails with `openErrno` unless it is 0, and the
// furthest byte any read asked for is kept.
struct CallStandIn {
    static inline off_t failFrom = -1;
    static inline int openErrno = 0;
    static inline off_t furthest = 0;
    static inline off_t interruptAt = -1; // the next read from here fails once with EINTR
    static inline int openFiles = 0;      // opened and not yet closed

    static ssize_t Pread(int fd, void *buffer, std::size_t count, off_t offset) {
        furthest = std::max(furthest, offset + static_cast<off_t>(count));
        if (offset == interruptAt) {
            interruptAt = -1;
            errno = EINTR;
            return -1;
        }
        if (failFrom >= 0 && offset >= failFrom) {
            errno = EIO;
            return -1;
        }
        if (failFrom >= 0 && offset + static_cast<off_t>(count) > failFrom) {
            count = static_cast<std::size_t>(failFrom - offset);
        }
        return pread(fd, buffer, count, offset);
    }

    static int Open(const char *path) {
        if (openErrno != 0) {
            errno = openErrno;
            return -1;
        }
        int fd = saved.openForReading(path);
        openFiles += fd >= 0 ? 1 : 0;
        return fd;
    }

    static int Close(int fd) {
        --openFiles;
        return saved.close(fd);
    }

    static inline LinuxWindowCalls saved = linuxWindowCalls;

    CallStandIn() {
        failFrom = -1;
        interruptAt = -1;
        openErrno = 0;
        furthest = 0;
        openFiles = 0;
        linuxWindowCalls.pread = Pread;
        linuxWindowCalls.openForReading = Open;
        linuxWindowCalls.close = Close;
    }
    ~CallStandIn() { linuxWindowCalls = saved; }
};

// A read of the table that fails: at its first byte the table is not
// readable, and the error is kept for the report; after some bytes, what
// came is kept as the device's end would keep it. A read interrupted by a
// signal is made again.
TEST_F(MemoryAboveOneMiBTest, ReadOfTheTableThatFailsOrIsInterrupted) {
    const Bytes table = Table();
    const std::size_t third = StructureStart(table, 2);
    const std::size_t held = third + 3;
    WriteDevice(Sm2EntryPoint(static_cast<uint16_t>(table.size()), 2, 4, 0x1F, kTableAt), table);
    CallStandIn calls;

    CallStandIn::failFrom = kTableAt;
    LinuxWindowReport report;
    EXPECT_EQ(OpenLinuxBiosWindow(tree.root(), &report), nullptr);
    EXPECT_EQ(report.memory.result, Result::NoTable);
    EXPECT_EQ(report.memory.error, EIO) << "a read error, not a table without whole structures";

    CallStandIn::failFrom = static_cast<off_t>(kTableAt + held);
    const uint8_t *window = OpenLinuxBiosWindow(tree.root(), &report);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(report.memory.result, Result::Used);
    EXPECT_TRUE(report.tableCut);
    EXPECT_EQ(report.tableHeld, held);
    AttachWindow(window);
    const Bytes kept(table.begin(), table.begin() + static_cast<long>(third));
    EXPECT_EQ(RecordedStructures(), ReadableByReader(WalkRawTable(kept, false)));
    ResetModule();

    CallStandIn::failFrom = -1;
    CallStandIn::interruptAt = kTableAt;
    ExpectAsTheAreaWouldHoldIt(OpenLinuxBiosWindow(tree.root(), &report), table);
    EXPECT_EQ(CallStandIn::interruptAt, -1) << "the read was interrupted";
    EXPECT_FALSE(report.tableCut);
}

// The window is opened while a program starts, so every file it opens is
// closed again, whichever source serves and however its reads end.
TEST_F(MemoryAboveOneMiBTest, EveryFileOpenedIsClosed) {
    const Bytes table = Table();
    const Bytes entryPoint =
        Sm2EntryPoint(static_cast<uint16_t>(table.size()), 2, 4, 0x1F, kTableAt);
    struct Case {
        const char *name;
        std::function<void()> write;
        off_t failFrom;
    } cases[] = {
        {"sysfs serves", [&] { WriteGoodSysfs(tree); }, -1},
        {"sysfs without its table, the area as it stands",
         [&] {
             WriteGoodSysfs(tree);
             fs::remove(fs::path(tree.root()) / kTable);
             WriteMem(tree, BiosArea());
         },
         -1},
        {"the table above the area", [&] { WriteDevice(entryPoint, table); }, -1},
        {"the area's read fails", [&] { WriteDevice(entryPoint, table); }, kBiosWindowPhysical},
        {"the table's read fails", [&] { WriteDevice(entryPoint, table); }, kTableAt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(fs::path(tree.root()) / "sys");
        fs::remove_all(fs::path(tree.root()) / "dev");
        c.write();
        CallStandIn calls;
        CallStandIn::failFrom = c.failFrom;
        OpenLinuxBiosWindow(tree.root(), nullptr);
        EXPECT_EQ(CallStandIn::openFiles, 0);
    }
}

// An entry point above the area that names a table of length 0: an empty
// table, as sysfs would give it, not a table that is missing.
TEST_F(MemoryAboveOneMiBTest, TableOfLengthZeroIsAnEmptyTable) {
    WriteDevice(Sm2EntryPoint(0, 2, 4, 0x1F, kTableAt), Table());
    LinuxWindowReport report;
    const uint8_t *window = OpenLinuxBiosWindow(tree.root(), &report);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(report.memory.result, Result::Used);
    EXPECT_FALSE(report.tableCut);
    AttachWindow(window);
    ASSERT_NE(DMI_EntryPoint, nullptr);
    EXPECT_EQ(+DMI_EntryPoint->TableLength, 0u);
    EXPECT_EQ(RecordedStructures(), std::vector<SeenStructure>{});
}

// A table read at its address is read to its stated length, and a 3.x
// maximum size, which may state gigabytes, to at most 1 MiB.
TEST_F(MemoryAboveOneMiBTest, ReadsTheStatedLengthAndAtMostOneMiB) {
    const Bytes table = Table();
    constexpr off_t kOneMiB = 1 << 20;
    struct Case {
        const char *name;
        Bytes entryPoint;
        off_t furthest;
    } cases[] = {
        {"_SM_ of 1234h bytes", Sm2EntryPoint(0x1234, 2, 4, 0x1F, kTableAt), kTableAt + 0x1234},
        {"_SM3_ of at most 1 MiB", Sm3EntryPoint(kOneMiB, 3, 0, kTableAt), kTableAt + kOneMiB},
        {"_SM3_ of at most 4 GiB", Sm3EntryPoint(0xFFFFFFFF, 3, 0, kTableAt), kTableAt + kOneMiB},
    };
    Bytes device(kTableAt + 2 * kOneMiB, 0);
    std::copy(table.begin(), table.end(), device.begin() + kTableAt);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::copy(c.entryPoint.begin(), c.entryPoint.end(), device.begin() + 0xF0100);
        tree.Write(kMem, device);
        CallStandIn calls;
        LinuxWindowReport report;
        ExpectAsTheAreaWouldHoldIt(OpenLinuxBiosWindow(tree.root(), &report), table);
        EXPECT_EQ(CallStandIn::furthest, c.furthest);
        EXPECT_FALSE(report.tableCut);
        ResetModule();
    }
}

// An entry point that names a table of length 0 and an empty DMI file: an
// empty table, which sysfs gave, so /dev/mem is not tried.
TEST_F(LinuxWindowTest, EmptySysfsTableOfLengthZeroIsAnEmptyTable) {
    WriteMem(tree, BiosArea());
    for (const Bytes &entryPoint : {Sm2EntryPoint(0, 2, 8), Sm3EntryPoint(0, 3, 2)}) {
        SCOPED_TRACE(std::string(entryPoint.begin(), entryPoint.begin() + 5));
        tree.Write(kEntryPoint, entryPoint);
        tree.Write(kTable, {});
        LinuxWindowReport report;
        const uint8_t *window = OpenLinuxBiosWindow(tree.root(), &report);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(report.sysfs.result, Result::Used);
        EXPECT_EQ(report.memory.result, Result::NotTried);
        AttachWindow(window);
        ASSERT_NE(DMI_EntryPoint, nullptr);
        EXPECT_EQ(+DMI_EntryPoint->TableLength, 0u);
        EXPECT_EQ(RecordedStructures(), std::vector<SeenStructure>{});
        ResetModule();
    }
}

// Errors of opening either source, and what the report makes of them: a
// path through a file that is no folder is not there; a refusal by policy
// (EPERM, as a locked-down kernel gives root for /dev/mem) is a refusal.
// Nothing stays mapped after any of them.
TEST_F(LinuxWindowTest, OpenErrorsAsTheReportTellsThem) {
    struct Case {
        const char *name;
        int openErrno; // what every open gives; 0: the files say
        Result result;
        int error;
    } cases[] = {
        {"sys and dev are files", 0, Result::Missing, ENOTDIR},
        {"refused by policy", EPERM, Result::Denied, EPERM},
        {"refused by permissions", EACCES, Result::Denied, EACCES},
        {"input/output error", EIO, Result::Unreadable, EIO},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RootTree t;
        if (c.openErrno == 0) {
            t.Write("sys", {1});
            t.Write("dev", {1});
        } else {
            WriteGoodSysfs(t);
            WriteMem(t, BiosArea());
        }
        CallStandIn calls;
        CallStandIn::openErrno = c.openErrno;
        LinuxWindowReport report;
        EXPECT_EQ(OpenLinuxBiosWindow(t.root(), &report), nullptr);
        EXPECT_EQ(report.sysfs.result, c.result);
        EXPECT_EQ(report.sysfs.error, c.error);
        EXPECT_EQ(report.memory.result, c.result);
        EXPECT_EQ(report.memory.error, c.error);
        ExpectFailedOpensMapNothing(t.root());
    }
}

// The window is the module's own mapping: read-only, released by
// CloseLinuxBiosWindow and by the next open.
TEST_F(LinuxWindowTest, WindowIsReleased) {
    WriteGoodSysfs(tree);
    const uint8_t *first = OpenLinuxBiosWindow(tree.root());
    ASSERT_NE(first, nullptr);
    EXPECT_DEATH(const_cast<volatile uint8_t *>(first)[0x20] = 1, "");

    const uint8_t *second = OpenLinuxBiosWindow(tree.root());
    ASSERT_NE(second, nullptr);
    if (second != first) {
        EXPECT_FALSE(IsMapped(first));
    }
    CloseLinuxBiosWindow();
    EXPECT_FALSE(IsMapped(second));
    CloseLinuxBiosWindow(); // nothing open: nothing happens
}

} // namespace
