// The tolvdmi tool, run as a program: its JSON and text output for
// hand-built windows, dumps and the real-firmware samples, and its errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "notes.h"
#include "reader/reader.h"
#include "reader/window_builder.h"
#include "support/fixture.h"
#include "support/table_check.h"
#include "support/tool_runner.h"

using Json = nlohmann::ordered_json;

namespace {

// Compared with the keys of the JSON answers as a sequence, so the order of these names is part of
// the test. A name added to the tool's answers has to be added here at the same place.
const char *const kExportOrder[] = {
    "DMI_IsNOLTMB",      "DMI_IsDMI20BIOS",       "DMI_GetBIOSVender", "DMI_GetBIOSVersion",
    "DMI_GetBIOSDate",   "DMI_GetMBManufacturer", "DMI_GetMBProduct",  "DMI_GetMBVersion",
    "DMI_GetMBSerial",   "DMI_GetCPUVendor",      "DMI_GetCPUVersion", "DMI_GetCPUFamily",
    "DMI_GetCPUVoltage", "DMI_GetCPUID",          "DMI_GetMBClock",    "DMI_GetMBSocket",
    "DMI_GetCPUInfo",    "DMI_IsNoteBook",
};

// The lists `records` shows: one per type the reader keeps, in type order.
std::vector<std::string> ListNames() {
    std::vector<std::string> names;
    ForEachRecordType([&names](auto type) { names.push_back(type.name); });
    return names;
}
const std::vector<std::string> kListNames = ListNames();

// One structure of every type the reader keeps (type 0 twice, at two
// lengths), with texts that need care: a byte above 7Fh, a quote, string
// number 0, a count beyond the texts there are. A type the reader learns
// needs its structure here and its record in kAllTypesRecords.
Bytes AllTypesTable(const std::string &boardMaker = "NOLT Boards") {
    // Each Length expected below is the 4-byte header plus the bytes given here: 24 for the first
    // type 0, which has 6 extension bytes, and 18 for the second, which has none and shows null
    // for them. The type 10 structure describes three devices where the record shows two, and type
    // 11 counts 3 texts but carries 2, so its list ends in null. The default maker contains
    // "NOLT", which opens the gate for the query tests; other makers are passed in to close it.
    return Concat({
        Structure(0, 0x0000,
                  Concat({{1, 2},
                          Word(0xE800),
                          {3, 0x0F},
                          {0x80, 0x99, 0x0B, 0, 0, 0, 0, 0x01},
                          {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}}),
                  {"Tolv BIOS \xE9", "3.1", "12/24/2001"}),
        Structure(0, 0x0001, Concat({{1, 0}, Word(0xF000), {0, 0}, Bytes(8, 0)}), {"Second"}),
        Structure(1, 0x0100, {1, 2, 0, 3}, {"NOLT", "Tolv 2000", "SYS-1"}),
        Structure(2, 0x0200, {1, 2, 3, 4}, {boardMaker, "TV-2000", "Rev \"1\"", "MB-42"}),
        Structure(3, 0x0300, {1, 0x8A, 2, 0, 3}, {"NOLT Cases", "C1", "AT-1"}),
        Structure(4, 0x0400,
                  Concat({{1, 3, 0xFE, 2},
                          Dword(0x000306A9),
                          Dword(0xBFEBFBFF),
                          {3, 0x8C},
                          Word(100),
                          Word(3800),
                          Word(3400),
                          {0x41, 0x2C}}),
                  {"CPU 0", "NOLT Silicon", "Tolv processor whose name runs to 45 bytes"}),
        Structure(5, 0x0500,
                  Concat({{3, 4, 2, 2, 0x0B},
                          Word(0x0004),
                          Word(0x0DEC),
                          {6, 2},
                          Word(0x0600),
                          Word(0x0601)})),
        Structure(6, 0x0600, Concat({{1, 0x01, 60}, Word(0x0004), {0x0A, 0x0B, 0x01}}), {"DIMM 0"}),
        Structure(
            7, 0x0700,
            Concat({{1}, Word(0x0180), Word(0x0020), Word(0x0010), Word(0x0002), Word(0x0004)}),
            {"L1"}),
        Structure(8, 0x0800, {1, 0x0F, 2, 0x08, 0x09}, {"J1", "COM 1"}),
        Structure(9, 0x0900, Concat({{1, 0x06, 0x05, 0x04, 0x03}, Word(7), {0x0C}}), {"PCI 7"}),
        Structure(10, 0x0A00, {0x83, 1, 0x05, 2, 0x87, 3}, {"VGA", "NIC", "Sound"}),
        Structure(11, 0x0B00, {3}, {"OEM 1", "OEM 2"}),
        Structure(12, 0x0C00, {0}),
        Structure(13, 0x0D00, Concat({{2, 1}, Bytes(15, 0), {2}}),
                  {"en|US|iso8859-1", "de|DE|iso8859-1"}),
        Structure(14, 0x0E00, Concat({{1, 4}, Word(0x0400)}), {"Processors"}),
        Structure(15, 0x0F00,
                  Concat({Word(0x400), Word(0), Word(0x10), {3, 1}, Dword(7), Dword(0x1000)})),
        Structure(127, 0x7F00, {}),
    });
}

// What `records --json` must show for AllTypesTable, the entry point aside.
const char *const kAllTypesRecords = R"json({
  "DMI_BIOSInfo": [
    {"Type": 0, "Length": 24, "Handle": 0, "Vendor": "Tolv BIOS é", "BIOSVersion": "3.1",
     "StartSegment": 59392, "ReleaseDate": "12/24/2001", "ROMSize": 15,
     "Characteristics": [128, 153, 11, 0, 0, 0, 0, 1], "ExtensionBytes": [1, 2, 3, 4, 5, 6]},
    {"Type": 0, "Length": 18, "Handle": 1, "Vendor": "Second", "BIOSVersion": null,
     "StartSegment": 61440, "ReleaseDate": null, "ROMSize": 0,
     "Characteristics": [0, 0, 0, 0, 0, 0, 0, 0], "ExtensionBytes": null}],
  "DMI_SystemInfo": [{"Type": 1, "Length": 8, "Handle": 256, "Manufacturer": "NOLT",
     "ProductName": "Tolv 2000", "Version": null, "SerialNumber": "SYS-1"}],
  "DMI_BaseBoardInfo": [{"Type": 2, "Length": 8, "Handle": 512, "Manufacturer": "NOLT Boards",
     "Product": "TV-2000", "Version": "Rev \"1\"", "SerialNumber": "MB-42"}],
  "DMI_ChassisInfo": [{"Type": 3, "Length": 9, "Handle": 768, "Manufacturer": "NOLT Cases",
     "ChassisType": 138, "Version": "C1", "SerialNumber": null, "AssetTag": "AT-1"}],
  "DMI_ProcessorInfo": [{"Type": 4, "Length": 26, "Handle": 1024, "SocketDesignation": "CPU 0",
     "ProcessorType": 3, "ProcessorFamily": 254, "ProcessorManufacturer": "NOLT Silicon",
     "ProcessorIdLow": 198313, "ProcessorIdHigh": 3219913727,
     "ProcessorVersion": "Tolv processor whose name runs to 45 bytes", "Voltage": 140,
     "ExternalClock": 100, "MaxSpeed": 3800, "CurrentSpeed": 3400, "Status": 65,
     "ProcessorUpgrade": 44}],
  "DMI_MemCtrlInfo": [{"Type": 5, "Length": 19, "Handle": 1280, "ErrorDetectingMethod": 3,
     "ErrorCorrectingCapability": 4, "SupportedInterleave": 2, "CurrentInterleave": 2,
     "MaxModuleSize": 11, "SupportedSpeeds": 4, "SupportedMemoryTypes": 3564,
     "ModuleVoltage": 6, "AssociatedSlots": 2, "SlotHandles": [1536, 1537]}],
  "DMI_MemModuleInfo": [{"Type": 6, "Length": 12, "Handle": 1536, "SocketDesignation": "DIMM 0",
     "BankConnections": 1, "CurrentSpeed": 60, "CurrentMemoryType": 4, "InstalledSize": 10,
     "EnabledSize": 11, "ErrorStatus": 1}],
  "DMI_CacheInfo": [{"Type": 7, "Length": 15, "Handle": 1792, "SocketDesignation": "L1",
     "CacheConfiguration": 384, "MaxCacheSize": 32, "InstalledSize": 16,
     "SupportedSRAMType": 2, "CurrentSRAMType": 4}],
  "DMI_PortInfo": [{"Type": 8, "Length": 9, "Handle": 2048, "InternalReference": "J1",
     "InternalConnectorType": 15, "ExternalReference": "COM 1", "ExternalConnectorType": 8,
     "PortType": 9}],
  "DMI_SlotInfo": [{"Type": 9, "Length": 12, "Handle": 2304, "SlotDesignation": "PCI 7",
     "SlotType": 6, "SlotDataBusWidth": 5, "CurrentUsage": 4, "SlotLength": 3, "SlotID": 7,
     "SlotCharacteristics1": 12}],
  "DMI_OnBoardDevInfo": [{"Type": 10, "Length": 10, "Handle": 2560, "Device1Type": 131,
     "Device1Description": "VGA", "Device2Type": 5, "Device2Description": "NIC"}],
  "DMI_OEMStrings": [{"Type": 11, "Length": 5, "Handle": 2816, "Count": 3,
     "Strings": ["OEM 1", "OEM 2", null]}],
  "DMI_SysConfigOptions": [{"Type": 12, "Length": 5, "Handle": 3072, "Count": 0, "Strings": []}],
  "DMI_BIOSLanguageInfo": [{"Type": 13, "Length": 22, "Handle": 3328, "InstallableLanguages": 2,
     "Languages": ["en|US|iso8859-1", "de|DE|iso8859-1"], "CurrentLanguage": "de|DE|iso8859-1"}],
  "DMI_GroupAssocInfo": [{"Type": 14, "Length": 8, "Handle": 3584}],
  "DMI_EventLogInfo": [{"Type": 15, "Length": 20, "Handle": 3840}]
})json";

// The exit code is checked with EXPECT because a function that returns a value cannot use ASSERT.
// When the tool fails and prints nothing, the parse throws, which ends the calling test as failed
// with the tool's standard error already reported.
Json ParseOutput(const ToolRun &run) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return Json::parse(run.out);
}

