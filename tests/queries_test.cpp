// The eighteen exported queries over fixture windows: the gate, the maker
// signature, every getter's success and failure, the processor choice and the
// DMI_CPUInfo record.
#include <gtest/gtest.h>

#include <cstring>

#include "reader/reader.h"
#include "support/fixture.h"
#include "tolvdmi.h"

namespace {

Bytes Bios() {
    return Structure(0, 0, Concat({{1, 2}, Word(0xE000), {3, 7}, Bytes(8, 0)}),
                     {"Award Software", "4.51 PG", "07/15/99"});
}
Bytes Board(const std::string &maker, uint16_t handle = 2) {
    return Structure(2, handle, {1, 2, 3, 4}, {maker, "P2B", "1.02", "SN-42"});
}
Bytes Chassis(uint8_t type) {
    return Structure(3, 3, {1, type, 0, 0, 0}, {"Chassis Co"});
}
Bytes Processor(uint8_t processorType, const std::string &version, uint16_t handle = 4,
                uint16_t currentSpeed = 450) {
    Bytes f = Concat({{1, processorType, 0x11, 2},
                      Dword(0x0000067A),
                      Dword(0x0383FBFF),
                      {3, 0x82},
                      Word(66),
                      Word(500),
                      Word(currentSpeed),
                      {0x41, 0x04},
                      Word(0xFFFF),
                      Word(0xFFFF),
                      Word(0xFFFF)});
    return Structure(4, handle, f, {"Slot 1", "GenuineIntel", version});
}

Bytes StandardTable() {
    return Concat({Bios(), Board("NOLT Computer Inc."), Chassis(0x8A), Processor(4, "Math"),
                   Processor(3, "Pentium III"), Processor(3, "Second CPU", 5)});
}

class QueriesTest : public ::testing::Test {
  protected:
    void TearDown() override { ResetModule(); }
};

using TextGetter = int32_t(TOLVDMI_CALL *)(char *);
struct TextCase {
    const char *name;
    TextGetter getter;
    const char *expected;
};
const TextCase kTextGetters[] = {
    {"DMI_GetBIOSVender", DMI_GetBIOSVender, "Award Software"},
    {"DMI_GetBIOSVersion", DMI_GetBIOSVersion, "4.51 PG"},
    {"DMI_GetBIOSDate", DMI_GetBIOSDate, "07/15/99"},
    {"DMI_GetMBManufacturer", DMI_GetMBManufacturer, "NOLT Computer Inc."},
    {"DMI_GetMBProduct", DMI_GetMBProduct, "P2B"},
    {"DMI_GetMBVersion", DMI_GetMBVersion, "1.02"},
    {"DMI_GetMBSerial", DMI_GetMBSerial, "SN-42"},
    {"DMI_GetCPUVendor", DMI_GetCPUVendor, "GenuineIntel"},
    {"DMI_GetMBSocket", DMI_GetMBSocket, "Slot 1"},
};

// A text getter's failure: 0, and a NUL in the first byte with nothing else
// written.
void ExpectTextFails(const TextCase &c) {
    SCOPED_TRACE(c.name);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(c.getter(buffer), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
}

// Every processor query reports failure.
void ExpectProcessorQueriesFail() {
    ExpectTextFails(kTextGetters[7]);
    ExpectTextFails(kTextGetters[8]);
    EXPECT_EQ(DMI_GetCPUVersion(), nullptr);
    EXPECT_EQ(DMI_GetCPUFamily(), 0);
    EXPECT_EQ(DMI_GetCPUVoltage(), 0);
    uint32_t id[2] = {1, 1};
    EXPECT_EQ(DMI_GetCPUID(id), 0);
    EXPECT_EQ(id[0], 0u);
    EXPECT_EQ(id[1], 0u);
    EXPECT_EQ(DMI_GetMBClock(), 0);
    EXPECT_EQ(DMI_GetCPUInfo(), nullptr);
}

// Every getter reports failure.
void ExpectAllClosed() {
    for (const TextCase &c : kTextGetters) {
        ExpectTextFails(c);
    }
    ExpectProcessorQueriesFail();
    EXPECT_EQ(DMI_IsNoteBook(), 0);
}

TEST_F(QueriesTest, EveryGetterAnswersOnceTheGateIsOpen) {
    AttachedTable t(StandardTable());
    ASSERT_EQ(DMI_IsNOLTMB(), 1);
    for (const TextCase &c : kTextGetters) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(c.getter(buffer), 1);
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[std::strlen(c.expected) + 1], 'x');
    }
    // The first central processor answers, not the math processor before it.
    EXPECT_STREQ(DMI_GetCPUVersion(), "Pentium III");
    EXPECT_EQ(DMI_GetCPUFamily(), 0x11);
    EXPECT_EQ(DMI_GetCPUVoltage(), 0x82);
    uint32_t id[2] = {};
    EXPECT_EQ(DMI_GetCPUID(id), 1);
    EXPECT_EQ(id[0], 0x0000067Au);
    EXPECT_EQ(id[1], 0x0383FBFFu);
    EXPECT_EQ(DMI_GetMBClock(), 450); // Current Speed, not 66 or 500
    EXPECT_EQ(DMI_IsNoteBook(), 1);   // 8Ah: notebook with the lock bit
    EXPECT_EQ(DMI_IsDMI20BIOS(), 1);
}

