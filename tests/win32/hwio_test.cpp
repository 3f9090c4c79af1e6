// The real TolvHwIo.dll under Wine, alone and beside the real TOLVDMI.dll.
//
// Wine has no \Device\PhysicalMemory but does have a firmware-table
// provider, so by default NT_MapMemory takes its third way. For the first
// two, this program makes a section of that name itself, a stand-in for
// physical memory that it fills as a machine's would be.
//
// This program links the reader itself, to read the windows NT_MapMemory
// hands out and compare every record with its own decoding of the table.
#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>

#include "check.h"
#include "fixture_tables.h"
#include "harness.h"
#include "hwio/hwio.h"
#include "module/module.h"
#include "reader/reader.h"

namespace {

// The attach messages of the reader linked in: none is expected.
void FailOnMessage(const char *text) {
    ADD_FAILURE() << "the reader showed \"" << text << "\"";
}

using Strings = std::vector<std::string>;

constexpr std::size_t kWindowSize = 0x10000;
constexpr uint32_t kTableOffset = 0x10; // where the window builder puts the table

// --- TolvHwIo.dll, loaded by this program ---

class HwIo {
  public:
    HwIo() : module_(LoadLibraryA((BuildFolder() + kHwIoLibraryName).c_str())) {
        map = reinterpret_cast<NT_MapMemoryFn>(
            reinterpret_cast<void *>(GetProcAddress(module_, kMapMemoryName)));
        unmap = reinterpret_cast<NT_UnMapMemoryFn>(
            reinterpret_cast<void *>(GetProcAddress(module_, kUnMapMemoryName)));
    }
    ~HwIo() { FreeLibrary(module_); }
    HwIo(const HwIo &) = delete;
    HwIo &operator=(const HwIo &) = delete;
    bool ok() const { return map != nullptr && unmap != nullptr; }

    NT_MapMemoryFn map = nullptr;
    NT_UnMapMemoryFn unmap = nullptr;

  private:
    HMODULE module_;
};

MEMORY_BASIC_INFORMATION Query(const void *address) {
    MEMORY_BASIC_INFORMATION region = {};
    VirtualQuery(address, &region, sizeof region);
    return region;
}

// "read-only view", "read-only window", "released", or what it is instead.
std::string KindOf(const void *window) {
    MEMORY_BASIC_INFORMATION r = Query(window);
    if (r.State != MEM_COMMIT) {
        return "released";
    }
    bool whole = static_cast<const uint8_t *>(r.BaseAddress) + r.RegionSize >=
                 static_cast<const uint8_t *>(window) + kWindowSize;
    std::string kind = r.Type == MEM_MAPPED ? "view" : r.Type == MEM_PRIVATE ? "window" : "image";
    std::string access = r.Protect == PAGE_READONLY ? "read-only " : "writable ";
    return access + kind + (whole ? "" : " (shorter than 64 KiB)");
}

Bytes WindowBytes(const uint8_t *window, uint32_t offset, std::size_t size) {
    return Bytes(window + offset, window + offset + size);
}

// --- The firmware table, as this program reads and decodes it ---

struct RawStructure {
    Bytes bytes; // the formatted area, header included
    Strings texts;
    std::size_t size; // in the table, texts included
};

struct FirmwareTable {
    uint8_t major = 0;
    uint8_t minor = 0;
    Bytes table;
    std::vector<RawStructure> structures; // in table order
};

// Splits the table into structures: a formatted area of Length bytes, then
// texts up to two NULs. Stops at a structure that does not fit and, from
// version 3.0, after the end-of-table structure (the table's length there is
// only a maximum).
std::vector<RawStructure> Decode(const Bytes &table, uint8_t major) {
    std::vector<RawStructure> out;
    std::size_t at = 0;
    while (at + 4 <= table.size() && table[at + 1] >= 4 && at + table[at + 1] <= table.size()) {
        std::size_t end = at + table[at + 1];
        while (end + 1 < table.size() && (table[end] != 0 || table[end + 1] != 0)) {
            ++end;
        }
        if (end + 1 >= table.size()) {
            break;
        }
        RawStructure s;
        s.bytes.assign(table.begin() + at, table.begin() + at + table[at + 1]);
        for (std::size_t t = at + table[at + 1]; t < end && table[t] != 0;) {
            std::string text(reinterpret_cast<const char *>(&table[t]));
            t += text.size() + 1;
            s.texts.push_back(text);
        }
        s.size = end + 2 - at;
        out.push_back(s);
        if (major >= 3 && table[at] == 127) {
            break;
        }
        at = end + 2;
    }
    return out;
}

FirmwareTable ReadFirmwareTable() {
    FirmwareTable out;
    UINT size = GetSystemFirmwareTable('R' << 24 | 'S' << 16 | 'M' << 8 | 'B', 0, nullptr, 0);
    Bytes buffer(size);
    if (size < 8 || GetSystemFirmwareTable('R' << 24 | 'S' << 16 | 'M' << 8 | 'B', 0, buffer.data(),
                                           size) != size) {
        return out;
    }
    uint32_t length = buffer[4] | buffer[5] << 8 | buffer[6] << 16 | buffer[7] << 24;
    out.major = buffer[1];
    out.minor = buffer[2];
    out.table.assign(buffer.begin() + 8,
                     buffer.begin() + 8 + std::min<std::size_t>(length, size - 8));
    out.structures = Decode(out.table, out.major);
    return out;
}

// --- Records and structures, described alike ---

std::string Text(const char *text) {
    return text != nullptr ? "'" + std::string(text) + "'" : "null";
}

std::string Bytes8(const uint8_t *bytes, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += (i == 0 ? "" : " ") + Hex(bytes[i]);
    }
    return out;
}

