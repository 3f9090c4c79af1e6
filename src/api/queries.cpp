// The eighteen exported queries. Each answers from the records built at
// attach; only BoardVerified and DMI_CPUInfoRecord change afterwards.
#include "queries.h"

#include <cstring>

#include "reader/reader.h"
#include "reader/record_fields.h"

uint8_t BoardVerified = 0;
DMI_CPUInfo DMI_CPUInfoRecord = {};

namespace {

constexpr char kMakerSignature[] = "NOLT";
constexpr uint8_t kCentralProcessor = 3;
constexpr uint8_t kChassisNotebook = 0x0A;
constexpr uint8_t kChassisLockBit = 0x80;

// DMI_IsNOLTMB may write the gate on one thread while getters read it on
// others, so each access is one atomic byte access. Relaxed order suffices:
// everything else the queries read was complete before any caller ran.
bool GateOpen() {
    return __atomic_load_n(&BoardVerified, __ATOMIC_RELAXED) != 0;
}
void SetGate(bool open) {
    __atomic_store_n(&BoardVerified, open ? 1 : 0, __ATOMIC_RELAXED);
}

// The first record of R's type, or null while the gate is closed.
template <typename R> const R *GatedRecord() {
    return GateOpen() ? FirstRecord<R>() : nullptr;
}

// Copies a text (null counts as empty) with its NUL into the caller's
// buffer; the buffer's size is the caller's promise.
void CopyText(char *buffer, const char *text) {
    std::strcpy(buffer, text != nullptr ? text : "");
}

// Reads one text field of a record. (A plain function rather than a pointer
// to member: the records are packed, and a member pointer would load the
// field as if it were aligned.)
template <typename R> using TextField = const char *(*)(const R &);

// The answer of a text getter: the record's field, or an empty text when
// there is no record.
template <typename R> int32_t AnswerText(char *buffer, TextField<R> field) {
    if (buffer == nullptr) {
        return 0;
    }
    const R *record = GatedRecord<R>();
    if (record == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    CopyText(buffer, field(*record));
    return 1;
}

// The first processor record whose Processor Type is 3, null while the gate
// is closed or when there is none.
const DMI_ProcessorInfo *FindCentralProcessor() {
    const DMI_ProcessorInfo *p = GatedRecord<DMI_ProcessorInfo>();
    while (p != nullptr && p->ProcessorType != kCentralProcessor) {
        p = p->Next;
    }
    return p;
}

int32_t AnswerProcessorText(char *buffer, TextField<DMI_ProcessorInfo> field) {
    if (buffer == nullptr) {
        return 0;
    }
    const DMI_ProcessorInfo *cpu = FindCentralProcessor();
    if (cpu == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    CopyText(buffer, field(*cpu));
    return 1;
}

// The size of each text field of DMI_CPUInfo.
constexpr std::size_t kCPUInfoText = sizeof DMI_CPUInfo::SocketDesignation;
static_assert(sizeof DMI_CPUInfo::ProcessorManufacturer == kCPUInfoText &&
                  sizeof DMI_CPUInfo::ProcessorVersion == kCPUInfoText,
              "the three texts of DMI_CPUInfo have one size");

// Fills DMI_CPUInfo from the processor's record, field after field as the
// record's visitor gives them, which is DMI_CPUInfo's layout: each number at
// its width, little-endian; each text cut to fit its fixed field with its
// NUL, the bytes after the NUL keeping what they held.
struct CPUInfoFill {
    uint8_t *at;

    template <typename T> void Field(const char *, T value) {
        static_assert(sizeof value <= 4, "DMI_CPUInfo's numbers are of one, two or four bytes");
        for (std::size_t i = 0; i < sizeof value; ++i) {
            *at++ = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    void Text(const char *, const char *text) {
        std::size_t length = 0;
        if (text != nullptr) {
            length = strnlen(text, kCPUInfoText - 1);
            std::memcpy(at, text, length);
        }
        at[length] = '\0';
        at += kCPUInfoText;
    }
};

// The bytes CPUInfoFill writes: all of DMI_CPUInfo's, in its layout.
struct CPUInfoSize {
    std::size_t bytes;

    template <typename T> constexpr void Field(const char *, T) { bytes += sizeof(T); }
    constexpr void Text(const char *, const char *) { bytes += kCPUInfoText; }
};
constexpr std::size_t CPUInfoBytesFilled() {
    CPUInfoSize size = {0};
    VisitFields(DMI_ProcessorInfo{}, size);
    return size.bytes;
}
static_assert(CPUInfoBytesFilled() == sizeof(DMI_CPUInfo),
              "the processor's fields fill DMI_CPUInfo exactly");

} // namespace

void ResetQueryState() {
    BoardVerified = 0;
    DMI_CPUInfoRecord = DMI_CPUInfo{};
}

extern "C" {

int32_t TOLVDMI_CALL DMI_IsNOLTMB(void) {
    const DMI_BaseBoardInfo *board = FirstRecord<DMI_BaseBoardInfo>();
    if (board == nullptr) {
        return 0;
    }
    const char *maker = board->Manufacturer;
    bool verified = maker != nullptr && std::strstr(maker, kMakerSignature) != nullptr;
    SetGate(verified);
    return verified ? 1 : 0;
}

int32_t TOLVDMI_CALL DMI_IsDMI20BIOS(void) {
    return DMI_EntryPoint != nullptr && DMI_EntryPoint->BCDRevision >= 0x20 ? 1 : 0;
}

int32_t TOLVDMI_CALL DMI_GetBIOSVender(char *buffer) {
    return AnswerText<DMI_BIOSInfo>(buffer, [](const DMI_BIOSInfo &r) { return r.Vendor; });
}

int32_t TOLVDMI_CALL DMI_GetBIOSVersion(char *buffer) {
    return AnswerText<DMI_BIOSInfo>(buffer, [](const DMI_BIOSInfo &r) { return r.BIOSVersion; });
}

int32_t TOLVDMI_CALL DMI_GetBIOSDate(char *buffer) {
    return AnswerText<DMI_BIOSInfo>(buffer, [](const DMI_BIOSInfo &r) { return r.ReleaseDate; });
}

int32_t TOLVDMI_CALL DMI_GetMBManufacturer(char *buffer) {
    return AnswerText<DMI_BaseBoardInfo>(buffer,
                                         [](const DMI_BaseBoardInfo &r) { return r.Manufacturer; });
}

int32_t TOLVDMI_CALL DMI_GetMBProduct(char *buffer) {
    return AnswerText<DMI_BaseBoardInfo>(buffer,
                                         [](const DMI_BaseBoardInfo &r) { return r.Product; });
}

int32_t TOLVDMI_CALL DMI_GetMBVersion(char *buffer) {
    return AnswerText<DMI_BaseBoardInfo>(buffer,
                                         [](const DMI_BaseBoardInfo &r) { return r.Version; });
}

int32_t TOLVDMI_CALL DMI_GetMBSerial(char *buffer) {
    return AnswerText<DMI_BaseBoardInfo>(buffer,
                                         [](const DMI_BaseBoardInfo &r) { return r.SerialNumber; });
}

int32_t TOLVDMI_CALL DMI_GetCPUVendor(char *buffer) {
    return AnswerProcessorText(buffer,
                               [](const DMI_ProcessorInfo &r) { return r.ProcessorManufacturer; });
}

const char *TOLVDMI_CALL DMI_GetCPUVersion(void) {
    const DMI_ProcessorInfo *cpu = FindCentralProcessor();
    return cpu != nullptr ? cpu->ProcessorVersion : nullptr;
}

uint8_t TOLVDMI_CALL DMI_GetCPUFamily(void) {
    const DMI_ProcessorInfo *cpu = FindCentralProcessor();
    return cpu != nullptr ? cpu->ProcessorFamily : 0;
}

uint8_t TOLVDMI_CALL DMI_GetCPUVoltage(void) {
    const DMI_ProcessorInfo *cpu = FindCentralProcessor();
    return cpu != nullptr ? cpu->Voltage : 0;
}

int32_t TOLVDMI_CALL DMI_GetCPUID(uint32_t *id) {
    if (id == nullptr) {
        return 0;
    }
    const DMI_ProcessorInfo *cpu = FindCentralProcessor();
    id[0] = cpu != nullptr ? cpu->ProcessorIdLow : 0;
    id[1] = cpu != nullptr ? cpu->ProcessorIdHigh : 0;
    return cpu != nullptr ? 1 : 0;
}

uint16_t TOLVDMI_CALL DMI_GetMBClock(void) {
    const DMI_ProcessorInfo *cpu = FindCentralProcessor();
    return cpu != nullptr ? cpu->CurrentSpeed : 0;
}

int32_t TOLVDMI_CALL DMI_GetMBSocket(char *buffer) {
    return AnswerProcessorText(buffer,
                               [](const DMI_ProcessorInfo &r) { return r.SocketDesignation; });
}

const DMI_CPUInfo *TOLVDMI_CALL DMI_GetCPUInfo(void) {
    const DMI_ProcessorInfo *cpu = FindCentralProcessor();
    if (cpu == nullptr) {
        return nullptr;
    }
    CPUInfoFill fill = {reinterpret_cast<uint8_t *>(&DMI_CPUInfoRecord)};
    VisitFields(*cpu, fill);
    return &DMI_CPUInfoRecord;
}

int32_t TOLVDMI_CALL DMI_IsNoteBook(void) {
    const DMI_ChassisInfo *chassis = GatedRecord<DMI_ChassisInfo>();
    return chassis != nullptr && (chassis->ChassisType & ~kChassisLockBit) == kChassisNotebook ? 1
                                                                                               : 0;
}

} // extern "C"
