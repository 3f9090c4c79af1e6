// libFuzzer target: arbitrary bytes become a BIOS window, the module attaches
// to it, and every query and every field of every record is read.
//
// Input: a 10-byte header, then the body.
//   [0]     flags: bit 0 plants a "_DMI_" entry point (so the walk is reached
//           as often as not), bit 1 takes the table address as a full 32-bit
//           physical address (else F0000h + its low 16 bits), bit 2 pads the
//           body with zeros (else the body is repeated to fill the window),
//           bit 3 hands the body to the window builder instead (bits 4 and 5
//           choose what it is: a raw table, a dmidecode dump, an RSMB buffer,
//           or a file as the test kit's TolvHwIo.dll reads it: an image or a
//           dump, and the debugger line it writes about it)
//   [1..2]  paragraph of the planted entry point (low 12 bits); for a raw
//           table, its SMBIOS major and minor version
//   [3..6]  table address of the planted entry point
//   [7..8]  table length of the planted entry point
//   [9]     BCD revision of the planted entry point
// Otherwise the body fills the window from offset 0 and the entry point is
// written over it. A shorter input counts as if padded with zero bytes.
//
// The window lies between two unreadable pages, so any read past its end
// faults; the record memory is poisoned between records under
// AddressSanitizer, so any read past a record or array is reported.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/queries.h"
#include "reader/reader.h"
#include "reader/record_fields.h"
#include "reader/window_builder.h"
#include "support/fixture.h"
#include "testkit/window_file.h"

namespace {

constexpr std::size_t kHeaderSize = 10;
constexpr uint8_t kPlantEntryPoint = 1;
constexpr uint8_t kFullAddress = 2;
constexpr uint8_t kZeroPad = 4;
constexpr uint8_t kBuildWindow = 8;
constexpr unsigned kBuilderShift = 4;

[[noreturn]] void Fail(const char *what, int line) {
    std::fprintf(stderr, "window fuzzer: check failed at line %d: %s\n", line, what);
    std::abort();
}
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            Fail(#condition, __LINE__);                                                            \
        }                                                                                          \
    } while (0)

GuardedWindow &Window() {
    static GuardedWindow window;
    return window;
}

void PlaceBody(uint8_t *window, const uint8_t *header, const uint8_t *body, std::size_t bodySize) {
    std::memset(window, 0, kBiosWindowSize);
    if (bodySize > kBiosWindowSize) {
        bodySize = kBiosWindowSize;
    }
    if (bodySize != 0) {
        std::size_t filled = (header[0] & kZeroPad) != 0 ? bodySize : kBiosWindowSize;
        for (std::size_t at = 0; at < filled; at += bodySize) {
            std::size_t piece = filled - at < bodySize ? filled - at : bodySize;
            std::memcpy(window + at, body, piece);
        }
    }
    if ((header[0] & kPlantEntryPoint) != 0) {
        uint32_t paragraph = LoadWord(header + 1) & 0x0FFF;
        uint32_t address = LoadDword(header + 3);
        if ((header[0] & kFullAddress) == 0) {
            address = kBiosWindowPhysical + (address & 0xFFFF);
        }
        Bytes ep = EntryPoint(address, LoadWord(header + 7), header[9]);
        std::memcpy(window + paragraph * kParagraph, ep.data(), ep.size());
    }
}