// A field of a structure as the reader takes it: 0 when it does not lie
// wholly inside Length.
uint32_t Field(const RawStructure &s, unsigned offset, unsigned width) {
    uint32_t value = 0;
    for (unsigned i = width; offset + width <= s.bytes.size() && i-- > 0;) {
        value = value << 8 | s.bytes[offset + i];
    }
    return value;
}

std::string TextAt(const RawStructure &s, unsigned offset) {
    uint32_t number = Field(s, offset, 1);
    return number >= 1 && number <= s.texts.size() ? "'" + s.texts[number - 1] + "'" : "null";
}

std::string Header(unsigned type, unsigned length, unsigned handle) {
    return "type " + std::to_string(type) + " length " + std::to_string(length) + " handle " +
           Hex(handle) + ":";
}

std::string Describe(const RawStructure &s) {
    auto num = [&s](unsigned offset, unsigned width) { return Hex(Field(s, offset, width)); };
    auto text = [&s](unsigned offset) { return TextAt(s, offset); };
    std::string out = Header(s.bytes[0], s.bytes[1], Field(s, 2, 2));
    switch (s.bytes[0]) {
    case 0: {
        uint8_t characteristics[8] = {}; // one field of eight bytes: whole, or 0
        for (unsigned i = 0; i < 8 && 0x0A + 8u <= s.bytes.size(); ++i) {
            characteristics[i] = s.bytes[0x0A + i];
        }
        std::string extension =
            s.bytes.size() > 0x12 ? Bytes8(s.bytes.data() + 0x12, s.bytes.size() - 0x12) : "null";
        return out + " " + text(4) + " " + text(5) + " " + num(6, 2) + " " + text(8) + " " +
               num(9, 1) + " [" + Bytes8(characteristics, 8) + "] [" + extension + "]";
    }
    case 1:
    case 2:
        return out + " " + text(4) + " " + text(5) + " " + text(6) + " " + text(7);
    case 3:
        return out + " " + text(4) + " " + num(5, 1) + " " + text(6) + " " + text(7) + " " +
               text(8);
    case 4:
        return out + " " + text(4) + " " + num(5, 1) + " " + num(6, 1) + " " + text(7) + " " +
               num(8, 4) + " " + num(0x0C, 4) + " " + text(0x10) + " " + num(0x11, 1) + " " +
               num(0x12, 2) + " " + num(0x14, 2) + " " + num(0x16, 2) + " " + num(0x18, 1) + " " +
               num(0x19, 1);
    default:
        return out;
    }
}

template <typename R> std::string RecordHeader(const R &r) {
    return Header(r.Type, r.Length, r.Handle);
}

std::string Describe(const DMI_BIOSInfo &r) {
    std::string extension =
        r.ExtensionBytes != nullptr ? Bytes8(r.ExtensionBytes, r.Length - 0x12u) : "null";
    return RecordHeader(r) + " " + Text(r.Vendor) + " " + Text(r.BIOSVersion) + " " +
           Hex(r.StartSegment) + " " + Text(r.ReleaseDate) + " " + Hex(r.ROMSize) + " [" +
           Bytes8(r.Characteristics, 8) + "] [" + extension + "]";
}