TEST_F(QueriesTest, CPUVersionPointsIntoTheWindow) {
    AttachedTable t(StandardTable());
    ASSERT_EQ(DMI_IsNOLTMB(), 1);
    const char *version = DMI_GetCPUVersion();
    EXPECT_GE(version, reinterpret_cast<const char *>(t.window.data()));
    EXPECT_LT(version, reinterpret_cast<const char *>(t.window.data()) + 0x10000);
}

TEST_F(QueriesTest, GateIsClosedBeforeTheCheckAfterAFailedOneAndWithoutABoard) {
    {
        AttachedTable t(StandardTable());
        ExpectAllClosed();
        EXPECT_EQ(DMI_IsDMI20BIOS(), 1); // answers without the gate
    }
    {
        AttachedTable t(StandardTable());
        ASSERT_EQ(DMI_IsNOLTMB(), 1);
        ResetModule();
        AttachedTable other(Concat({Bios(), Board("Other Corp"), Processor(3, "x")}));
        EXPECT_EQ(DMI_IsNOLTMB(), 0);
        ExpectAllClosed();
    }
    {
        AttachedTable t(Concat({Bios(), Processor(3, "x")}));
        EXPECT_EQ(DMI_IsNOLTMB(), 0);
        ExpectAllClosed();
    }
}

// The lists never change after attach, so the board's text is changed in the
// (test-owned, writable) window to make a later check fail.
uint8_t *FindInWindow(GuardedWindow &w, const std::string &text) {
    uint8_t *base = w.data();
    for (std::size_t i = 0; i + text.size() <= 0x10000; ++i) {
        if (std::memcmp(base + i, text.data(), text.size()) == 0) {
            return base + i;
        }
    }
    return nullptr;
}

TEST_F(QueriesTest, FailedCheckClosesAnOpenGate) {
    AttachedTable t(Concat({Bios(), Board("xNOLTx"), Processor(3, "x")}));
    ASSERT_EQ(DMI_IsNOLTMB(), 1);
    char buffer[32];
    EXPECT_EQ(DMI_GetBIOSVender(buffer), 1);
    FindInWindow(t.window, "xNOLTx")[1] = 'n';
    EXPECT_EQ(DMI_IsNOLTMB(), 0);
    ExpectAllClosed();
}

TEST_F(QueriesTest, MakerSignature) {
    struct Case {
        const char *maker; // null: string number 0
        int32_t verified;
    } cases[] = {
        {"NOLT", 1},   {"NOLT Inc.", 1}, {"The NOLT company", 1},
        {"xxNOLT", 1}, {"nolt", 0},      {"Nolt", 0},
        {"NOL T", 0},  {"NOL", 0},       {"", 0},
        {nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maker != nullptr ? c.maker : "(no text)");
        Bytes board = c.maker != nullptr && *c.maker != '\0'
                          ? Structure(2, 1, {1, 0, 0, 0}, {c.maker})
                          : Structure(2, 1, {0, 0, 0, 0});
        AttachedTable t(board);
        EXPECT_EQ(DMI_IsNOLTMB(), c.verified);
    }
}

TEST_F(QueriesTest, OnlyTheFirstBoardCounts) {
    AttachedTable t(Concat({Board("Other"), Board("NOLT", 9)}));
    EXPECT_EQ(DMI_IsNOLTMB(), 0);
}

