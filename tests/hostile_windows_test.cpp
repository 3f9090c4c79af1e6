// A catalogue of hostile windows: malformed entry points and tables, each with
// the records it must give (a count per type, a few fields) and what the
// eighteen queries then answer, asked as a caller asks them. Every window
// lies between two unreadable pages, so a read beyond it faults.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "reader/reader.h"
#include "support/answers.h"
#include "support/fixture.h"
#include "support/record_visit.h"

namespace {

constexpr uint32_t kWindowEnd = 0x10000;

// Where the table lies and what the entry point says about it.
struct Layout {
    Bytes table;
    uint32_t place = 0x1000; // window offset of the table's bytes
    uint32_t physical = 0;   // table address in the entry point; 0: F0000h + place
    int64_t length = -1;     // table length in the entry point; -1: the table's size
    uint32_t entryPoint = 0x100;
    uint8_t revision = 0x21;
    bool anchor = true;
};

Layout Inside(const Bytes &table) {
    Layout l;
    l.table = table;
    return l;
}

Layout At(const Bytes &table, uint32_t physical, int64_t length = -1) {
    Layout l = Inside(table);
    l.physical = physical;
    l.length = length;
    return l;
}

// The table's last byte is the window's last; its length reaches far beyond.
Layout AtWindowEnd(const Bytes &table) {
    Layout l = Inside(table);
    l.place = static_cast<uint32_t>(kWindowEnd - table.size());
    l.length = 0xFFFF;
    return l;
}

template <typename F> Layout With(Layout l, F change) {
    change(l);
    return l;
}

void Build(GuardedWindow &w, const Layout &l) {
    w.Put(l.place, l.table);
    if (l.anchor) {
        uint32_t physical = l.physical != 0 ? l.physical : kBiosWindowPhysical + l.place;
        auto length = static_cast<uint16_t>(l.length >= 0 ? l.length : l.table.size());
        w.Put(l.entryPoint, EntryPoint(physical, length, l.revision));
    }
}

Bytes Board(uint16_t handle, const std::string &maker) {
    return Structure(2, handle, {1, 0, 0, 0}, {maker});
}

std::vector<std::string> NumberedTexts(int count) {
    std::vector<std::string> texts;
    for (int i = 1; i <= count; ++i) {
        texts.push_back("t" + std::to_string(i));
    }
    return texts;
}

// Every type the reader keeps, with a formatted area of the header alone.
Bytes HeaderOnlyOfEveryType() {
    Bytes table;
    ForEachRecordType([&table](auto type) {
        uint8_t number = decltype(type)::Record::kStructureType;
        table = Concat({table, Structure(number, number, {})});
    });
    return table;
}

// The maker's board and the others, each shorter than its fields.
Bytes ShortStructuresWithTheMakersBoard() {
    return Concat({
        StructureWithLength(0, 5, 1, {1}, {"Vendor only"}),
        StructureWithLength(2, 5, 2, {1}, {"NOLT short"}),
        StructureWithLength(3, 6, 3, {1, 0x0A}, {"Tolv"}),
        StructureWithLength(4, 8, 4, {1, 3, 0x0B, 2}, {"S", "Tolv"}),
    });
}

// `base` with the answers of `changes` in place of its own.
Answers Changed(Answers base, const Answers &changes) {
    for (const auto &[name, answer] : changes) {
        base.at(name) = answer;
    }
    return base;
}

// The answers of a module whose getters all fail, changed where given.
Answers Failed(int dmi20, const Answers &changes = {}) {
    return Changed(FailedAnswers(dmi20), changes);
}

Answers Typical(const Answers &changes = {}) {
    return Changed(TypicalAnswers(), changes);
}

// The maker's board alone opens the gate: its four texts, nothing else.
Answers BoardOnly(const std::string &maker, const std::string &product = "''") {
    return Failed(1, {{"DMI_IsNOLTMB", "1"},
                      {"DMI_GetMBManufacturer", "1 '" + maker + "'"},
                      {"DMI_GetMBProduct", "1 " + product},
                      {"DMI_GetMBVersion", "1 ''"},
                      {"DMI_GetMBSerial", "1 ''"}});
}

using Counts = std::map<int, int>; // structure type -> records; unlisted: none

// One record of each type the reader keeps.
Counts OneOfEveryType() {
    Counts counts;
    ForEachRecordType([&counts](auto type) { counts[decltype(type)::Record::kStructureType] = 1; });
    return counts;
}

struct HostileCase {
    std::string what;
    Layout layout;
    Counts records;
    Answers answers;
    std::function<void()> fields = nullptr; // a few field checks, or none
};

// The maker's board, then a structure (of type 0 to 3) whose Length cannot
// even hold its header: the walk ends there.
HostileCase ShorterThanItsHeader(uint8_t length) {
    return {"structure Length " + std::to_string(length),
            Inside(Concat({Board(1, "NOLT"), StructureWithLength(length, length, 2, {})})),
            {{2, 1}},
            BoardOnly("NOLT")};
}

const std::vector<HostileCase> &Catalogue() {
    static const std::vector<HostileCase> cases = {
        // Entry points.
        {"no anchor in the window",
         With(Inside(TypicalTable()), [](Layout &l) { l.anchor = false; }),
         {},
         Failed(0)},
        {"anchor in the last paragraph",
         With(Inside(TypicalTable()), [](Layout &l) { l.entryPoint = 0xFFF0; }),
         {{0, 1}, {2, 1}, {3, 1}, {4, 1}},
         Typical()},
        {"revision 1Fh",
         With(Inside(TypicalTable()), [](Layout &l) { l.revision = 0x1F; }),
         {{0, 1}, {2, 1}, {3, 1}, {4, 1}},
         Typical({{"DMI_IsDMI20BIOS", "0"}})},
        {"table address below the window", At(TypicalTable(), 0xE1000), {}, Failed(1)},
        {"table starting below the window and reaching into it",
         With(At(TypicalTable(), 0xEFFF0, 0x2000),
              [](Layout &l) {
                  l.place = 0;
                  l.entryPoint = 0xFFF0;
              }),
         {},
         Failed(1)},
        {"table address at the window's end", At(TypicalTable(), 0x100000), {}, Failed(1)},
        {"table address far above the window",
         At(TypicalTable(), 0xFFFFFFF0, 0xFFFF),
         {},
         Failed(1)},
        {"table address inside: the entry point itself",
         At(TypicalTable(), 0xF0100, 15),
         {},
         Failed(1)},
        {"table across the window's end: the first structure is whole",
         AtWindowEnd(Concat({Board(1, "NOLT at the end"), {0, 0x12, 2, 0}})),
         {{2, 1}},
         BoardOnly("NOLT at the end")},
        {"table length 0", At(TypicalTable(), 0xF1000, 0), {}, Failed(1)},
        {"table length covering the rest of the window",
         At(TypicalTable(), 0xF1000, 0xFFFF),
         {{0, 1}, {2, 1}, {3, 1}, {4, 1}},
         Typical()},

        // Structures.
        ShorterThanItsHeader(0),
        ShorterThanItsHeader(1),
        ShorterThanItsHeader(2),
        ShorterThanItsHeader(3),
        {"a text running to the window's end",
         AtWindowEnd(Concat({Board(1, "NOLT first"), {2, 8, 2, 0, 1, 0, 0, 0, 'e', 'n', 'd'}})),
         {{2, 1}},
         BoardOnly("NOLT first")},
        {"256 texts: the 255th is the last one named",
         Inside(Concat({Structure(2, 1, {255, 1, 0, 0},
                                  [] {
                                      std::vector<std::string> t = NumberedTexts(256);
                                      t[254] = "NOLT 255";
                                      return t;
                                  }()),
                        Board(2, "after")})),
         {{2, 2}},
         BoardOnly("NOLT 255", "'t1'"),
         [] {
             EXPECT_EQ(DMI_StringCount, 1u); // the board after them collected its own
             EXPECT_STREQ(FirstRecord<DMI_BaseBoardInfo>()->Next->Manufacturer, "after");
         }},
        {"string numbers past the set name no text",
         Inside(Concat({Structure(1, 1, {1, 2, 3, 4}, {"M", "P", "V", "S"}),
                        Structure(2, 2, {1, 2, 3, 4}, {"NOLT only"})})),
         {{1, 1}, {2, 1}},
         BoardOnly("NOLT only"),
         [] { EXPECT_EQ(+FirstRecord<DMI_BaseBoardInfo>()->SerialNumber, nullptr); }},
        {"every type shorter than its fields: the header alone", Inside(HeaderOnlyOfEveryType()),
         OneOfEveryType(), Failed(1),
         [] {
             EXPECT_EQ(+FirstRecord<DMI_BIOSInfo>()->ExtensionBytes, nullptr);
             EXPECT_EQ(+FirstRecord<DMI_ProcessorInfo>()->CurrentSpeed, 0);
             EXPECT_EQ(+FirstRecord<DMI_OEMStrings>()->Count, 0);
             EXPECT_EQ(+FirstRecord<DMI_BIOSLanguageInfo>()->CurrentLanguage, nullptr);
         }},
        {"short structures with the maker's board",
         Inside(ShortStructuresWithTheMakersBoard()),
         {{0, 1}, {2, 1}, {3, 1}, {4, 1}},
         Failed(1, {{"DMI_IsNOLTMB", "1"},
                    {"DMI_GetBIOSVender", "1 'Vendor only'"},
                    {"DMI_GetBIOSVersion", "1 ''"},
                    {"DMI_GetBIOSDate", "1 ''"},
                    {"DMI_GetMBManufacturer", "1 'NOLT short'"},
                    {"DMI_GetMBProduct", "1 ''"},
                    {"DMI_GetMBVersion", "1 ''"},
                    {"DMI_GetMBSerial", "1 ''"},
                    {"DMI_GetCPUVendor", "1 'Tolv'"},
                    {"DMI_GetCPUFamily", "11"},
                    {"DMI_GetCPUID", "1 0 0"},
                    {"DMI_GetMBSocket", "1 'S'"},
                    {"DMI_GetCPUInfo", "handle 4 'S' 'Tolv' '' speed 0"},
                    {"DMI_IsNoteBook", "1"}})},
        {"type 5 with Length 13",
         Inside(Concat({StructureWithLength(5, 13, 1, Bytes(9, 0x11)), Board(2, "NOLT")})),
         {{5, 1}, {2, 1}},
         BoardOnly("NOLT"),
         [] { EXPECT_EQ(MemCtrlHandleCount(FirstRecord<DMI_MemCtrlInfo>()->Length), 0u); }},
        {"type 5 with Length 14",
         Inside(Concat({StructureWithLength(5, 14, 1, Bytes(10, 0x11)), Board(2, "NOLT")})),
         {{5, 1}, {2, 1}},
         BoardOnly("NOLT"),
         [] { EXPECT_EQ(+FirstRecord<DMI_MemCtrlInfo>()->AssociatedSlots, 0); }},
        {"counts of 255 with no texts",
         Inside(Concat({Structure(11, 1, {255}), Structure(12, 2, {255}),
                        Structure(13, 3, Concat({{255}, Bytes(16, 0), {1}})), Board(4, "NOLT")})),
         {{11, 1}, {12, 1}, {13, 1}, {2, 1}},
         BoardOnly("NOLT"),
         [] {
             EXPECT_EQ(FirstRecord<DMI_OEMStrings>()->Strings[254], nullptr);
             EXPECT_EQ(FirstRecord<DMI_SysConfigOptions>()->Strings[254], nullptr);
             EXPECT_EQ(FirstRecord<DMI_BIOSLanguageInfo>()->Languages[254], nullptr);
             EXPECT_EQ(+FirstRecord<DMI_BIOSLanguageInfo>()->CurrentLanguage, nullptr);
         }},
    };
    return cases;
}

TEST(HostileWindowsTest, EachGivesItsRecordsAndAnswers) {
    for (const HostileCase &c : Catalogue()) {
        SCOPED_TRACE(c.what);
        GuardedWindow w;
        Build(w, c.layout);
        AttachWindow(w.data());

        EXPECT_EQ(DMI_EntryPoint != nullptr, c.layout.anchor);
        EXPECT_EQ(ShownMessages().size(), c.layout.anchor ? 0u : 1u);
        RecordCountArray expected{};
        for (const auto &[type, count] : c.records) {
            expected[type] = count;
        }
        const RecordCountArray counts = RecordCounts();
        ForEachRecordType([&counts, &expected](auto type) {
            std::size_t number = decltype(type)::Record::kStructureType;
            EXPECT_EQ(counts[number], expected[number]) << type.name;
        });
        if (c.fields) {
            c.fields();
        }
        EXPECT_EQ(AskAll(), c.answers);
        ResetModule();
    }
}

} // namespace