std::string Describe(const DMI_SystemInfo &r) {
    return RecordHeader(r) + " " + Text(r.Manufacturer) + " " + Text(r.ProductName) + " " +
           Text(r.Version) + " " + Text(r.SerialNumber);
}

std::string Describe(const DMI_BaseBoardInfo &r) {
    return RecordHeader(r) + " " + Text(r.Manufacturer) + " " + Text(r.Product) + " " +
           Text(r.Version) + " " + Text(r.SerialNumber);
}

std::string Describe(const DMI_ChassisInfo &r) {
    return RecordHeader(r) + " " + Text(r.Manufacturer) + " " + Hex(r.ChassisType) + " " +
           Text(r.Version) + " " + Text(r.SerialNumber) + " " + Text(r.AssetTag);
}

std::string Describe(const DMI_ProcessorInfo &r) {
    return RecordHeader(r) + " " + Text(r.SocketDesignation) + " " + Hex(r.ProcessorType) + " " +
           Hex(r.ProcessorFamily) + " " + Text(r.ProcessorManufacturer) + " " +
           Hex(r.ProcessorIdLow) + " " + Hex(r.ProcessorIdHigh) + " " + Text(r.ProcessorVersion) +
           " " + Hex(r.Voltage) + " " + Hex(r.ExternalClock) + " " + Hex(r.MaxSpeed) + " " +
           Hex(r.CurrentSpeed) + " " + Hex(r.Status) + " " + Hex(r.ProcessorUpgrade);
}

template <typename R> std::string Describe(const R &r) {
    return RecordHeader(r);
}

// Every record the reader built, type by type, each list in table order.
Strings DescribeRecords() {
    Strings out;
    ForEachRecord([&out](const auto &r) { out.push_back(Describe(r)); });
    return out;
}

// The structures of the types the reader keeps, in the same order.
Strings DescribeStructures(const std::vector<RawStructure> &structures) {
    Strings out;
    ForEachRecordType([&structures, &out](auto type) {
        for (const RawStructure &s : structures) {
            if (s.bytes[0] == decltype(type)::Record::kStructureType) {
                out.push_back(Describe(s));
            }
        }
    });
    return out;
}

uint8_t Bcd(uint8_t major, uint8_t minor) {
    return major > 9 ? 0x99 : static_cast<uint8_t>(major << 4 | std::min<uint8_t>(minor, 9));
}

using PhysicalMemory = StandInPhysicalMemory;

Bytes Image(FixtureWindow &window) {
    return Bytes(window.data(), window.data() + kWindowSize);
}

// TOLVDMI.dll beside TolvHwIo.dll in the build folder: its answers, and the
// boxes it showed.
Strings AnswersOfTheRealPair(Strings *boxes) {
    BoxCatcher catcher;
    LoadedModule module(BuildFolder() + "TOLVDMI.dll");
    TolvDmiExports exports;
    Strings answers;
    if (module.get() != nullptr && ExportsByName(module.get(), &exports)) {
        answers = AskAll(exports);
    }
    *boxes = catcher.boxes();
    return answers;
}

// 1,000 NT_MapMemory and NT_UnMapMemory leave committed memory of `type`
// within 256 KiB.
void ExpectMapCyclesKeep(const HwIo &hwio, DWORD type) {
    long long moved = MemoryMovedOver(1000, type, [&hwio]() {
        void *window = hwio.map();
        hwio.unmap(window);
        return window != nullptr;
    });
    EXPECT_TRUE(moved >= 0) << "NT_MapMemory returned null";
    EXPECT_LE(moved, 256 * 1024);
}

// --- The firmware-table way (Wine's own provider) ---

