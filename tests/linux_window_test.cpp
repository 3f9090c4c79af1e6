// The Linux window over fixture trees standing in for the root: the sysfs
// tables with either kind of entry point, the physical-memory device when
// sysfs gives nothing, and neither.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "module/linux_window.h"
#include "reader/reader.h"
#include "reader/window_builder.h"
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

// The sysfs entry points as the kernel copies them: "_SM_" of 1Fh bytes (or
// 1Eh, which some firmware states), "_SM3_" of 18h, a bare "_DMI_" of 0Fh.
Bytes Sm2EntryPoint(uint16_t length, uint8_t major, uint8_t minor, std::size_t size = 0x1F) {
    Bytes ep = Concat({{'_', 'S', 'M', '_', 0, static_cast<uint8_t>(size), major, minor},
                       Bytes(8, 0),
                       EntryPoint(0xBFF00000, length, static_cast<uint8_t>(major << 4 | minor))});
    ep.resize(size);
    return ep;
}

Bytes Sm3EntryPoint(uint32_t maxSize, uint8_t major, uint8_t minor) {
    return Concat({{'_', 'S', 'M', '3', '_', 0, 0x18, major, minor, 0, 1, 0},
                   Dword(maxSize),
                   Dword(0xBFF00000),
                   Dword(0)});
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
const struct BrokenSysfs {
    const char *name;
    std::function<void(const RootTree &)> breakIt;
} kBrokenSysfs[] = {
    {"no tables folder", [](const RootTree &t) { fs::remove_all(fs::path(t.root()) / kTables); }},
    {"no entry point", [](const RootTree &t) { fs::remove(fs::path(t.root()) / kEntryPoint); }},
    {"empty entry point", [](const RootTree &t) { t.Write(kEntryPoint, {}); }},
    {"entry point cut short",
     [](const RootTree &t) {
         t.Write(kEntryPoint, {'_', 'S', 'M', '_'});
     }},
    {"entry point not one", [](const RootTree &t) { t.Write(kEntryPoint, Bytes(31, 0x5F)); }},
    {"entry point a folder",
     [](const RootTree &t) {
         fs::remove(fs::path(t.root()) / kEntryPoint);
         t.MakeDir(kEntryPoint);
     }},
    {"no table", [](const RootTree &t) { fs::remove(fs::path(t.root()) / kTable); }},
    {"table a folder",
     [](const RootTree &t) {
         fs::remove(fs::path(t.root()) / kTable);
         t.MakeDir(kTable);
     }},
    {"empty table", [](const RootTree &t) { t.Write(kTable, {}); }},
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
    EXPECT_EQ(OpenLinuxBiosWindow(tree.root()), nullptr) << "empty root";
    for (const BrokenSysfs &c : kBrokenSysfs) {
        SCOPED_TRACE(c.name);
        WriteGoodSysfs(tree);
        c.breakIt(tree);
        EXPECT_EQ(OpenLinuxBiosWindow(tree.root()), nullptr);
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
        const uint8_t *window = OpenLinuxBiosWindow(tree.root());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(std::memcmp(window, area.data(), area.size()), 0);
        ExpectReaderSeesTable(window, 0x23);
    }
}

TEST_F(LinuxWindowTest, SysfsComesBeforeTheMemoryDevice) {
    WriteMem(tree, BiosArea());
    WriteGoodSysfs(tree);
    const uint8_t *window = OpenLinuxBiosWindow(tree.root());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(std::memcmp(window, "_DMI_", 5), 0) << "the built window's entry point";
    ExpectReaderSeesTable(window, 0x28);
}

// The memory device is used only when its first anchor names a table inside
// the window.
TEST_F(LinuxWindowTest, MemoryDeviceThatDoesNotServe) {
    Bytes twoAnchors = BiosArea();
    const Bytes outside = EntryPoint(0xBFF00000, 0x100);
    std::copy(outside.begin(), outside.end(), twoAnchors.begin() + 0x100);
    Bytes straddling = BiosArea(0xFFFF0);
    struct Case {
        const char *name;
        std::function<void()> write;
    } cases[] = {
        {"no anchor", [&] { WriteMem(tree, Bytes(kBiosWindowSize, 0)); }},
        {"table above the window", [&] { WriteMem(tree, BiosArea(0xBFF00000)); }},
        {"table across the window's end", [&] { WriteMem(tree, straddling); }},
        {"first anchor's table outside", [&] { WriteMem(tree, twoAnchors); }},
        {"device shorter than 1 MiB",
         [&] {
             Bytes area = BiosArea();
             area.resize(0xF000);
             WriteMem(tree, area);
         }},
        {"device a folder", [&] { tree.MakeDir(kMem); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(fs::path(tree.root()) / kMem);
        c.write();
        EXPECT_EQ(OpenLinuxBiosWindow(tree.root()), nullptr);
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