// The window builder on the body, in a block of its own size so that any read
// beyond it is reported. A window it builds holds its entry point on the first
// paragraph and a table that lies inside.
void BuildFromBody(uint8_t *window, const uint8_t *header, const uint8_t *body,
                   std::size_t bodySize) {
    std::vector<uint8_t> input(body, body + bodySize);
    const uint8_t *bytes = input.empty() ? nullptr : input.data();
    BuiltWindowInfo info = {};
    bool built = false;
    switch ((header[0] >> kBuilderShift) & 3) {
    case 1:
        built = BuildWindowFromDump(bytes, bodySize, window, &info);
        break;
    case 2:
        built = BuildWindowFromFirmwareTable(bytes, bodySize, window, &info);
        break;
    case 3: {
        WindowFileResult file = WindowFromFile(bytes, bodySize, window);
        DebugLine line;
        LineStart(&line);
        LineAppend(&line, kDebugLinePrefix);
        AppendWindowFileOutcome(&line, file, bodySize);
        CHECK(line.length < sizeof line.text && line.text[line.length] == '\0');
        if (file.outcome == WindowFileOutcome::Image) {
            CHECK(std::memcmp(window, bytes, kBiosWindowSize) == 0);
            return; // the window as it stands, entry point or not
        }
        CHECK(Serves(file) == (file.outcome == WindowFileOutcome::Dump));
        CHECK(!Serves(file) || file.built.structuresPlaced != 0);
        built = Serves(file);
        info = file.built;
        break;
    }
    default:
        built = BuildBiosWindow(bytes, bodySize, header[1], header[2], window, &info);
        break;
    }
    if (!built) {
        std::memset(window, 0, kBiosWindowSize);
        return;
    }
    CHECK(info.tableBytesPlaced <= kBuiltTableRoom);
    SmbiosEntryPointInfo ep = {};
    CHECK(FindWindowEntryPoint(window, &ep));
    CHECK(ep.tableAddress == kBiosWindowPhysical + kBuiltTableOffset);
    CHECK(ep.tableMaxLength == info.tableBytesPlaced);
    CHECK(TableLiesInWindow(ep));
}

void FillWindow(uint8_t *window, const uint8_t *data, std::size_t size) {
    uint8_t header[kHeaderSize] = {};
    std::size_t headerBytes = size < kHeaderSize ? size : kHeaderSize;
    if (headerBytes != 0) {
        std::memcpy(header, data, headerBytes);
    }
    if ((header[0] & kBuildWindow) != 0) {
        BuildFromBody(window, header, data + headerBytes, size - headerBytes);
    } else {
        PlaceBody(window, header, data + headerBytes, size - headerBytes);
    }
}

// `size` bytes at `p` lie wholly inside the `areaSize` bytes at `area`.
bool Inside(const void *p, std::size_t size, const void *area, std::size_t areaSize) {
    auto at = reinterpret_cast<uintptr_t>(p);
    auto base = reinterpret_cast<uintptr_t>(area);
    return at >= base && at - base <= areaSize && size <= areaSize - (at - base);
}

bool InWindow(const void *p, std::size_t size) {
    return Inside(p, size, Window().data(), kBiosWindowSize);
}

// A text pointer is null or a NUL-terminated text inside the window.
std::size_t CheckText(const char *text) {
    if (text == nullptr) {
        return 0;
    }
    CHECK(InWindow(text, 1));
    std::size_t length = std::strlen(text);
    CHECK(InWindow(text, length + 1));
    return length;
}

// Folds every numeric field into one value, so that each is read.
volatile unsigned fieldSink;
void Touch(unsigned field) {
    fieldSink = fieldSink + field;
}

// Reads every field a record's visitor gives: each text is null or lies in
// the window; a byte run is null exactly when it is empty and lies in the
// window or in the record itself (an array of its own); word and text arrays
// are never null, and each element is read.
struct FieldCheck {
    const void *record;
    std::size_t recordSize;

    template <typename T> void Field(const char *, T value) { Touch(static_cast<unsigned>(value)); }
    void Text(const char *, const char *text) { CheckText(text); }
    void Bytes(const char *, const uint8_t *bytes, std::size_t count) {
        CHECK((bytes == nullptr) == (count == 0));
        CHECK(count == 0 || InWindow(bytes, count) || Inside(bytes, count, record, recordSize));
        for (std::size_t i = 0; i < count; ++i) {
            Touch(bytes[i]);
        }
    }
    void Words(const char *, const uint16_t *words, std::size_t count) {
        CHECK(words != nullptr);
        for (std::size_t i = 0; i < count; ++i) {
            Touch(words[i]);
        }
    }
    void Texts(const char *, const char *const *texts, std::size_t count) {
        CHECK(texts != nullptr);
        for (std::size_t i = 0; i < count; ++i) {
            CheckText(texts[i]);
        }
    }
};