TEST(FirmwareTable, TheWindowIsReadOnlyAndEveryRecordAgreesWithTheTable) {
    FirmwareTable firmware = ReadFirmwareTable();
    ASSERT_TRUE(!firmware.structures.empty()) << "GetSystemFirmwareTable gave no structures";
    HwIo hwio;
    ASSERT_TRUE(hwio.ok());
    const auto *window = static_cast<const uint8_t *>(hwio.map());
    ASSERT_TRUE(window != nullptr);
    EXPECT_EQ(KindOf(window), "read-only window");

    AttachReader(window, FailOnMessage);
    ASSERT_TRUE(DMI_EntryPoint != nullptr);
    std::size_t tableBytes = 0;
    for (const RawStructure &s : firmware.structures) {
        tableBytes += s.size;
    }
    EXPECT_EQ(+DMI_EntryPoint->BCDRevision, +Bcd(firmware.major, firmware.minor));
    EXPECT_EQ(static_cast<std::size_t>(DMI_EntryPoint->NumberOfStructures),
              firmware.structures.size());
    EXPECT_EQ(static_cast<std::size_t>(DMI_EntryPoint->TableLength), tableBytes);
    EXPECT_TRUE(DMI_EntryPoint->TableAddress == window + kTableOffset);
    EXPECT_EQ(DescribeRecords(), DescribeStructures(firmware.structures));
    ReleaseModuleState();
    hwio.unmap(const_cast<uint8_t *>(window));
    EXPECT_EQ(KindOf(window), "released");
}

TEST(FirmwareTable, TOLVDMIBesideItAttachesWithoutMessageAndAnswersFromIt) {
    FirmwareTable firmware = ReadFirmwareTable();
    ASSERT_TRUE(!firmware.structures.empty());
    bool makerBoard = false;
    for (const RawStructure &s : firmware.structures) {
        if (s.bytes[0] == 2) {
            makerBoard = TextAt(s, 4).find("NOLT") != std::string::npos;
            break;
        }
    }
    Strings boxes;
    Strings answers = AnswersOfTheRealPair(&boxes);
    EXPECT_EQ(boxes, Strings{});
    ASSERT_EQ(answers.size(), std::size_t{18}) << "TOLVDMI.dll did not load";
    EXPECT_EQ(answers[0], "DMI_IsNOLTMB: " + std::to_string(makerBoard ? 1 : 0));
    EXPECT_EQ(answers[1], "DMI_IsDMI20BIOS: " + std::to_string(firmware.major >= 2 ? 1 : 0));
}

// The text of string number `offset` names, as it is; empty for none.
std::string PlainTextAt(const RawStructure &s, unsigned offset) {
    uint32_t number = Field(s, offset, 1);
    return number >= 1 && number <= s.texts.size() ? s.texts[number - 1] : "";
}

// The first structure of `type` that `accept` takes, or null.
template <typename Accept>
const RawStructure *FirstOfType(const FirmwareTable &firmware, uint8_t type, Accept accept) {
    for (const RawStructure &s : firmware.structures) {
        if (s.bytes[0] == type && accept(s)) {
            return &s;
        }
    }
    return nullptr;
}

const RawStructure *FirstOfType(const FirmwareTable &firmware, uint8_t type) {
    return FirstOfType(firmware, type, [](const RawStructure &) { return true; });
}

// The answers of the processor queries for the central processor `cpu`.
Strings ProcessorAnswers(const RawStructure &cpu) {
    auto num = [&cpu](unsigned offset, unsigned width) { return Field(cpu, offset, width); };
    auto cut = [&cpu](unsigned offset) {
        return "'" + PlainTextAt(cpu, offset).substr(0, 29) + "'";
    };
    std::string id = Hex(num(0x0C, 4)) + ":" + Hex(num(8, 4));
    return {
        "DMI_GetCPUVendor: 1 '" + PlainTextAt(cpu, 7) + "'",
        "DMI_GetCPUVersion: " + TextAt(cpu, 0x10),
        "DMI_GetCPUFamily: " + Hex(num(6, 1)),
        "DMI_GetCPUVoltage: " + Hex(num(0x11, 1)),
        "DMI_GetCPUID: 1 " + id,
        "DMI_GetMBClock: " + std::to_string(num(0x16, 2)),
        "DMI_GetMBSocket: 1 '" + PlainTextAt(cpu, 4) + "'",
        "DMI_GetCPUInfo: type 4, length " + std::to_string(num(1, 1)) + ", handle " +
            Hex(num(2, 2)) + ", socket " + cut(4) + ", processor type 3, family " + Hex(num(6, 1)) +
            ", maker " + cut(7) + ", id " + id + ", version " + cut(0x10) + ", voltage " +
            Hex(num(0x11, 1)) + ", clocks " + std::to_string(num(0x12, 2)) + "/" +
            std::to_string(num(0x14, 2)) + "/" + std::to_string(num(0x16, 2)) + ", status " +
            Hex(num(0x18, 1)) + ", upgrade " + std::to_string(num(0x19, 1)),
    };
}