TEST_F(QueriesTest, MissingRecordsFailEachGetterAlone) {
    // A verified board but no BIOS, chassis or processor records.
    AttachedTable t(Board("NOLT"));
    ASSERT_EQ(DMI_IsNOLTMB(), 1);
    char buffer[32] = "untouched";
    EXPECT_EQ(DMI_GetBIOSVender(buffer), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(DMI_GetBIOSDate(buffer), 0);
    EXPECT_EQ(DMI_GetMBProduct(buffer), 1);
    EXPECT_STREQ(buffer, "P2B");
    EXPECT_EQ(DMI_GetCPUVendor(buffer), 0);
    EXPECT_EQ(DMI_GetCPUInfo(), nullptr);
    EXPECT_EQ(DMI_IsNoteBook(), 0);
}

TEST_F(QueriesTest, FieldWithoutTextCopiesAsEmptyAndSucceeds) {
    AttachedTable t(
        Concat({Structure(0, 0, Concat({{0, 1}, Word(0), {0, 0}, Bytes(8, 0)}), {"1.0"}),
                Structure(2, 1, {1, 0, 0, 0}, {"NOLT"}),
                Structure(4, 2, Bytes(22, 0) /* Processor Type 0 */),
                Structure(4, 3, Concat({{0, 3}, Bytes(20, 0)}))}));
    ASSERT_EQ(DMI_IsNOLTMB(), 1);
    char buffer[16] = "junk";
    EXPECT_EQ(DMI_GetBIOSVender(buffer), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(DMI_GetMBSerial(buffer), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(DMI_GetCPUVendor(buffer), 1);
    EXPECT_STREQ(buffer, "");
    // No version text: null, as on failure, while the record still fills.
    EXPECT_EQ(DMI_GetCPUVersion(), nullptr);
    const DMI_CPUInfo *info = DMI_GetCPUInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(+info->Handle, 3);
    EXPECT_STREQ(info->ProcessorVersion, "");
}

TEST_F(QueriesTest, ProcessorChoice) {
    struct Case {
        const char *what;
        Bytes processors;
        const char *version; // null: every processor query fails
    } cases[] = {
        {"math first, central second", Concat({Processor(4, "FPU"), Processor(3, "CPU")}), "CPU"},
        {"two central, first wins", Concat({Processor(3, "One"), Processor(3, "Two", 5)}), "One"},
        {"no central processor", Concat({Processor(4, "FPU"), Processor(1, "Other", 5)}), nullptr},
        {"no processor at all", Bytes{}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AttachedTable t(Concat({Board("NOLT"), c.processors}));
        ASSERT_EQ(DMI_IsNOLTMB(), 1);
        if (c.version != nullptr) {
            EXPECT_STREQ(DMI_GetCPUVersion(), c.version);
            ASSERT_NE(DMI_GetCPUInfo(), nullptr);
            EXPECT_STREQ(DMI_GetCPUInfo()->ProcessorVersion, c.version);
        } else {
            ExpectProcessorQueriesFail();
        }
    }
}

TEST_F(QueriesTest, CPUInfoHoldsEveryFieldAtItsOffset) {
    AttachedTable t(Concat({Board("NOLT"), Processor(3, "Pentium III")}));
    ASSERT_EQ(DMI_IsNOLTMB(), 1);
    const DMI_CPUInfo *info = DMI_GetCPUInfo();
    ASSERT_NE(info, nullptr);
    const auto *raw = reinterpret_cast<const uint8_t *>(info);
    EXPECT_EQ(raw[0x00], 4);
    EXPECT_EQ(raw[0x01], 0x20); // with the three cache handles
    EXPECT_EQ(raw[0x02] | raw[0x03] << 8, 4);
    EXPECT_STREQ(reinterpret_cast<const char *>(raw + 0x04), "Slot 1");
    EXPECT_EQ(raw[0x22], 3);
    EXPECT_EQ(raw[0x23], 0x11);
    EXPECT_STREQ(reinterpret_cast<const char *>(raw + 0x24), "GenuineIntel");
    EXPECT_EQ(raw[0x42], 0x7A);
    EXPECT_EQ(raw[0x46], 0xFF);
    EXPECT_EQ(raw[0x49], 0x03);
    EXPECT_STREQ(reinterpret_cast<const char *>(raw + 0x4A), "Pentium III");
    EXPECT_EQ(raw[0x68], 0x82);
    EXPECT_EQ(raw[0x69], 66);
    EXPECT_EQ(raw[0x6B] | raw[0x6C] << 8, 500);
    EXPECT_EQ(raw[0x6D] | raw[0x6E] << 8, 450);
    EXPECT_EQ(raw[0x6F], 0x41);
    EXPECT_EQ(raw[0x70], 0x04);
    EXPECT_EQ(DMI_GetCPUInfo(), info); // the same record every time
}

TEST_F(QueriesTest, CPUInfoTextsAreCutToTheirFieldAndKeepTheBytesAfterTheNul) {
    std::string longest(29, 'L');
    std::string tooLong(200, 'T');
    AttachedTable t(Concat(
        {Board("NOLT"), Structure(4, 1, Concat({{1, 3, 0, 2}, Bytes(8, 0), {3}, Bytes(9, 0)}),
                                  {tooLong, longest, "short"})}));
    ASSERT_EQ(DMI_IsNOLTMB(), 1);
    const DMI_CPUInfo *info = DMI_GetCPUInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info->SocketDesignation), std::string(29, 'T'));
    EXPECT_EQ(std::string(info->ProcessorManufacturer), longest);
    EXPECT_EQ(+info->ProcessorFamily, 0); // neighbours are untouched by the cut
    EXPECT_EQ(+info->ProcessorIdLow, 0u);
    EXPECT_STREQ(info->ProcessorVersion, "short");
}

TEST_F(QueriesTest, CPUInfoKeepsItsLastContentAfterAFailure) {
    AttachedTable t(Concat({Board("NOLT"), Processor(3, "Pentium III")}));
    ASSERT_EQ(DMI_IsNOLTMB(), 1);
    const DMI_CPUInfo *info = DMI_GetCPUInfo();
    ASSERT_NE(info, nullptr);
    DMI_CPUInfo filled;
    std::memcpy(&filled, info, sizeof filled);

    FindInWindow(t.window, "NOLT")[0] = 'n'; // the next check fails
    ASSERT_EQ(DMI_IsNOLTMB(), 0);
    EXPECT_EQ(DMI_GetCPUInfo(), nullptr);
    EXPECT_EQ(std::memcmp(info, &filled, sizeof filled), 0);
}

TEST_F(QueriesTest, CPUInfoRefillKeepsTheBytesAfterTheNewNul) {
    AttachedTable t(Concat({Board("NOLT"), Processor(3, "Pentium III")}));
    ASSERT_EQ(DMI_IsNOLTMB(), 1);
    ASSERT_NE(DMI_GetCPUInfo(), nullptr);
    FindInWindow(t.window, "Pentium III")[2] = '\0'; // the text becomes "Pe"
    const DMI_CPUInfo *info = DMI_GetCPUInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->ProcessorVersion, "Pe");
    EXPECT_STREQ(info->ProcessorVersion + 3, "tium III");
}

TEST_F(QueriesTest, NullBuffersFailWithoutWriting) {
    AttachedTable t(StandardTable());
    ASSERT_EQ(DMI_IsNOLTMB(), 1);
    for (const TextCase &c : kTextGetters) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.getter(nullptr), 0);
    }
    EXPECT_EQ(DMI_GetCPUID(nullptr), 0);
}

TEST_F(QueriesTest, NotebookChassisTypes) {
    struct Case {
        uint8_t type;
        int32_t notebook;
    } cases[] = {{0x0A, 1}, {0x8A, 1}, {0x08, 0}, {0x09, 0}, {0x0E, 0}, {0x03, 0}, {0x8E, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        AttachedTable t(Concat({Board("NOLT"), Chassis(c.type), Chassis(0x0A)}));
        ASSERT_EQ(DMI_IsNOLTMB(), 1);
        EXPECT_EQ(DMI_IsNoteBook(), c.notebook); // the first chassis answers
    }
}

TEST_F(QueriesTest, DMI20ByRevision) {
    struct Case {
        uint8_t revision;
        int32_t dmi20;
    } cases[] = {{0x1F, 0}, {0x20, 1}, {0x21, 1}, {0x30, 1}, {0x00, 0}, {0xFF, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.revision));
        AttachedTable t(Bytes{}, c.revision);
        EXPECT_EQ(DMI_IsDMI20BIOS(), c.dmi20);
    }
    AttachWindow(nullptr);
    EXPECT_EQ(DMI_IsDMI20BIOS(), 0); // no entry point
}

} // namespace