void TouchAllRecords() {
    ForEachRecord([](const auto &r) {
        CHECK(r.Type == r.kStructureType);
        CHECK(r.Length >= 4);
        FieldCheck check = {&r, sizeof r};
        VisitFields(r, check);
    });
}

// A caller's text buffer: room for any text the window can hold, and no more.
char *TextBuffer() {
    static std::vector<char> buffer(kBiosWindowSize);
    return buffer.data();
}

using TextGetter = int32_t (*)(char *);

// A text getter succeeds exactly when `expected` is set, and then copies it.
void CheckTextGetter(TextGetter getter, bool succeeds, const char *expected) {
    CHECK(getter(nullptr) == 0);
    char *buffer = TextBuffer();
    std::memset(buffer, 0x55, kBiosWindowSize);
    int32_t result = getter(buffer);
    CHECK(result == (succeeds ? 1 : 0));
    CHECK(std::memchr(buffer, 0, kBiosWindowSize) != nullptr);
    CHECK(std::strcmp(buffer, succeeds && expected != nullptr ? expected : "") == 0);
}

const DMI_ProcessorInfo *CentralProcessor() {
    const DMI_ProcessorInfo *p = FirstRecord<DMI_ProcessorInfo>();
    while (p != nullptr && p->ProcessorType != 3) {
        p = p->Next;
    }
    return p;
}

void CheckCPUInfoText(const char (&field)[30], const char *text) {
    CHECK(std::memchr(field, 0, sizeof field) != nullptr);
    std::size_t length = std::strlen(field);
    std::size_t full = CheckText(text);
    CHECK(length == (full < sizeof field ? full : sizeof field - 1));
    CHECK(length == 0 || std::memcmp(field, text, length) == 0);
}

// All eighteen queries agree with the records, with the gate as it stands.
void RunQueries() {
    bool open = BoardVerified != 0;
    const DMI_BIOSInfo *bios = open ? FirstRecord<DMI_BIOSInfo>() : nullptr;
    const DMI_BaseBoardInfo *board = open ? FirstRecord<DMI_BaseBoardInfo>() : nullptr;
    const DMI_ProcessorInfo *cpu = open ? CentralProcessor() : nullptr;
    const DMI_ChassisInfo *chassis = open ? FirstRecord<DMI_ChassisInfo>() : nullptr;

    CHECK(DMI_IsDMI20BIOS() ==
          (DMI_EntryPoint != nullptr && DMI_EntryPoint->BCDRevision >= 0x20 ? 1 : 0));
    CheckTextGetter(DMI_GetBIOSVender, bios != nullptr, bios ? bios->Vendor : nullptr);
    CheckTextGetter(DMI_GetBIOSVersion, bios != nullptr, bios ? bios->BIOSVersion : nullptr);
    CheckTextGetter(DMI_GetBIOSDate, bios != nullptr, bios ? bios->ReleaseDate : nullptr);
    CheckTextGetter(DMI_GetMBManufacturer, board != nullptr, board ? board->Manufacturer : nullptr);
    CheckTextGetter(DMI_GetMBProduct, board != nullptr, board ? board->Product : nullptr);
    CheckTextGetter(DMI_GetMBVersion, board != nullptr, board ? board->Version : nullptr);
    CheckTextGetter(DMI_GetMBSerial, board != nullptr, board ? board->SerialNumber : nullptr);
    CheckTextGetter(DMI_GetCPUVendor, cpu != nullptr, cpu ? cpu->ProcessorManufacturer : nullptr);
    CheckTextGetter(DMI_GetMBSocket, cpu != nullptr, cpu ? cpu->SocketDesignation : nullptr);

    const char *version = DMI_GetCPUVersion();
    CHECK(version == (cpu != nullptr ? cpu->ProcessorVersion : nullptr));
    CheckText(version);
    CHECK(DMI_GetCPUFamily() == (cpu != nullptr ? cpu->ProcessorFamily : 0));
    CHECK(DMI_GetCPUVoltage() == (cpu != nullptr ? cpu->Voltage : 0));
    CHECK(DMI_GetMBClock() == (cpu != nullptr ? cpu->CurrentSpeed : 0));
    uint32_t id[2] = {0xAAAAAAAA, 0xAAAAAAAA};
    CHECK(DMI_GetCPUID(nullptr) == 0);
    CHECK(DMI_GetCPUID(id) == (cpu != nullptr ? 1 : 0));
    CHECK(id[0] == (cpu != nullptr ? cpu->ProcessorIdLow : 0));
    CHECK(id[1] == (cpu != nullptr ? cpu->ProcessorIdHigh : 0));

    const DMI_CPUInfo *info = DMI_GetCPUInfo();
    CHECK(info == (cpu != nullptr ? &DMI_CPUInfoRecord : nullptr));
    if (info != nullptr) {
        CHECK(info->Handle == cpu->Handle && info->CurrentSpeed == cpu->CurrentSpeed);
        CheckCPUInfoText(info->SocketDesignation, cpu->SocketDesignation);
        CheckCPUInfoText(info->ProcessorManufacturer, cpu->ProcessorManufacturer);
        CheckCPUInfoText(info->ProcessorVersion, cpu->ProcessorVersion);
    }
    CHECK(DMI_IsNoteBook() ==
          (chassis != nullptr && (chassis->ChassisType & 0x7F) == 0x0A ? 1 : 0));
}