// What TOLVDMI.dll must answer on the table, in the form AskAll writes,
// worked out from this program's own decoding: the first base board opens
// the getters when its maker contains "NOLT"; each getter answers from the
// first structure of its type, the processor queries from the first
// processor of Processor Type 3.
Strings AnswersFollowingFrom(const FirmwareTable &firmware) {
    int dmi20 = Bcd(firmware.major, firmware.minor) >= 0x20 ? 1 : 0;
    const RawStructure *board = FirstOfType(firmware, 2);
    if (board == nullptr || PlainTextAt(*board, 4).find("NOLT") == std::string::npos) {
        return ClosedAnswers(dmi20);
    }
    Strings answers = ClosedAnswers(dmi20);
    auto text = [](const RawStructure *s, unsigned offset) {
        return s != nullptr ? "1 '" + PlainTextAt(*s, offset) + "'" : std::string("0 ''");
    };
    const RawStructure *bios = FirstOfType(firmware, 0);
    answers[0] = "DMI_IsNOLTMB: 1";
    answers[2] = "DMI_GetBIOSVender: " + text(bios, 4);
    answers[3] = "DMI_GetBIOSVersion: " + text(bios, 5);
    answers[4] = "DMI_GetBIOSDate: " + text(bios, 8);
    answers[5] = "DMI_GetMBManufacturer: " + text(board, 4);
    answers[6] = "DMI_GetMBProduct: " + text(board, 5);
    answers[7] = "DMI_GetMBVersion: " + text(board, 6);
    answers[8] = "DMI_GetMBSerial: " + text(board, 7);
    const RawStructure *cpu =
        FirstOfType(firmware, 4, [](const RawStructure &s) { return Field(s, 5, 1) == 3; });
    if (cpu != nullptr) {
        Strings processor = ProcessorAnswers(*cpu);
        std::copy(processor.begin(), processor.end(), answers.begin() + 9);
    }
    const RawStructure *chassis = FirstOfType(firmware, 3);
    bool notebook = chassis != nullptr && (Field(*chassis, 5, 1) & 0x7F) == 0x0A;
    answers[17] = "DMI_IsNoteBook: " + std::to_string(notebook ? 1 : 0);
    return answers;
}

TEST(FirmwareTable, EveryAnswerOfTOLVDMIBesideItFollowsFromTheTable) {
    // The working-out itself, on a table with a processor (Wine's has none).
    FirmwareTable maker;
    maker.major = 2;
    maker.minor = 1;
    maker.table = MakerBoardTable();
    maker.structures = Decode(maker.table, maker.major);
    EXPECT_EQ(AnswersFollowingFrom(maker), MakerBoardAnswers()) << "the working-out is wrong";

    FirmwareTable firmware = ReadFirmwareTable();
    ASSERT_TRUE(!firmware.structures.empty());
    Strings boxes;
    EXPECT_EQ(AnswersOfTheRealPair(&boxes), AnswersFollowingFrom(firmware));
    EXPECT_EQ(boxes, Strings{});
}

TEST(UnMapMemory, IgnoresNullAndPointersItDidNotHandOut) {
    HwIo hwio;
    ASSERT_TRUE(hwio.ok());
    auto *first = static_cast<uint8_t *>(hwio.map());
    auto *second = static_cast<uint8_t *>(hwio.map());
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_TRUE(first != second);
    int local = 0;
    hwio.unmap(nullptr);
    hwio.unmap(&local);
    hwio.unmap(first + 0x10);
    EXPECT_EQ(KindOf(first), "read-only window");
    hwio.unmap(first);
    EXPECT_EQ(KindOf(first), "released");
    EXPECT_EQ(KindOf(second), "read-only window");
    hwio.unmap(first); // again: no longer one of its own
    hwio.unmap(second);
    EXPECT_EQ(KindOf(second), "released");

    // Memory and a view of this program's own, which a release of either
    // kind of window would free.
    void *memory = VirtualAlloc(nullptr, kWindowSize, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY);
    HANDLE section =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kWindowSize, nullptr);
    void *view = section != nullptr ? MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0) : nullptr;
    ASSERT_TRUE(memory != nullptr && view != nullptr);
    hwio.unmap(memory);
    hwio.unmap(view);
    EXPECT_EQ(KindOf(memory), "read-only window");
    EXPECT_EQ(KindOf(view), "read-only view");
    VirtualFree(memory, 0, MEM_RELEASE);
    UnmapViewOfFile(view);
    CloseHandle(section);
}