// The tool run on `file`, written to a file of its own and named by
// `option` (--image or --dump).
ToolRun RunOnFile(const char *option, const Bytes &file, std::vector<std::string> args) {
    ScratchDir dir;
    args.push_back(option);
    args.push_back(dir.Write("file", file));
    return RunTool(args);
}

ToolRun RunOnImage(const Bytes &image, std::vector<std::string> args) {
    return RunOnFile("--image", image, std::move(args));
}

// The order is the one in which the tool printed the keys, because Json is the ordered kind. With
// plain nlohmann::json the keys would come back sorted and the order tests would mean nothing.
std::vector<std::string> KeysOf(const Json &object) {
    std::vector<std::string> keys;
    for (const auto &item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// A "_SM_" 2.8 dump whose legacy part announces `announced` bytes of table
// at `tableOffset`, and `count` structures.
Bytes Dump2Announcing(const Bytes &table, uint16_t announced, uint32_t tableOffset = 0x20,
                      uint16_t count = 0) {
    return DumpBin(Sm2EntryPoint(announced, 2, 8, 0x1F, tableOffset, count), table);
}

// A "_SM_" 2.8 dump whose legacy part names the table at `tableOffset`.
Bytes DumpFile(const Bytes &table, uint32_t tableOffset = 0x20) {
    // The length field has 16 bits, so the table must stay below 64 KiB or the announced size
    // would wrap. Larger tables go through Dump3Announcing.
    return Dump2Announcing(table, static_cast<uint16_t>(table.size()), tableOffset);
}

// An SMBIOS 3.0 dump: "_SM3_", whose 32-bit maximum size, `announced`, lets
// the table outgrow the window.
Bytes Dump3Announcing(const Bytes &table, uint32_t announced) {
    return DumpBin(Sm3EntryPoint(announced, 3, 0, 0x20), table);
}

// A number as the notes show it: decimal and, from 10 on, its hexadecimal in
// `width` bytes' worth of digits.
std::string Shown(uint64_t value, int width) {
    char text[48];
    std::snprintf(text, sizeof text, value <= 9 ? "%llu" : "%llu (0x%0*llX)",
                  static_cast<unsigned long long>(value), width * 2,
                  static_cast<unsigned long long>(value));
    return text;
}

std::string Address(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

// "1 byte", "2 bytes": a count as the notes show it.
std::string Count(uint64_t n, const char *thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// The note of a walk that stopped at `offset` of a table at `table`.
std::string StopNote(uint32_t offset, uint64_t table, unsigned read, const std::string &reason,
                     uint32_t unread) {
    return Note(NoteId::WalkStopped,
                {Shown(offset, 2), Address(table + offset), Count(read, "whole structure"), reason,
                 Count(unread, "byte")});
}

// The note of a walk that stopped at `offset` of a table at `table`, before
// any base board.
std::string StopBeforeBoardNote(uint32_t offset, uint64_t table) {
    return Note(NoteId::WalkStoppedBeforeBoard, {Shown(offset, 2), Address(table + offset)});
}

// The note of a wrong checksum of the entry point `anchor`, whose `covered`
// bytes add up to `sum`.
std::string ChecksumNote(const char *anchor, unsigned covered, unsigned sum) {
    return Note(NoteId::ChecksumWrong,
                {"\"" + std::string(anchor) + "\"", Count(covered, "byte"), Shown(sum, 1)});
}

// The note of a dump whose entry point announces `announced` bytes of table
// and which holds `held`.
std::string CutDumpNote(std::size_t announced, std::size_t held) {
    return Note(NoteId::DumpCut, {std::to_string(announced), std::to_string(held)});
}

// What JSON mode writes on standard error for `notes`: each on its line.
std::string NotesOnStderr(const std::vector<std::string> &notes) {
    std::string err;
    for (const std::string &note : notes) {
        err += "tolvdmi: note: " + note + "\n";
    }
    return err;
}

// The lists of a records document, without its entry point and walk.
Json ListsOf(Json records) {
    records.erase("entry_point");
    records.erase("walk");
    return records;
}

} // namespace

TEST(ToolRecords, ShowEveryFieldOfEveryTypeAndTheEntryPoint) {
    Bytes table = AllTypesTable();
    Bytes image = ImageWithTable(table);
    Json records = ParseOutput(RunOnImage(image, {"records", "--json"}));

    std::vector<std::string> keys = {"entry_point"};
    keys.insert(keys.end(), kListNames.begin(), kListNames.end());
    keys.push_back("walk");
    EXPECT_EQ(KeysOf(records), keys);
    Json expected = Json::parse(kAllTypesRecords);
    for (const std::string &name : kListNames) {
        EXPECT_FALSE(records[name].empty())
            << name << ": AllTypesTable holds no structure of this type the reader keeps";
        EXPECT_TRUE(expected.contains(name))
            << name << ": kAllTypesRecords does not show the records of this type";
        EXPECT_EQ(records[name], expected[name]) << name;
    }
    Json entry = {{"Anchor", "_DMI_"},           {"Checksum", image[0x105]},
                  {"TableLength", table.size()}, {"TableAddress", 0xF1000},
                  {"NumberOfStructures", 0},     {"BCDRevision", 0x21},
                  {"checksum_valid", true}};
    EXPECT_EQ(records["entry_point"], entry);
    EXPECT_EQ(records["walk"], Json::parse(R"({"read": 18, "announced": 0, "stopped": null})"));
}

TEST(ToolQuery, AnswersUnderExportNamesInCallingOrder) {
    Json answers = ParseOutput(RunOnImage(ImageWithTable(AllTypesTable()), {"query", "--json"}));
    EXPECT_EQ(KeysOf(answers),
              std::vector<std::string>(std::begin(kExportOrder), std::end(kExportOrder)));
    // Some answers do not follow from their names. DMI_GetMBClock gives the processor's current
    // speed, 3400, and not its external clock of 100. DMI_GetCPUVersion gives the full text, while
    // the same text inside DMI_GetCPUInfo ends after 29 characters. DMI_IsNoteBook is 1 for
    // chassis type 8Ah, which is 0Ah, a notebook in the SMBIOS list, with the lock bit 80h set.
    Json expected = Json::parse(R"json({
      "DMI_IsNOLTMB": 1, "DMI_IsDMI20BIOS": 1, "DMI_GetBIOSVender": "Tolv BIOS é",
      "DMI_GetBIOSVersion": "3.1", "DMI_GetBIOSDate": "12/24/2001",
      "DMI_GetMBManufacturer": "NOLT Boards", "DMI_GetMBProduct": "TV-2000",
      "DMI_GetMBVersion": "Rev \"1\"", "DMI_GetMBSerial": "MB-42",
      "DMI_GetCPUVendor": "NOLT Silicon",
      "DMI_GetCPUVersion": "Tolv processor whose name runs to 45 bytes",
      "DMI_GetCPUFamily": 254, "DMI_GetCPUVoltage": 140, "DMI_GetCPUID": [198313, 3219913727],
      "DMI_GetMBClock": 3400, "DMI_GetMBSocket": "CPU 0",
      "DMI_GetCPUInfo": {"Type": 4, "Length": 26, "Handle": 1024, "SocketDesignation": "CPU 0",
        "ProcessorType": 3, "ProcessorFamily": 254, "ProcessorManufacturer": "NOLT Silicon",
        "ProcessorIdLow": 198313, "ProcessorIdHigh": 3219913727,
        "ProcessorVersion": "Tolv processor whose name run", "Voltage": 140,
        "ExternalClock": 100, "MaxSpeed": 3800, "CurrentSpeed": 3400, "Status": 65,
        "ProcessorUpgrade": 44},
      "DMI_IsNoteBook": 1})json");
    EXPECT_EQ(answers, expected);
}

// "Nolt Boards" differs from the default maker only in case, so the gate compares
// case-sensitively. The closed answers have different forms that callers can tell apart: an empty
// text for the BIOS and board strings, null for the processor version and record, 0 for numbers.
// DMI_IsNoteBook turns 0 although the chassis in the table is the same notebook as before.
TEST(ToolQuery, ClosedGateGivesEmptyAnswersButTheRevision) {
    Json answers =
        ParseOutput(RunOnImage(ImageWithTable(AllTypesTable("Nolt Boards")), {"query", "--json"}));
    EXPECT_EQ(answers["DMI_IsNOLTMB"], 0);
    EXPECT_EQ(answers["DMI_IsDMI20BIOS"], 1);
    EXPECT_EQ(answers["DMI_GetBIOSVender"], "");
    EXPECT_EQ(answers["DMI_GetMBManufacturer"], "");
    EXPECT_TRUE(answers["DMI_GetCPUVersion"].is_null());
    EXPECT_TRUE(answers["DMI_GetCPUInfo"].is_null());
    EXPECT_EQ(answers["DMI_GetCPUID"], Json::array({0, 0}));
    EXPECT_EQ(answers["DMI_GetMBClock"], 0);
    EXPECT_EQ(answers["DMI_IsNoteBook"], 0);
}

TEST(ToolText, QueryLinesQuoteAndEscapeTexts) {
    ToolRun run = RunOnImage(ImageWithTable(AllTypesTable()), {});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char *line : {
             "\nDMI_IsNOLTMB: 1\nDMI_IsDMI20BIOS: 1\n",
             "\nDMI_GetBIOSVender: \"Tolv BIOS \\xE9\"\n",
             "\nDMI_GetMBVersion: \"Rev \\\"1\\\"\"\n",
             "\nDMI_GetCPUID: [0x000306A9, 0xBFEBFBFF]\n",
             "\nDMI_GetCPUInfo: {Type: 4, Length: 26 (0x1A), Handle: 1024 (0x0400), ",
             "\nDMI_IsNoteBook: 1\n",
         }) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\nin:\n" << run.out;
    }
    ToolRun closed = RunOnImage(ImageWithTable(AllTypesTable("nolt")), {"query"});
    EXPECT_NE(closed.out.find("# " + Note(NoteId::NotNoltGettersClosed)), std::string::npos)
        << closed.out;
}