// Where the walk ended lies inside the table as the window holds it, and
// the structure there is what the walk says of it: the reason the byte layer
// gives (memory is never short here), and its header where that is whole.
void CheckWalk() {
    const TableWalk &walk = DMI_TableWalk;
    int records = 0;
    ForEachRecord([&records](const auto &) { ++records; });
    CHECK(walk.read >= static_cast<unsigned>(records));
    if (!walk.ended) {
        return;
    }
    CHECK(DMI_EntryPoint != nullptr);
    uint32_t start = DMI_TablePhysicalAddress - kBiosWindowPhysical;
    CHECK(start < kBiosWindowSize);
    CHECK(RangeInside(start + uint64_t{walk.endOffset}, walk.unread, kBiosWindowSize));
    CHECK(uint64_t{walk.endOffset} + walk.unread <= DMI_EntryPoint->TableLength);
    const uint8_t *at = Window().data() + start + walk.endOffset;
    CHECK(walk.end.fault != FrameFault::None);
    CHECK(walk.end.fault == StructureFault(at, walk.unread));
    if (walk.unread >= kStructureHeaderSize) {
        CHECK(walk.end.type == at[0] && walk.end.length == at[1] &&
              walk.end.handle == LoadWord(at + 2));
    }
}

void CheckMessages() {
    const std::vector<std::string> &shown = ShownMessages();
    CHECK(shown.size() <= 1);
    CHECK(shown.empty() == (DMI_EntryPoint != nullptr));
    if (!shown.empty()) {
        CHECK(shown[0] == "Can't find DMI Entry Point");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    FillWindow(Window().data(), data, size);
    AttachWindow(Window().data());
    CheckMessages();
    TouchAllRecords();
    CheckWalk();

    // As a caller would: the board check, then every query.
    int32_t verified = DMI_IsNOLTMB();
    CHECK(verified == BoardVerified);
    CHECK(verified == 0 || verified == 1);
    RunQueries();
    // The getters behind the gate, whatever the board's maker says.
    BoardVerified = 1;
    RunQueries();
    RunQueries(); // a second DMI_GetCPUInfo overwrites the first

    ResetModule();
    return 0;
}