TEST(Cycles, ThousandMapsAndUnmapsKeepPrivateBytes) {
    HwIo hwio;
    ASSERT_TRUE(hwio.ok());
    ExpectMapCyclesKeep(hwio, MEM_PRIVATE);
}

// While as many windows are out as it keeps a record of, NT_MapMemory
// answers null, and each refused window is released again.
TEST(Cycles, MapsRefusedWhileEveryWindowIsOutKeepPrivateBytes) {
    HwIo hwio;
    ASSERT_TRUE(hwio.ok());
    std::vector<void *> out;
    for (void *window = hwio.map(); window != nullptr && out.size() < 1000; window = hwio.map()) {
        out.push_back(window);
    }
    ASSERT_TRUE(!out.empty() && out.size() < 1000) << out.size() << " windows handed out";
    long long moved =
        MemoryMovedOver(1000, MEM_PRIVATE, [&hwio]() { return hwio.map() == nullptr; });
    EXPECT_TRUE(moved >= 0) << "NT_MapMemory handed out a window beyond its record";
    EXPECT_LE(moved, 256 * 1024);
    for (void *window : out) {
        hwio.unmap(window);
    }
}

// --- The \Device\PhysicalMemory ways, over the stand-in ---

TEST(PhysicalMemory, AnAreaHoldingItsTableIsHandedOutAsAView) {
    PhysicalMemory physical;
    ASSERT_TRUE(physical.ok()) << "cannot make the stand-in section";
    FixtureWindow area;
    area.PutTable(MakerBoardTable());
    physical.Put(0xF0000, Image(area));
    HwIo hwio;
    auto *window = static_cast<const uint8_t *>(hwio.map());
    ASSERT_TRUE(window != nullptr);

    EXPECT_EQ(KindOf(window), "read-only view");
    EXPECT_TRUE(WindowBytes(window, 0, kWindowSize) == Image(area));
    physical.Put(0xFFFF0, {'L', 'I', 'V', 'E'});
    EXPECT_TRUE(std::memcmp(window + 0xFFF0, "LIVE", 4) == 0) << "not a view of the area";
    hwio.unmap(const_cast<uint8_t *>(window));
    EXPECT_EQ(KindOf(window), "released");

    physical.Put(0xFFFF0, {0, 0, 0, 0});
    Strings boxes;
    EXPECT_EQ(AnswersOfTheRealPair(&boxes), MakerBoardAnswers());
    EXPECT_EQ(boxes, Strings{});
}

TEST(PhysicalMemory, ATableAboveTheAreaIsReadThroughTheSectionIntoAWindow) {
    constexpr uint32_t kTableAddress = 0x1F1234; // not on a view boundary
    PhysicalMemory physical;
    ASSERT_TRUE(physical.ok()) << "cannot make the stand-in section";
    Bytes table = MakerBoardTable();
    physical.Put(0xF0000 + 0x9A30,
                 EntryPoint(kTableAddress, static_cast<uint16_t>(table.size()), 0x27));
    physical.Put(kTableAddress, table);
    HwIo hwio;
    auto *window = static_cast<const uint8_t *>(hwio.map());
    ASSERT_TRUE(window != nullptr);

    EXPECT_EQ(KindOf(window), "read-only window");
    EXPECT_TRUE(WindowBytes(window, kTableOffset, table.size()) == table);
    EXPECT_TRUE(WindowBytes(window, 0, 15) ==
                EntryPoint(0xF0000 + kTableOffset, static_cast<uint16_t>(table.size()), 0x27, 6));
    hwio.unmap(const_cast<uint8_t *>(window));
    EXPECT_EQ(KindOf(window), "released");

    Strings boxes;
    EXPECT_EQ(AnswersOfTheRealPair(&boxes), MakerBoardAnswers());
    EXPECT_EQ(boxes, Strings{});
}