TEST(ToolText, RecordsShowTheEntryPointAndEachRecordByName) {
    ToolRun run = RunOnImage(ImageWithTable(AllTypesTable()), {"records"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Numbers below 10 stand alone ("Type: 5"); larger ones are followed by their hexadecimal
    // form, as with 15 (0x0F). Handles inside a list are in hexadecimal only. The two line breaks
    // before DMI_MemCtrlInfo check the blank line between lists.
    for (const char *text : {
             "entry point\n  Anchor: \"_DMI_\"\n",
             "  TableAddress: 987136 (0x000F1000)\n",
             "\n\nDMI_MemCtrlInfo\n  Type: 5\n",
             "  SlotHandles: [0x0600, 0x0601]\n",
             "  Strings: [\"OEM 1\", \"OEM 2\", null]\n",
             "\nDMI_EventLogInfo\n  Type: 15 (0x0F)\n  Length: 20 (0x14)\n  Handle: 3840 "
             "(0x0F00)\n",
         }) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\nin:\n" << run.out;
    }
}

// Windows in which the reader finds no table: the tool still succeeds and
// says why.
TEST(ToolNoTable, SucceedsAndSaysWhy) {
    struct Case {
        const char *what;
        Bytes image;
        bool entryPoint;
        std::string note;
    };
    Bytes outside(0x10000, 0);
    Bytes ep = EntryPoint(0x00100000, 0x200);
    std::copy(ep.begin(), ep.end(), outside.begin() + 0x40);
    const Case cases[] = {
        {"all zero", Bytes(0x10000, 0), false, Note(NoteId::NoLegacyEntryPoint)},
        {"table above 1 MiB", outside, true, Note(NoteId::TableOutsideWindow, {"0x00100000"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun json = RunOnImage(c.image, {"records", "--json"});
        Json records = ParseOutput(json);
        EXPECT_EQ(records["entry_point"].is_null(), !c.entryPoint);
        for (const std::string &name : kListNames) {
            EXPECT_EQ(records[name], Json::array()) << name;
        }
        EXPECT_NE(json.err.find(c.note), std::string::npos) << json.err;
        ToolRun text = RunOnImage(c.image, {"query"});
        EXPECT_EQ(text.exitCode, 0);
        EXPECT_NE(text.out.find(std::string("# ") + "no "), std::string::npos) << text.out;
        EXPECT_NE(text.out.find(c.note), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("\nDMI_IsNOLTMB: 0\n"), std::string::npos);
    }
    Json answers = ParseOutput(RunOnImage(outside, {"query", "--json"}));
    EXPECT_EQ(answers["DMI_IsDMI20BIOS"], 1) << "the entry point alone answers the revision";
}

TEST(ToolDump, BuildsTheSameRecordsAsAnImageOfTheTable) {
    ScratchDir dir;
    Bytes table = AllTypesTable();
    std::string dump = dir.Write("table.dump", DumpFile(table));
    Json fromDump = ParseOutput(RunTool({"records", "--json", "--dump", dump}));
    Json fromImage = ParseOutput(RunOnImage(ImageWithTable(table), {"records", "--json"}));
    EXPECT_EQ(ListsOf(fromDump), ListsOf(fromImage));
    EXPECT_EQ(fromDump["entry_point"]["BCDRevision"], 0x28);

    // The saved window's entry point is the one the window builder wrote; the
    // walk is told of the dump's own, which announces no count.
    std::string saved = dir.Path("saved.bin");
    ToolRun save = RunTool({"--dump", dump, "save-window", saved});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    Json fromSaved = ParseOutput(RunTool({"records", "--json", "--image", saved}));
    EXPECT_EQ(fromDump["walk"], Json::parse(R"({"read": 18, "announced": 0, "stopped": null})"));
    EXPECT_EQ(fromSaved["walk"], Json::parse(R"({"read": 18, "announced": 18, "stopped": null})"));
    fromSaved.erase("walk");
    fromDump.erase("walk");
    EXPECT_EQ(fromSaved, fromDump);
}

TEST(ToolDump, TableLargerThanTheWindowKeepsWholeStructuresAndSaysSo) {
    Bytes table;
    for (uint16_t handle = 0; handle < 1200; ++handle) {
        table = Concat({table, Structure(11, handle, {1}, {std::string(50, 'x')})});
    }
    ASSERT_GT(table.size(), 0x10000u);
    ScratchDir dir;
    std::string dump =
        dir.Write("big.dump", Dump3Announcing(table, static_cast<uint32_t>(table.size())));
    ToolRun run = RunTool({"records", "--json", "--dump", dump});
    Json records = ParseOutput(run);
    EXPECT_GT(records["DMI_OEMStrings"].size(), 1000u);
    EXPECT_LT(records["DMI_OEMStrings"].size(), 1200u);
    EXPECT_NE(run.err.find(Note(NoteId::DumpLargerThanWindow,
                                {std::to_string(records["DMI_OEMStrings"].size())})),
              std::string::npos)
        << run.err;
}

TEST(ToolDump, RealDumpBinFileRoundTripsThroughSaveWindow) {
    const std::string file = std::string(RealFixturesDir()) + "/lenovo-2347A49-dump-bin.bin";
    // Without the fixture the test is skipped, not failed, so a checkout that lacks the real
    // tables can still run the suite.
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << "the real table lenovo-2347A49-dump-bin.bin is not present in "
                     << RealFixturesDir();
    }
    Json fromDump = ParseOutput(RunTool({"records", "--json", "--dump", file}));
    EXPECT_EQ(fromDump["DMI_BIOSInfo"][0]["Vendor"], "LENOVO");
    EXPECT_EQ(fromDump["DMI_SystemInfo"][0]["ProductName"], "2347A49");
    ScratchDir dir;
    ASSERT_EQ(RunTool({"save-window", dir.Path("w.bin"), "--dump", file}).exitCode, 0);
    EXPECT_EQ(ParseOutput(RunTool({"records", "--json", "--image", dir.Path("w.bin")})), fromDump);
}

TEST(ToolSaveWindow, WritesTheImageItRead) {
    ScratchDir dir;
    Bytes image = ImageWithTable(AllTypesTable());
    std::string in = dir.Write("in.bin", image);
    ToolRun run = RunTool({"--image", in, "save-window", dir.Path("out.bin")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The saved bytes must equal the input, so for an image the window is passed through and not
    // built anew.
    EXPECT_EQ(ReadFile(dir.Path("out.bin")), image);

    // A file name may begin with one dash; only options have two.
    const std::filesystem::path before = std::filesystem::current_path();
    // A name that begins with a dash has to be a relative one, so the test moves into the scratch
    // directory and the tool, as its child, starts there. The path of the tool itself must be
    // absolute for this to work.
    std::filesystem::current_path(dir.Path(""));
    ToolRun dashed = RunTool({"--image", in, "save-window", "-out.bin"});
    // Restored before the assertion below, which leaves the test when it fails. Otherwise later
    // tests would run in a directory that the ScratchDir has already removed.
    std::filesystem::current_path(before);
    ASSERT_EQ(dashed.exitCode, 0) << dashed.err;
    EXPECT_EQ(ReadFile(dir.Path("-out.bin")), image);
}

// A FIFO cannot be sought, so the tool cannot learn its size before it
// reads: the image it saves is still every byte written into the FIFO.
TEST(ToolSaveWindow, ImageFromAFifoIsReadWhole) {
    ScratchDir dir;
    Bytes image = ImageWithTable(AllTypesTable());
    std::string fifo = dir.Path("image.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // Opening a FIFO to write waits for its reader: the tool.
    std::thread writer([&fifo, &image] {
        std::ofstream out(fifo, std::ios::binary);
        out.write(reinterpret_cast<const char *>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    });
    ToolRun run = RunTool({"--image", fifo, "save-window", dir.Path("out.bin")});
    writer.join();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir.Path("out.bin")), image);
}

TEST(ToolErrors, OneLineOnStandardErrorAndExitCode2) {
    ScratchDir dir;
    std::string good = dir.Write("good.bin", ImageWithTable(AllTypesTable()));
    // Files of zeros too large to be built in memory for a test.
    auto sized = [&dir](const std::string &name, std::uintmax_t size) {
        std::string path = dir.Write(name, {});
        // Growing the file this way fills it with zeros without a buffer of that size in the test.
        // The file must exist first, which the empty Write sees to.
        std::filesystem::resize_file(path, size);
        return path;
    };
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // The sizes sit on either side of each limit: 65535 and 65537 bytes around an image, and 64
    // MiB exactly, which still gets the message about image size, against one byte more, which is
    // refused as too large. The path that ends in a slash is the directory itself. The 527 bytes
    // of the cut window are an entry point of 15 and 512 zeros.
    const Case cases[] = {
        {{"--image", dir.Path("missing.bin")}, "missing.bin: No such file or directory"},
        {{"--image", dir.Path("")}, "cannot read it"},
        {{"--image", dir.Write("short.bin", Bytes(0xFFFF, 0))},
         "must be 65536 bytes, this file has 65535"},
        {{"--image", dir.Write("long.bin", Bytes(0x10001, 0))},
         "must be 65536 bytes, this file has 65537"},
        {{"--image", dir.Write("empty.bin", {})}, "must be 65536 bytes, this file has 0"},
        {{"--image", sized("64m.bin", 64u << 20)}, "must be 65536 bytes, this file has 67108864"},
        {{"--dump", sized("huge.dump", (64u << 20) + 1)},
         "larger than 64 MiB, so no image or dump of a DMI table"},
        // A saved window cut short: it begins with an entry point, but one
        // whose table lies at F0010h, so it is no dump.
        {{"--image",
          dir.Write("cut-window.bin", Concat({EntryPoint(0xF0010, 0x100), Bytes(0x200, 0)}))},
         "must be 65536 bytes, this file has 527"},
        {{"--dump", dir.Write("zeros.dump", Bytes(0x100, 0))}, "no SMBIOS or DMI entry point"},
        {{"--dump", dir.Write("cut.dump", DumpFile(AllTypesTable(), 0x4000))},
         "does not lie inside the file"},
        {{"--dump", good}, "no SMBIOS or DMI entry point"},
        {{"save-window", dir.Path("no/such/dir/w.bin"), "--image", good}, "cannot write it"},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &a : c.args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        // This pair of checks pins down exactly one line. The first also catches an empty standard
        // error, which the second would let through: there find gives npos, and size() - 1 wraps
        // round to the same value.
        EXPECT_EQ(run.err.rfind("tolvdmi: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Command lines the tool does not take: one plain line each, naming the
// option and what to do, and never the text of a parser.
TEST(ToolErrors, OptionErrorsSayWhatToDo) {
    ScratchDir dir;
    const std::string image = dir.Write("w.bin", ImageWithTable(AllTypesTable()));
    const std::string dump = dir.Write("t.dump", DumpFile(AllTypesTable()));
    Bytes entryPointOnly = DumpFile(AllTypesTable());
    entryPointOnly.resize(0x1F);
    const std::string cutDump = dir.Write("cut.dump", entryPointOnly);
    const std::string longer = dir.Write("longer.bin", Bytes(0x10001, 0));
    // A dump larger than an image, which a size check alone would call an
    // image of the wrong size.
    const Bytes big = Dump3Announcing(TableOfSize(0x12000), 0x12000);
    const std::string bigDump = dir.Write("big.dump", big);
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--image", image, "--image", image}, "--image is given twice: name one file"},
        {{"--dump", dump, "--dump=" + dump}, "--dump is given twice: name one file"},
        {{"--image", image, "--dump", dump},
         "--image and --dump are both given: name one file, with one of them"},
        {{"--frob"}, "unknown option --frob (see tolvdmi --help)"},
        {{"--json=yes"}, "--json takes no value: write --json alone"},
        {{"--version=2"}, "--version takes no value: write --version alone"},
        {{"frob"},
         "unknown command frob: the commands are query, records and save-window FILE (see "
         "tolvdmi --help)"},
        {{"query", "records"},
         "unexpected argument records: give one command (query, records or save-window FILE)"},
        {{"--image"}, "--image needs a FILE: --image FILE"},
        {{"--dump", "--json"}, "--dump needs a FILE: --dump FILE"},
        {{"--image="}, "--image needs a FILE, not an empty name"},
        {{"save-window"}, "save-window needs the FILE to write the window to: save-window FILE"},
        {{"save-window", "--image", image},
         "save-window needs the FILE to write the window to: save-window FILE"},
        {{"save-window", dir.Path("x.bin"), dir.Path("y.bin"), "--image", image},
         "unexpected argument " + dir.Path("y.bin") +
             ": give one command (query, records or save-window FILE)"},
        {{"save-window", dir.Path("x.bin"), "--json", "--image", image},
         "--json applies to query and records, not to save-window"},
        {{"--dump", longer},
         longer + ": no SMBIOS or DMI entry point at its start, so not a dmidecode --dump-bin "
                  "file"},
        // A file of the other kind: the option that reads it is named.
        {{"--dump", image},
         image +
             ": no SMBIOS or DMI entry point at its start, so not a dmidecode --dump-bin "
             "file; it has the 65536 bytes of an image of F0000h-FFFFFh: read it with "
             "--image " +
             image},
        {{"--image", dump},
         dump + ": an entry point at its start and " +
             std::to_string(DumpFile(AllTypesTable()).size()) +
             " bytes, so a dmidecode --dump-bin file, not an image: read it with --dump " + dump},
        {{"--image", bigDump},
         bigDump + ": an entry point at its start and " + std::to_string(big.size()) +
             " bytes, so a dmidecode --dump-bin file, not an image: read it with --dump " +
             bigDump},
        // A dump cut before its table is still one.
        {{"--image", cutDump},
         cutDump +
             ": an entry point at its start and 31 bytes, so a dmidecode --dump-bin file, not an "
             "image: read it with --dump " +
             cutDump},
    };
    for (const Case &c : cases) {
        std::string shown;
        for (const std::string &a : c.args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "tolvdmi: " + c.line + "\n");
    }
}

TEST(ToolOptions, VersionHelpAndOptionsAfterTheSubcommand) {
    ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tolvdmi 3.1.0.1\n");
    ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *word : {"query", "records", "save-window", "--image", "--dump", "--json"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    // Every kind of note the tool prints, and what each source may say.
    const std::string shown = OneLine(help.out);
    std::size_t count = 0;
    const NoteRow *notes = NoteRows(count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_NE(shown.find(ShownForm(notes[i].text)), std::string::npos) << notes[i].text;
    }
    const SourceSaysRow *says = SourceSaysRows(count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_NE(shown.find(ShownForm(says[i].text)), std::string::npos) << says[i].text;
    }
    ScratchDir dir;
    std::string image = dir.Write("w.bin", ImageWithTable(AllTypesTable()));
    EXPECT_EQ(ParseOutput(RunTool({"--json", "--image", image, "records"})),
              ParseOutput(RunTool({"records", "--image", image, "--json"})));
}

// This machine, by the module's own path: whatever the machine allows (CI
// may have no readable table), the tool answers and succeeds.
TEST(ToolMachine, DefaultSourceAnswers) {
    Json answers = ParseOutput(RunTool({"--json"}));
    EXPECT_EQ(KeysOf(answers),
              std::vector<std::string>(std::begin(kExportOrder), std::end(kExportOrder)));
    Json records = ParseOutput(RunTool({"records", "--json"}));
    EXPECT_EQ(records.size(), kRecordTypeCount + 2) << "the entry point, a list per type, the walk";
}

namespace {

// "query.NAME", "records.LIST.N.FIELD" or "records.LIST.#" in the tool's
// JSON, as the samples' manifest writes them.
Json Lookup(const Json &seen, const std::string &path) {
    // Walks down one part at a time. For "records.DMI_BIOSInfo.0.Vendor" it takes two keys, then
    // element 0 of the list, then a field; "records.DMI_BIOSInfo.#" stops at the list and returns
    // its length. What a part means depends on the node: inside an array it is read as a number,
    // elsewhere as a key. A wrong path throws from at() or stoul, so a mistake in the manifest
    // fails the test instead of comparing with null.
    Json node = seen;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t dot = path.find('.', start);
        std::string part =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part == "#") {
            return node.size();
        }
        node = node.is_array() ? node.at(std::stoul(part)) : node.at(part);
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    return node;
}

// The handles of the table's structures of each type the reader keeps
// (type numbers below kTypeListCount), in table order, framed independently
// of the reader.
std::vector<std::vector<unsigned>> HandlesByType(const Bytes &image, const Json &entry) {
    std::vector<std::vector<unsigned>> handles(kTypeListCount);
    if (entry.is_null()) {
        return handles;
    }
    std::size_t at = entry["TableAddress"].get<std::size_t>();
    if (at < 0xF0000 || at >= 0x100000) {
        return handles;
    }
    at -= 0xF0000;
    std::size_t end =
        std::min<std::size_t>(at + entry["TableLength"].get<std::size_t>(), image.size());
    while (at + 4 <= end && image[at + 1] >= 4 && at + image[at + 1] <= end) {
        std::size_t strings = at + image[at + 1];
        while (strings + 1 < end && (image[strings] != 0 || image[strings + 1] != 0)) {
            ++strings;
        }
        if (strings + 1 >= end) {
            break;
        }
        if (IsRecordType(image[at])) {
            handles[image[at]].push_back(image[at + 2] | image[at + 3] << 8);
        }
        at = strings + 2;
    }
    return handles;
}

} // namespace

// Every committed sample reads as its machine was made to, and holds a
// record for every structure of each type the reader keeps, in table order.
TEST(ToolSamples, ShowWhatEachMachineWasMadeFor) {
    std::ifstream manifest(std::string(TOLVDMI_SAMPLES_DIR) + "/samples.json");
    ASSERT_TRUE(manifest) << "samples/samples.json is missing";
    Json samples = Json::parse(manifest);
    ASSERT_GE(samples.size(), 12u);
    for (const Json &sample : samples) {
        std::string file =
            std::string(TOLVDMI_SAMPLES_DIR) + "/" + sample["file"].get<std::string>();
        SCOPED_TRACE(file);
        Bytes image = ReadFile(file);
        ASSERT_EQ(image.size(), 0x10000u);
        Json seen = {{"query", ParseOutput(RunTool({"query", "--json", "--image", file}))},
                     {"records", ParseOutput(RunTool({"records", "--json", "--image", file}))}};
        for (const auto &expect : sample["expect"].items()) {
            EXPECT_EQ(Lookup(seen, expect.key()), expect.value()) << expect.key();
        }
        std::vector<std::vector<unsigned>> handles =
            HandlesByType(image, seen["records"]["entry_point"]);
        ForEachRecordType([&seen, &handles](auto type) {
            std::vector<unsigned> shown;
            for (const Json &record : seen["records"][type.name]) {
                shown.push_back(record["Handle"].get<unsigned>());
            }
            EXPECT_EQ(shown, handles[decltype(type)::Record::kStructureType]) << type.name;
        });
    }
}

namespace {

// Comparing the printed form makes the order of the fields count along with their values, and a
// failure shows both documents as plain text.
std::string TextOf(const Json &records) {
    return records.dump();
}

// The "# " lines of text output.
std::vector<std::string> NoteLines(const std::string &out) {
    std::vector<std::string> notes;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        // On a last line without a line break `end` is npos, and the huge length that results is
        // cut by substr to the rest of the text. The step below then moves to the end and stops
        // the loop.
        std::string line = out.substr(start, end - start);
        if (line.rfind("#", 0) == 0) {
            notes.push_back(line);
        }
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return notes;
}

} // namespace

// A dmidecode --dump-bin file cut short: the records of its whole structures
// and one note with both counts, in text and in JSON mode.
TEST(ToolNotes, CutDumpSaysWhatTheEntryPointAnnouncedAndTheFileHolds) {
    const char *dmidecode = "/usr/sbin/dmidecode";
    if (access(dmidecode, X_OK) != 0) {
        GTEST_SKIP() << "dmidecode, which makes the dump, is not installed (" << dmidecode << ")";
    }
    ScratchDir dir;
    // dmidecode reads a file as physical memory: the sample at F0000h.
    Bytes memory(0x100000, 0);
    const Bytes sample =
        ReadFile(std::string(TOLVDMI_SAMPLES_DIR) + "/i440fx-nolt-every-option.bin");
    ASSERT_EQ(sample.size(), 0x10000u);
    std::copy(sample.begin(), sample.end(), memory.begin() + 0xF0000);
    const std::string dumpPath = dir.Path("whole.dump");
    ToolRun made = RunProgram(
        {dmidecode, "--no-sysfs", "--dev-mem", dir.Write("mem", memory), "--dump-bin", dumpPath});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const Bytes whole = ReadFile(dumpPath);
    ASSERT_GT(whole.size(), 0x20u + 200);
    const std::size_t announced = whole[0x16] | whole[0x17] << 8; // the legacy part's length
    ASSERT_EQ(announced, whole.size() - 0x20);

    const std::size_t held = announced * 2 / 3;
    const std::string cut =
        dir.Write("cut.dump", Bytes(whole.begin(), whole.begin() + static_cast<long>(0x20 + held)));
    const std::string note = CutDumpNote(announced, held);
    const Bytes table(whole.begin() + 0x20, whole.end());
    const Bytes kept = WholeStructuresIn(table, held);
    ASSERT_GT(kept.size(), 0u);
    ASSERT_LT(kept.size(), held);
    // The walk stops at the structure the file's end cuts.
    const auto keptCount = static_cast<unsigned>(WalkRawTable(kept, false).size());
    const auto unread = static_cast<uint32_t>(held - kept.size());
    const std::string stopped =
        StopNote(static_cast<uint32_t>(kept.size()), 0xF0010, keptCount, "REASON", unread);
    const std::string stoppedHead = stopped.substr(0, stopped.find("REASON"));
    const std::string stoppedTail = stopped.substr(stopped.find("REASON") + 6);

    ToolRun json = RunTool({"records", "--json", "--dump", cut});
    Json records = ParseOutput(json);
    EXPECT_EQ(json.err.rfind("tolvdmi: note: " + note + "\ntolvdmi: note: " + stoppedHead, 0), 0u)
        << json.err;
    EXPECT_EQ(json.err.substr(json.err.size() - stoppedTail.size() - 1), stoppedTail + "\n");
    EXPECT_EQ(records["walk"]["stopped"]["offset"], kept.size());
    EXPECT_EQ(records["walk"]["stopped"]["index"], keptCount);
    EXPECT_EQ(records["walk"]["stopped"]["unread"], unread);
    EXPECT_EQ(
        TextOf(ListsOf(records)),
        TextOf(ListsOf(ParseOutput(RunOnImage(ImageWithTable(kept), {"records", "--json"})))));
    EXPECT_FALSE(records["DMI_BIOSInfo"].empty());

    ToolRun text = RunTool({"records", "--dump", cut});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.err, "");
    const std::vector<std::string> notes = NoteLines(text.out);
    ASSERT_EQ(notes.size(), 3u) << text.out;
    EXPECT_EQ(notes[1], "# " + note);
    EXPECT_EQ(notes[2].rfind("# " + stoppedHead, 0), 0u) << notes[2];

    ToolRun wholeRun = RunTool({"records", "--dump", dumpPath});
    EXPECT_EQ(NoteLines(wholeRun.out), std::vector<std::string>{"# window: dump " + dumpPath});
}

// Windows that the reader gets no table from, or only part of one: each
// note once, with its one prefix, in text and in JSON mode.
TEST(ToolNotes, OnePrefixAndWhatTheWindowHolds) {
    const Bytes table = AllTypesTable();
    Bytes pastTheEnd(0x10000, 0);
    const uint32_t lateTable = 0xFFF00;
    const Bytes ep = EntryPoint(lateTable, static_cast<uint16_t>(table.size()));
    std::copy(ep.begin(), ep.end(), pastTheEnd.begin() + 0x100);
    std::copy(table.begin(), table.begin() + 0x100, pastTheEnd.begin() + 0xFF00);
    struct Case {
        const char *what;
        Bytes image;
        std::vector<std::string> notes;
        std::string gate; // none when empty
    };
    const std::string closedGate = "# " + Note(NoteId::NoTableGettersClosed);
    const Case cases[] = {
        {"all zero", Bytes(0x10000, 0), {Note(NoteId::NoLegacyEntryPoint)}, closedGate},
        {"SMBIOS 3.0 only",
         ReadFile(std::string(TOLVDMI_SAMPLES_DIR) + "/i440fx-smbios3-only.bin"),
         {Note(NoteId::Sm3EntryPointOnly, {"F59A0h"})},
         closedGate},
        // The walk stops at the processor, which the window's end cuts.
        {"table past FFFFFh",
         pastTheEnd,
         {Note(NoteId::TablePastWindow, {std::to_string(table.size()), "0x000FFF00", "256"}),
          StopNote(180, lateTable, 5, "strings-unterminated (type 4, handle 1024 (0x0400))", 76)},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun json = RunOnImage(c.image, {"records", "--json"});
        ParseOutput(json);
        EXPECT_EQ(json.err, NotesOnStderr(c.notes));
        ToolRun text = RunOnImage(c.image, {"query"});
        EXPECT_EQ(text.exitCode, 0);
        std::vector<std::string> notes = NoteLines(text.out);
        ASSERT_GE(notes.size(), 1 + c.notes.size()) << text.out;
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            EXPECT_EQ(notes[1 + i], "# " + c.notes[i]);
        }
        if (!c.gate.empty()) {
            ASSERT_EQ(notes.size(), 2 + c.notes.size()) << text.out;
            EXPECT_EQ(notes.back().rfind(c.gate, 0), 0u) << notes.back();
        }
        EXPECT_EQ(text.out.find("TolvDmi:"), std::string::npos) << text.out;
    }
}

namespace {

// The tool in a private mount namespace without /sys/firmware/dmi and with
// `mem` as /dev/mem, run `as` the stand-in script says. Skips the calling
// test, with the script's reason, where such a namespace cannot be made.
#define RUN_WITHOUT_SYSFS(run, mem, as, ...)                                                       \
    ToolRun run =                                                                                  \
        RunProgram({"/bin/bash", TOLVDMI_STAND_IN_MEM, mem, as, "--", TOLVDMI_TOOL, __VA_ARGS__}); \
    if (run.exitCode == 77) {                                                                      \
        GTEST_SKIP() << run.err;                                                                   \
    }

// What this machine's sources gave, as the note on no window says it, when
// there are no sysfs tables and /dev/mem gave `memory`.
std::string NoSysfsNote(const std::string &memory) {
    return Note(NoteId::NoWindow,
                {std::string(kSysfsSource) + ": " + SourceSays(SourceSaysId::NotPresent) + "; " +
                 kMemorySource + ": " + memory});
}

} // namespace

// This machine without sysfs tables: the note says what each source gave,
// and "needs root" only where root would help.
TEST(ToolMachineWithoutSysfs, NoteSaysWhatEachSourceGave) {
    ScratchDir dir;
    const std::string zeros = dir.Write("zeros", Bytes(0x100000, 0));
    struct Case {
        std::string mem;
        const char *as;
        std::string says;
    } cases[] = {
        {zeros, "root", SourceSays(SourceSaysId::MemoryNoAnchor)},
        // Root refused (as a locked-down kernel refuses it): root would not help.
        {"unreadable", "root-refused",
         SourceSays(SourceSaysId::NotReadable, {"Permission denied"})},
        {zeros, "nobody", SourceSays(SourceSaysId::NeedsRoot)},
        {"none", "root", SourceSays(SourceSaysId::NotPresent)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mem + " as " + c.as);
        RUN_WITHOUT_SYSFS(run, c.mem, c.as, "records", "--json");
        Json records = ParseOutput(run);
        EXPECT_TRUE(records["entry_point"].is_null());
        EXPECT_EQ(run.err, "tolvdmi: note: " + NoSysfsNote(c.says) + "\n");
        RUN_WITHOUT_SYSFS(text, c.mem, c.as, "query");
        EXPECT_NE(text.out.find("\n# " + NoSysfsNote(c.says) + "\n"), std::string::npos)
            << text.out;
    }
}

// save-window where this machine gives no window: the error of the README's
// list (exit code 2), naming what each source gave, and no file left.
TEST(ToolMachineWithoutSysfs, SaveWindowWithoutAWindowIsAnError) {
    ScratchDir dir;
    const std::string saved = dir.Path("w.bin");
    RUN_WITHOUT_SYSFS(run, "none", "root", "save-window", saved);
    EXPECT_EQ(run.exitCode, 2);
    const std::string notPresent = SourceSays(SourceSaysId::NotPresent);
    EXPECT_EQ(run.err, "tolvdmi: no window to save: " + std::string(kSysfsSource) + ": " +
                           notPresent + "; " + kMemorySource + ": " + notPresent + "\n");
    EXPECT_FALSE(std::filesystem::exists(saved));
}

// Physical memory of 2 MiB whose BIOS area holds only an entry point and
// whose table lies at 101000h: the same records as an image of the table,
// and a note naming /dev/mem when the device ends inside the table.
TEST(ToolMachineWithoutSysfs, TableAboveOneMiBIsReadFromDevMem) {
    const Bytes table = AllTypesTable();
    const auto length = static_cast<uint16_t>(table.size());
    constexpr uint32_t kTableAt = 0x101000;
    const Bytes sm2 = Sm2EntryPoint(length, 2, 8, 0x1F, kTableAt);
    const Bytes sm3 = Sm3EntryPoint(0x8000, 3, 0, kTableAt);
    ScratchDir dir;
    const Json expected =
        ListsOf(ParseOutput(RunOnImage(ImageWithTable(table), {"records", "--json"})));
    for (const auto &[anchor, entryPoint] : {std::pair{"_SM_", sm2}, std::pair{"_SM3_", sm3}}) {
        SCOPED_TRACE(anchor);
        Bytes memory(2u << 20, 0);
        std::copy(entryPoint.begin(), entryPoint.end(), memory.begin() + 0xF0100);
        std::copy(table.begin(), table.end(), memory.begin() + kTableAt);
        RUN_WITHOUT_SYSFS(run, dir.Write("mem", memory), "root", "records", "--json");
        EXPECT_EQ(TextOf(ListsOf(ParseOutput(run))), TextOf(expected));
        EXPECT_EQ(run.err, "tolvdmi: note: " +
                               Note(NoteId::TableReadFromDevMem, {"0x00101000", anchor}) + "\n");
    }
    // The device ends 100 bytes into the table.
    Bytes memory(kTableAt + 100, 0);
    std::copy(sm2.begin(), sm2.end(), memory.begin() + 0xF0100);
    std::copy(table.begin(), table.begin() + 100, memory.begin() + kTableAt);
    RUN_WITHOUT_SYSFS(cut, dir.Write("cut", memory), "root", "records");
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_NE(cut.out.find("\n# " +
                           Note(NoteId::DevMemEndsInsideTable,
                                {"0x00101000", std::to_string(table.size()), "100"}) +
                           "\n"),
              std::string::npos)
        << cut.out;
    EXPECT_NE(cut.out.find("\nDMI_BIOSInfo\n"), std::string::npos)
        << "the first structure is whole";
}

// A BIOS area in /dev/mem that holds its table is the window as it stands:
// no note says the table was read from /dev/mem, as none was.
TEST(ToolMachineWithoutSysfs, TableInsideTheAreaIsNotSaidToBeRead) {
    const Bytes image = ImageWithTable(AllTypesTable());
    const Json expected = ParseOutput(RunOnImage(image, {"records", "--json"}));
    Bytes memory(1u << 20, 0);
    std::copy(image.begin(), image.end(), memory.begin() + 0xF0000);
    ScratchDir dir;
    RUN_WITHOUT_SYSFS(run, dir.Write("mem", memory), "root", "records", "--json");
    EXPECT_EQ(TextOf(ParseOutput(run)), TextOf(expected));
    EXPECT_EQ(run.err, "");
}

namespace {

// The texts of a text-output list, `["...", null, ...]`, read back by the
// escapes tolvdmi writes: `\"`, `\\` and `\xNN`. Fails the calling test on a
// byte that must not stand raw in text output (one outside printable ASCII)
// and on a printable byte written as \xNN.
std::vector<std::string> DecodeTextList(const std::string &list) {
    std::vector<std::string> texts;
    std::size_t at = 0;
    // Steps over `what` when it stands at the present position. On a mismatch it records one
    // failure and moves to the end of the list, which makes the loops below stop and keeps a
    // single mistake from being reported again and again.
    auto expect = [&](const std::string &what) {
        if (list.compare(at, what.size(), what) != 0) {
            ADD_FAILURE() << "expected " << what << " at " << at << " of " << list;
            at = list.size();
            return false;
        }
        at += what.size();
        return true;
    };
    if (!expect("[")) {
        return texts;
    }
    while (at < list.size() && list[at] != ']') {
        if (!texts.empty() && !expect(", ")) {
            break;
        }
        if (!expect("\"")) {
            break;
        }
        std::string text;
        while (at < list.size() && list[at] != '"') {
            // The position is moved past the byte at once, so in the branches for an escape `at`
            // already points behind the backslash.
            auto c = static_cast<unsigned char>(list[at++]);
            if (c < 0x20 || c > 0x7E) {
                ADD_FAILURE() << "raw byte " << +c << " in text output";
            } else if (c != '\\') {
                text += static_cast<char>(c);
            } else if (at < list.size() && (list[at] == '"' || list[at] == '\\')) {
                text += list[at++];
            } else if (at + 3 <= list.size() && list[at] == 'x' &&
                       std::isxdigit(static_cast<unsigned char>(list[at + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(list[at + 2]))) {
                auto byte =
                    static_cast<unsigned char>(std::stoul(list.substr(at + 1, 2), nullptr, 16));
                // Without this check an output that escaped every character would decode to the
                // right texts and pass, though nobody could read it.
                if (byte >= 0x20 && byte <= 0x7E) {
                    ADD_FAILURE() << "printable byte " << +byte << " written as \\x";
                }
                text += static_cast<char>(byte);
                at += 3;
            } else {
                ADD_FAILURE() << "unknown escape at " << at << " of " << list;
                return texts;
            }
        }
        expect("\"");
        texts.push_back(text);
    }
    expect("]");
    return texts;
}

// A JSON string's code points, each of which must be a single byte's value.
std::string CodePointsAsBytes(const std::string &utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            bytes += static_cast<char>((c & 0x1F) << 6 | (utf8[++i] & 0x3F));
        } else {
            ADD_FAILURE() << "code point above FFh at " << i;
        }
    }
    return bytes;
}

// The value of the first text-output line "  NAME: VALUE" after `from`.
std::string FieldLine(const std::string &out, const std::string &name, std::size_t from = 0) {
    // The search takes the first match after `from`, so for a field that several records have, the
    // caller passes the position of the list's heading. It does not stop at the next heading: a
    // field the wanted list lacks would be found in a later one.
    std::size_t at = out.find("\n  " + name + ": ", from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no field " << name << " in:\n" << out;
        return "";
    }
    // The 5 are the line break and two spaces before the name and the colon and space behind it.
    at += name.size() + 5;
    return out.substr(at, out.find('\n', at) - at);
}

} // namespace

// Every byte a text can hold (01h to FFh; 00h ends a text) through both
// outputs, decoded back; beside it a text of the characters `\x01\\"`, which
// must not read back as the byte 01h.
TEST(ToolText, EveryByteValueInBothOutputsReadsBack) {
    std::string every;
    for (int byte = 1; byte <= 0xFF; ++byte) {
        // The text contains the quote, the backslash and the line break as well as all bytes above
        // 7Eh, so each rule of escaping is used at least once.
        every += static_cast<char>(byte);
    }
    const std::vector<std::string> texts = {every, "\\x01\\\\\""};
    const Bytes image = ImageWithTable(Structure(11, 0x0B00, {2}, texts));

    ToolRun text = RunOnImage(image, {"records"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Works on a single line: a line break written raw would end the field early, and the decoder
    // would then miss the closing quote.
    EXPECT_EQ(DecodeTextList(FieldLine(text.out, "Strings")), texts);

    Json json = ParseOutput(RunOnImage(image, {"records", "--json"}));
    const Json &shown = json["DMI_OEMStrings"][0]["Strings"];
    ASSERT_EQ(shown.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // JSON has no bytes, so the tool shows each byte as the code point of the same number.
        // Going back by number must give the original text.
        EXPECT_EQ(CodePointsAsBytes(shown[i].get<std::string>()), texts[i]) << i;
    }
}

// Numbers in text output: a record's field in decimal and, from 10 on, also
// in hexadecimal with the field's width in digits; the answers of query in
// decimal, DMI_GetCPUID as two hexadecimal words.
TEST(ToolText, NumbersInDecimalAndHexadecimal) {
    // The values sit on the limit between the two forms: the handles 9 and 10, the family 10 and
    // the speed 9. Others check the width, such as 100h in a 16-bit field, which must show four
    // digits, and FFFFFFFFh, which must not come out negative.
    const Bytes table = Concat({
        Structure(0, 0x0001,
                  Concat({{1, 2}, Word(0xE800), {3, 0x0F}, {0x80, 0x0B, 0, 0, 0, 0, 0, 1}, {5}}),
                  {"Vendor", "1.0", "01/01/2001"}),
        Structure(2, 0x0009, {1, 2, 0, 0}, {"NOLT", "Board"}),
        Structure(4, 0x000A,
                  Concat({{1, 3, 10, 0},
                          Dword(0xFFFFFFFF),
                          Dword(0),
                          {0, 0xFF},
                          Word(0xFFFF),
                          Word(0x100),
                          Word(9),
                          {0x0A, 0}}),
                  {"CPU"}),
    });
    const Bytes image = ImageWithTable(table);
    ToolRun records = RunOnImage(image, {"records"});
    ASSERT_EQ(records.exitCode, 0) << records.err;
    // Type, Length and Handle occur in each record, so the search for the fields starts at this
    // heading.
    const std::size_t processor = records.out.find("\nDMI_ProcessorInfo\n");
    ASSERT_NE(processor, std::string::npos) << records.out;
    struct Field {
        const char *name;
        const char *shown;
    };
    for (const Field &f : {
             Field{"Type", "4"},
             {"Length", "26 (0x1A)"},
             {"Handle", "10 (0x000A)"},
             {"ProcessorType", "3"},
             {"ProcessorFamily", "10 (0x0A)"},
             {"ProcessorIdLow", "4294967295 (0xFFFFFFFF)"},
             {"ProcessorIdHigh", "0"},
             {"Voltage", "255 (0xFF)"},
             {"ExternalClock", "65535 (0xFFFF)"},
             {"MaxSpeed", "256 (0x0100)"},
             {"CurrentSpeed", "9"},
             {"Status", "10 (0x0A)"},
         }) {
        EXPECT_EQ(FieldLine(records.out, f.name, processor), f.shown) << f.name;
    }
    // The same field of another record, now below 10: it has no hexadecimal part, so the form
    // depends on the value and not on the field.
    EXPECT_EQ(FieldLine(records.out, "Handle", records.out.find("\nDMI_BaseBoardInfo\n")), "9");
    EXPECT_EQ(FieldLine(records.out, "TableAddress"), "987136 (0x000F1000)");
    const std::size_t bios = records.out.find("\nDMI_BIOSInfo\n");
    // Byte arrays are the exception to the rule for single numbers: each element is in hexadecimal
    // with two digits, zeros included.
    EXPECT_EQ(FieldLine(records.out, "Characteristics", bios),
              "[0x80, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01]");
    EXPECT_EQ(FieldLine(records.out, "ExtensionBytes", bios), "[0x05]");

    // The same numbers as answers: 10 and 255 stand without their hexadecimal form, and the
    // processor ID keeps all eight digits even when a word is 0. The clock of 9 is the current
    // speed of the record.
    ToolRun query = RunOnImage(image, {"query"});
    for (const char *line :
         {"\nDMI_GetCPUFamily: 10\n", "\nDMI_GetCPUVoltage: 255\n", "\nDMI_GetMBClock: 9\n",
          "\nDMI_GetCPUID: [0xFFFFFFFF, 0x00000000]\n"}) {
        EXPECT_NE(query.out.find(line), std::string::npos) << line << "in:\n" << query.out;
    }
}

TEST(ToolOptions, ShortHelpIsHelp) {
    const ToolRun help = RunTool({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    // Help wins over whatever else is on the command line: the last case names an image that need
    // not exist, and it must still print the help without an error.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"-h"}, {"records", "-h"}, {"-h", "--image", "missing.bin"}}) {
        SCOPED_TRACE(args.back());
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, help.out);
        EXPECT_EQ(run.err, "");
    }
}

// A file that opens but cannot take the window: an error, not "saved".
// /dev/full refuses the bytes as they are written; a file system that fails
// only when the file is closed is stood in for by a preloaded fclose.
TEST(ToolSaveWindow, AFileThatCannotBeCompletedIsAnError) {
    ScratchDir dir;
    const std::string image = dir.Write("w.bin", ImageWithTable({}));
    const std::string saved = dir.Path("saved.bin");
    // The preloaded library comes before the AddressSanitizer runtime, which would otherwise
    // refuse to start because it is not first. Options already set in the environment are added
    // behind, so they still reach the tool.
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    if (const char *options = std::getenv("ASAN_OPTIONS")) {
        asan += std::string(":") + options;
    }
    // env sets the variables for the tool alone, so the failing fclose does not affect the test
    // program. The window is written without trouble, and the error has to come from the result of
    // closing the file.
    ToolRun atClose = RunProgram({"/usr/bin/env", "LD_PRELOAD=" TOLVDMI_FAILING_FCLOSE, asan,
                                  TOLVDMI_TOOL, "save-window", saved, "--image", image});
    EXPECT_EQ(atClose.exitCode, 2);
    EXPECT_EQ(atClose.out, "");
    EXPECT_EQ(atClose.err, "tolvdmi: " + saved + ": cannot write it: Input/output error\n");

    const char *full = "/dev/full";
    // Checked only now, so the part with fclose has run even where this device does not exist.
    if (access(full, W_OK) != 0) {
        GTEST_SKIP() << full << ", a device that is always full, is not here to write to";
    }
    ToolRun run = RunTool({"save-window", full, "--image", image});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tolvdmi: /dev/full: cannot write it: No space left on device\n");
}

namespace {

// An image whose entry point at F0100h names `length` bytes of table at
// `physical`; the table's bytes are zero.
Bytes ImageNaming(uint32_t physical, uint16_t length) {
    // `physical` goes into the entry point as it is and nothing is placed there, so it may lie
    // outside the window. This lets the cases below test addresses and lengths without a table
    // that would have to fit.
    Bytes image(0x10000, 0);
    const Bytes ep = EntryPoint(physical, length);
    std::copy(ep.begin(), ep.end(), image.begin() + 0x100);
    return image;
}

} // namespace

// The notes on a table the window does not hold whole, each given exactly
// when it is true, at each boundary and one byte either side.
TEST(ToolNotes, EachNoteExactlyWhenTrue) {
    const Bytes small =
        Concat({Structure(2, 0x20, {1, 0, 0, 0}, {"NOLT"}), SystemOfSize(0x21, 40)});
    const Bytes closed = Concat({small, Structure(127, 0x7F, {})});
    const auto held = static_cast<uint16_t>(small.size());
    uint16_t last = 0;
    const Bytes room = TableOfSize(0xFFF0, &last); // F0010h to FFFFFh, written out
    const Bytes over = Concat({room, SystemOfSize(static_cast<uint16_t>(last + 1), 10)});
    const std::string cut = CutDumpNote(held + 1, held);
    auto past = [](const char *table, uint16_t announced, unsigned held) {
        return Note(NoteId::TablePastWindow,
                    {std::to_string(announced), table, std::to_string(held)});
    };
    auto outside = [](const char *table) { return Note(NoteId::TableOutsideWindow, {table}); };
    auto larger = [](unsigned placed) {
        return Note(NoteId::DumpLargerThanWindow, {std::to_string(placed)});
    };
    // An image's table of zero bytes has no structure: the walk stops at once.
    const std::string zeros = "length-below-4 (type 0, handle 0, Length 0)";
    struct Case {
        const char *what;
        const char *option;
        Bytes file;
        std::vector<std::string> notes;
        bool fillsTheRoom = false; // the last record is the last structure in the room
    } cases[] = {
        {"image, table ends at FFFFFh",
         "--image",
         ImageNaming(0xFFF00, 0x100),
         {StopNote(0, 0xFFF00, 0, zeros, 256)}},
        {"image, table one byte past FFFFFh",
         "--image",
         ImageNaming(0xFFF00, 0x101),
         {past("0x000FFF00", 0x101, 256), StopNote(0, 0xFFF00, 0, zeros, 256)}},
        {"image, one byte at FFFFFh",
         "--image",
         ImageNaming(0xFFFFF, 1),
         {StopNote(0, 0xFFFFF, 0, "header-cut", 1)}},
        {"image, two bytes at FFFFFh",
         "--image",
         ImageNaming(0xFFFFF, 2),
         {past("0x000FFFFF", 2, 1), StopNote(0, 0xFFFFF, 0, "header-cut", 1)}},
        {"image, the whole window",
         "--image",
         ImageNaming(0xF0000, 0xFFFF),
         {StopNote(0, 0xF0000, 0, zeros, 0xFFFF)}},
        {"image, table at 100000h", "--image", ImageNaming(0x100000, 0), {outside("0x00100000")}},
        {"image, table at EFFFFh", "--image", ImageNaming(0xEFFFF, 0x10), {outside("0x000EFFFF")}},
        {"2.x dump, announced as held", "--dump", Dump2Announcing(small, held), {}},
        {"2.x dump, one byte more announced", "--dump", Dump2Announcing(small, held + 1), {cut}},
        // The stated length cuts the last structure's final NUL.
        {"2.x dump, one byte less announced",
         "--dump",
         Dump2Announcing(small, held - 1),
         {StopNote(14, 0xF0010, 1, "strings-unterminated (type 1, handle 33 (0x0021))", 39)}},
        {"3.x dump, announced as held", "--dump", Dump3Announcing(small, held), {}},
        {"3.x dump, one byte more announced", "--dump", Dump3Announcing(small, held + 1), {cut}},
        {"3.x dump closed by its end-of-table, a byte more announced",
         "--dump",
         Dump3Announcing(closed, static_cast<uint32_t>(closed.size()) + 1),
         {}},
        {"dump of exactly the window's room",
         "--dump",
         Dump2Announcing(room, static_cast<uint16_t>(room.size())),
         {}},
        {"dump of one structure more",
         "--dump",
         Dump2Announcing(over, static_cast<uint16_t>(over.size())),
         {larger(last + 1)},
         true},
        // A 2.x length is exact: a file that holds less is cut, however
        // much of it the window has room for.
        {"2.x dump of one structure more, one byte more announced",
         "--dump",
         Dump2Announcing(over, static_cast<uint16_t>(over.size() + 1)),
         {CutDumpNote(over.size() + 1, over.size()), larger(last + 1)},
         true},
        // A 3.x size is only an upper bound: a table that outgrows the
        // window is not also said to be cut.
        {"3.x dump of one structure more, one byte more announced",
         "--dump",
         Dump3Announcing(over, static_cast<uint32_t>(over.size() + 1)),
         {larger(last + 1)},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run = RunOnFile(c.option, c.file, {"records", "--json"});
        Json records = ParseOutput(run);
        EXPECT_EQ(run.err, NotesOnStderr(c.notes));
        if (c.fillsTheRoom) {
            ASSERT_FALSE(records["DMI_SystemInfo"].empty());
            EXPECT_EQ(records["DMI_SystemInfo"].back()["Handle"], last) << "the last one that fits";
        }
    }
}

namespace {

// An image of `table` at F1000h whose entry point states `length` bytes of
// it and `count` structures.
Bytes ImageStating(const Bytes &table, uint16_t length, uint16_t count) {
    Bytes image = ImageWithTable(table);
    const Bytes ep = EntryPoint(0xF1000, length, 0x21, count);
    std::copy(ep.begin(), ep.end(), image.begin() + 0x100);
    return image;
}

// The pieces of the broken tables: a BIOS, a NOLT board, and a structure
// whose Length is 2.
const Bytes kBios = Structure(0, 0x0000, Concat({{1, 2}, Word(0xE800), {3, 0x0F}, Bytes(8, 0)}),
                              {"Tolv BIOS", "4.2", "01/02/2003"});
const Bytes kBoard = Structure(2, 0x0200, {1, 2, 0, 0}, {"NOLT Boards", "TV-1"});
const Bytes kShort = StructureWithLength(8, 2, 0x0800, {1, 0x0F}, {"J1"});

// A table of the tool's sources: an image (table at F1000h), or a dump
// (its window's table at F0010h).
struct Source {
    const char *option;
    uint32_t tableAt;
    Bytes (*file)(const Bytes &table, uint16_t length, uint16_t count);
};
const Source kSources[] = {
    {"--image", 0xF1000, ImageStating},
    {"--dump", 0xF0010,
     [](const Bytes &table, uint16_t length, uint16_t count) {
         return Dump2Announcing(table, length, 0x20, count);
     }},
};

} // namespace

// A walk that a structure ends before the table's end, for each reason,
// with the NOLT board before the stop (the gate opens) and after it (the
// gate stays closed, and says where the walk stopped): as an image, and as a
// dump, whose window holds only the structures before the stop.
TEST(ToolWalk, SaysWhereAndWhyAStructureEndedIt) {
    struct Case {
        const char *what;
        Bytes table;
        std::size_t length; // of the table, as its entry point states it
        uint16_t count;     // the structures in the table's bytes
        uint32_t offset;    // where the walk stops
        unsigned read;
        bool boardBefore;
        const char *reason;
        std::string shown; // the reason as the note shows it
        bool header;       // the stopped structure's header is whole
    };
    const Bytes biosBoard = Concat({kBios, kBoard});
    const Bytes boardBios = Concat({kBoard, kBios});
    const auto bios = static_cast<uint32_t>(kBios.size());
    const auto board = static_cast<uint32_t>(kBoard.size());
    const std::string boardHeader = "type 2, handle 512 (0x0200)";
    const std::string biosHeader = "type 0, handle 0";
    const std::string shortHeader = "type 8, handle 2048 (0x0800), Length 2";
    const Case cases[] = {
        {"header cut, board after", biosBoard, bios + 2u, 2, bios, 1, false, "header-cut",
         "header-cut", false},
        {"header cut, board before", boardBios, board + 2u, 2, board, 1, true, "header-cut",
         "header-cut", false},
        {"Length 2, board after", Concat({kBios, kShort, kBoard}), 0, 3, bios, 1, false,
         "length-below-4", "length-below-4 (" + shortHeader + ")", true},
        {"Length 2, board before", Concat({kBoard, kBios, kShort}), 0, 3, board + bios, 2, true,
         "length-below-4", "length-below-4 (" + shortHeader + ")", true},
        {"formatted area past the end, board after", biosBoard, bios + 6u, 2, bios, 1, false,
         "past-table-end", "past-table-end (" + boardHeader + ", Length 8)", true},
        {"formatted area past the end, board before", boardBios, board + 6u, 2, board, 1, true,
         "past-table-end", "past-table-end (" + biosHeader + ", Length 18 (0x12))", true},
        {"texts without their end, board after", biosBoard, biosBoard.size() - 1, 2, bios, 1, false,
         "strings-unterminated", "strings-unterminated (" + boardHeader + ")", true},
        {"texts without their end, board before", boardBios, boardBios.size() - 1, 2, board, 1,
         true, "strings-unterminated", "strings-unterminated (" + biosHeader + ")", true},
    };
    for (const Case &c : cases) {
        const std::size_t length = c.length != 0 ? c.length : c.table.size();
        const auto unread = static_cast<uint32_t>(length - c.offset);
        for (const Source &source : kSources) {
            SCOPED_TRACE(std::string(c.what) + ", " + source.option);
            ScratchDir dir;
            const std::string file =
                dir.Write("table", source.file(c.table, static_cast<uint16_t>(length), c.count));
            const uint64_t address = source.tableAt + c.offset;
            Json stopped = {
                {"offset", c.offset},
                {"address", address},
                {"index", c.read},
                {"type", c.header ? Json(c.table[c.offset]) : Json(nullptr)},
                {"handle", c.header ? Json(c.table[c.offset + 2] | c.table[c.offset + 3] << 8)
                                    : Json(nullptr)},
                {"reason", c.reason},
                {"unread", unread}};
            ToolRun json = RunTool({"records", "--json", source.option, file});
            Json records = ParseOutput(json);
            EXPECT_EQ(records["walk"],
                      Json({{"read", c.read}, {"announced", c.count}, {"stopped", stopped}}));
            EXPECT_EQ(records["DMI_BaseBoardInfo"].size(), c.boardBefore ? 1u : 0u);
            const std::string note = StopNote(c.offset, source.tableAt, c.read, c.shown, unread);
            EXPECT_EQ(json.err, "tolvdmi: note: " + note + "\n");

            ToolRun text = RunTool({"query", source.option, file});
            const std::vector<std::string> notes = NoteLines(text.out);
            ASSERT_GE(notes.size(), 2u) << text.out;
            EXPECT_EQ(notes[1], "# " + note);
            EXPECT_NE(text.out.find(c.boardBefore ? "\nDMI_IsNOLTMB: 1\n" : "\nDMI_IsNOLTMB: 0\n"),
                      std::string::npos)
                << text.out;
            if (c.boardBefore) {
                EXPECT_EQ(notes.size(), 2u) << text.out;
            } else {
                ASSERT_EQ(notes.size(), 3u) << text.out;
                EXPECT_EQ(notes[2], "# " + StopBeforeBoardNote(c.offset, source.tableAt));
            }
        }
    }
}

// A walk that ends before the table's end after every structure the entry
// point announces, or after an end-of-table structure, is a whole table: no
// stop, but a note on zeros (padding) or other bytes after it, and on a
// count that is not the table's.
TEST(ToolWalk, AWholeTableIsNoStop) {
    const Bytes two = Concat({kBios, kBoard});
    const Bytes end = Structure(127, 0x7F00, {});
    const auto twoSize = static_cast<uint32_t>(two.size());
    struct Case {
        const char *what;
        Bytes table;
        uint16_t count;
        unsigned read;
        bool stopped;
        std::string note; // none when empty
    };
    auto padding = [](std::size_t bytes, uint32_t offset, uint32_t tableAt) {
        return Note(NoteId::TablePadding,
                    {Count(bytes, "byte"), Shown(offset, 2), Address(tableAt + offset)});
    };
    auto count = [](unsigned announced, unsigned held) {
        return Note(NoteId::StructureCountWrong,
                    {Count(announced, "structure"), std::to_string(held)});
    };
    const Case cases[] = {
        {"exactly its announced structures", two, 2, 2, false, ""},
        {"zeros after its announced structures", Concat({two, Bytes(400, 0)}), 2, 2, false,
         padding(400, twoSize, 0xF1000)},
        {"zeros after its end-of-table structure, no count", Concat({two, end, Bytes(16, 0)}), 0, 3,
         false, padding(16, twoSize + static_cast<uint32_t>(end.size()), 0xF1000)},
        {"other bytes after its announced structures", Concat({two, {0xFF, 0xFF, 0x01}}), 2, 2,
         false,
         Note(NoteId::TableLengthWrong, {std::to_string(twoSize), Count(twoSize + 3, "byte")})},
        {"more announced than it holds", two, 4, 2, false, count(4, 2)},
        {"fewer announced than it holds", Concat({two, end}), 1, 3, false, count(1, 3)},
        // Neither a count nor an end-of-table structure says the table is
        // whole: the zeros are a structure whose Length is 0.
        {"zeros after it, no count and no end-of-table", Concat({two, Bytes(16, 0)}), 0, 2, true,
         StopNote(twoSize, 0xF1000, 2, "length-below-4 (type 0, handle 0, Length 0)", 16)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto length = static_cast<uint16_t>(c.table.size());
        ToolRun json = RunOnImage(ImageStating(c.table, length, c.count), {"records", "--json"});
        Json records = ParseOutput(json);
        EXPECT_EQ(records["walk"]["read"], c.read);
        EXPECT_EQ(records["walk"]["announced"], c.count);
        EXPECT_EQ(records["walk"]["stopped"].is_null(), !c.stopped) << records["walk"];
        EXPECT_EQ(json.err, c.note.empty() ? "" : "tolvdmi: note: " + c.note + "\n");
    }
    // A dump's window holds only its whole structures; the padding is told
    // of the dump's own table.
    ScratchDir dir;
    const Bytes padded = Concat({two, Bytes(400, 0)});
    ToolRun dump =
        RunTool({"records", "--json", "--dump",
                 dir.Write("padded", Dump2Announcing(padded, static_cast<uint16_t>(padded.size()),
                                                     0x20, 2))});
    EXPECT_EQ(dump.err, "tolvdmi: note: " + padding(400, twoSize, 0xF0010) + "\n");
    EXPECT_TRUE(ParseOutput(dump)["walk"]["stopped"].is_null());
}

// A wrong checksum of the entry point the tool read gets a note naming it,
// and checksum_valid false; the table is read all the same. A window's
// "_DMI_" one; a dump's "_SM_" one (its whole checksum and that of its
// "_DMI_" part), "_SM3_" or bare "_DMI_" one.
TEST(ToolChecksums, AWrongOneIsNotedAndTheTableReadAllTheSame) {
    const Bytes table = Concat({kBios, kBoard});
    const auto length = static_cast<uint16_t>(table.size());
    // The byte at `at` of an entry point one more, the one at `fix` (if
    // any) one less.
    auto off = [](Bytes ep, std::size_t at, std::size_t fix = 0) {
        ++ep[at];
        if (fix != 0) {
            --ep[fix];
        }
        return ep;
    };
    const Bytes sm2 = Sm2EntryPoint(length, 2, 8, 0x1F, 0x20, 2);
    const Bytes sm3 = Sm3EntryPoint(length, 3, 0, 0x20);
    const std::string sm2Whole = ChecksumNote("_SM_", 31, 1);
    const std::string sm2Part = Note(NoteId::IntermediateChecksumWrong, {Count(15, "byte"), "1"});
    Bytes image = ImageWithTable(table);
    ++image[0x105]; // the "_DMI_" checksum at F0100h
    struct Case {
        const char *what;
        const char *option;
        Bytes file;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"image, right", "--image", ImageWithTable(table), {}},
        {"image, \"_DMI_\" wrong", "--image", image, {ChecksumNote("_DMI_", 15, 1)}},
        {"dump, \"_SM_\" right", "--dump", DumpBin(sm2, table), {}},
        {"dump, \"_SM_\" wrong", "--dump", DumpBin(off(sm2, 0x07), table), {sm2Whole}},
        // Its "_DMI_" part's checksum byte one more, its own one less: the
        // whole sums to 0, the part to 1.
        {"dump, \"_SM_\" intermediate wrong",
         "--dump",
         DumpBin(off(sm2, 0x15, 0x04), table),
         {sm2Part}},
        {"dump, both wrong", "--dump", DumpBin(off(sm2, 0x15), table), {sm2Whole, sm2Part}},
        {"dump, \"_SM3_\" wrong",
         "--dump",
         DumpBin(off(sm3, 0x0A), table),
         {ChecksumNote("_SM3_", 24, 1)}},
        {"dump, bare \"_DMI_\" wrong",
         "--dump",
         DumpBin(off(EntryPoint(0x20, length, 0x27, 2), 0x0E), table),
         {ChecksumNote("_DMI_", 15, 1)}},
    };
    const Json lists =
        ListsOf(ParseOutput(RunOnImage(ImageWithTable(table), {"records", "--json"})));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run = RunOnFile(c.option, c.file, {"records", "--json"});
        Json records = ParseOutput(run);
        EXPECT_EQ(run.err, NotesOnStderr(c.notes));
        EXPECT_EQ(records["entry_point"]["checksum_valid"], c.notes.empty());
        EXPECT_EQ(ListsOf(records), lists);
    }
}

// /dev/mem's entry point, whether its table lies in the BIOS area (which is
// then the window) or above 1 MiB (read and built into a window): its "_SM_"
// checksums, not those of the window's "_DMI_" part or built entry point.
TEST(ToolMachineWithoutSysfs, DevMemEntryPointChecksums) {
    const Bytes table = Concat({kBios, kBoard});
    const auto length = static_cast<uint16_t>(table.size());
    constexpr uint32_t kAbove = 0x101000;
    constexpr uint32_t kInArea = 0xF1000;
    ScratchDir dir;
    for (uint32_t tableAt : {kInArea, kAbove}) {
        SCOPED_TRACE(Address(tableAt));
        Bytes sm2 = Sm2EntryPoint(length, 2, 8, 0x1F, tableAt, 2);
        ++sm2[0x07];
        Bytes memory(2u << 20, 0);
        std::copy(sm2.begin(), sm2.end(), memory.begin() + 0xF0100);
        std::copy(table.begin(), table.end(), memory.begin() + tableAt);
        RUN_WITHOUT_SYSFS(run, dir.Write("mem", memory), "root", "records", "--json");
        EXPECT_FALSE(ParseOutput(run)["entry_point"]["checksum_valid"]);
        EXPECT_NE(run.err.find("tolvdmi: note: " + ChecksumNote("_SM_", 31, 1) + "\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("intermediate"), std::string::npos) << run.err;
    }
}