// Where the area's first "_DMI_" names no table inside it, the table of its
// "_SM_" entry point (whose version counts), or else of its "_SM3_" one, is
// read at its address; a 3.x maximum size reads no more than 1 MiB.
TEST(PhysicalMemory, TheTableOfAnSmOrSm3EntryPointIsReadAtItsAddress) {
    PhysicalMemory physical;
    ASSERT_TRUE(physical.ok()) << "cannot make the stand-in section";
    const Bytes table = MakerBoardTable();
    const auto length = static_cast<uint16_t>(table.size());
    Bytes sm2 = Sm2EntryPoint(length, 2, 8, 0x1F, 0x1F1234);
    sm2[0x10 + 0x0E] = 0x21; // the legacy part's own revision, which the "_SM_" one overrides
    struct Case {
        const char *name;
        Bytes entryPoint;
        uint32_t tableAt;
        uint8_t revision;
    };
    const Case cases[] = {
        {"_SM_ around _DMI_", sm2, 0x1F1234, 0x28},
        {"_SM3_ only, at most 4000h bytes", Sm3EntryPoint(0x4000, 3, 2, 0x1F1234), 0x1F1234, 0x32},
        {"_SM3_ only, at most 4 GiB", Sm3EntryPoint(0xFFFFFFFF, 3, 0, 0x100000), 0x100000, 0x30},
    };
    HwIo hwio;
    for (const Case &c : cases) {
        check::CaseLabel label(c.name);
        physical.Put(0xF0000, Bytes(kWindowSize));
        physical.Put(0xF0000 + 0x9A30, c.entryPoint);
        physical.Put(c.tableAt, table);
        auto *window = static_cast<const uint8_t *>(hwio.map());
        ASSERT_TRUE(window != nullptr);
        EXPECT_EQ(KindOf(window), "read-only window");
        EXPECT_TRUE(WindowBytes(window, kTableOffset, table.size()) == table);
        EXPECT_TRUE(WindowBytes(window, 0, 15) ==
                    EntryPoint(0xF0000 + kTableOffset, length, c.revision, 6));
        hwio.unmap(const_cast<uint8_t *>(window));

        Strings boxes;
        EXPECT_EQ(AnswersOfTheRealPair(&boxes), MakerBoardAnswers());
        EXPECT_EQ(boxes, Strings{});
    }
}

TEST(PhysicalMemory, WithoutAnEntryPointOrAReadableTableTheFirmwareTableIsUsed) {
    FirmwareTable firmware = ReadFirmwareTable();
    ASSERT_TRUE(!firmware.table.empty());
    PhysicalMemory physical;
    ASSERT_TRUE(physical.ok()) << "cannot make the stand-in section";
    HwIo hwio;
    struct Case {
        const char *name;
        Bytes entryPoint;
    };
    const Case cases[] = {
        {"no entry point", {}},
        {"table beyond physical memory", EntryPoint(0x7FFF0000, 0x100)},
    };
    for (const Case &c : cases) {
        check::CaseLabel label(c.name);
        physical.Put(0xF0000, Bytes(kWindowSize));
        physical.Put(0xF0000, c.entryPoint);
        auto *window = static_cast<const uint8_t *>(hwio.map());
        ASSERT_TRUE(window != nullptr);
        EXPECT_EQ(KindOf(window), "read-only window");
        std::size_t compared = std::min(firmware.table.size(), kWindowSize - kTableOffset);
        EXPECT_TRUE(WindowBytes(window, kTableOffset, compared) ==
                    Bytes(firmware.table.begin(), firmware.table.begin() + compared));
        hwio.unmap(const_cast<uint8_t *>(window));
    }
}

TEST(PhysicalMemory, ThousandMapsAndUnmapsKeepViewsAndPrivateBytes) {
    PhysicalMemory physical;
    ASSERT_TRUE(physical.ok()) << "cannot make the stand-in section";
    Bytes table = MakerBoardTable();
    physical.Put(0xF0000, EntryPoint(0x1F0000, static_cast<uint16_t>(table.size())));
    physical.Put(0x1F0000, table);
    HwIo hwio;
    for (DWORD type : {MEM_PRIVATE, MEM_MAPPED}) {
        check::CaseLabel label(type == MEM_PRIVATE ? "private" : "mapped");
        ExpectMapCyclesKeep(hwio, type);
    }
}

} // namespace
