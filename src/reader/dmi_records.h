// Record layouts of the DMI table reader: the module's copy of the entry point
// and the record of each structure type it keeps (ForEachRecordType, in
// reader.h, lists them).
//
// Every record is byte-packed and holds its structure's fields unchanged, in
// structure order: numbers at their width, texts as pointers into the BIOS
// window (null for no text). Each begins with the structure's Type, Length and
// Handle and ends with Next, the link to the next record of the same type.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// The legacy "_DMI_" entry point, with the table address translated into the
// window (physical address + window base - F0000h). The address is computed,
// not checked: it is dereferenced only when the table lies inside the window.
struct DMI_EntryPointInfo {
    char Anchor[5];
    uint8_t Checksum;
    uint16_t TableLength;
    const uint8_t *TableAddress;
    uint16_t NumberOfStructures;
    uint8_t BCDRevision;
};

struct DMI_BIOSInfo {
    static constexpr uint8_t kStructureType = 0;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    const char *Vendor;
    const char *BIOSVersion;
    uint16_t StartSegment;
    const char *ReleaseDate;
    uint8_t ROMSize;
    uint8_t Characteristics[8];
    const uint8_t *ExtensionBytes; // Length - 18 bytes, or null when Length <= 18
    DMI_BIOSInfo *Next;
};

struct DMI_SystemInfo {
    static constexpr uint8_t kStructureType = 1;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    const char *Manufacturer;
    const char *ProductName;
    const char *Version;
    const char *SerialNumber;
    DMI_SystemInfo *Next;
};

struct DMI_BaseBoardInfo {
    static constexpr uint8_t kStructureType = 2;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    const char *Manufacturer;
    const char *Product;
    const char *Version;
    const char *SerialNumber;
    DMI_BaseBoardInfo *Next;
};

struct DMI_ChassisInfo {
    static constexpr uint8_t kStructureType = 3;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    const char *Manufacturer;
    uint8_t ChassisType; // bit 7: chassis lock present, kept as the structure has it
    const char *Version;
    const char *SerialNumber;
    const char *AssetTag;
    DMI_ChassisInfo *Next;
};

struct DMI_ProcessorInfo {
    static constexpr uint8_t kStructureType = 4;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    const char *SocketDesignation;
    uint8_t ProcessorType;
    uint8_t ProcessorFamily;
    const char *ProcessorManufacturer;
    uint32_t ProcessorIdLow;
    uint32_t ProcessorIdHigh;
    const char *ProcessorVersion;
    uint8_t Voltage;
    uint16_t ExternalClock;
    uint16_t MaxSpeed;
    uint16_t CurrentSpeed;
    uint8_t Status;
    uint8_t ProcessorUpgrade;
    DMI_ProcessorInfo *Next;
};

struct DMI_MemCtrlInfo {
    static constexpr uint8_t kStructureType = 5;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    uint8_t ErrorDetectingMethod;
    uint8_t ErrorCorrectingCapability;
    uint8_t SupportedInterleave;
    uint8_t CurrentInterleave;
    uint8_t MaxModuleSize;
    uint16_t SupportedSpeeds;
    uint16_t SupportedMemoryTypes;
    uint8_t ModuleVoltage;
    uint8_t AssociatedSlots;
    uint16_t *SlotHandles; // MemCtrlHandleCount(Length) elements
    DMI_MemCtrlInfo *Next;
};

struct DMI_MemModuleInfo {
    static constexpr uint8_t kStructureType = 6;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    const char *SocketDesignation;
    uint8_t BankConnections;
    uint8_t CurrentSpeed;
    uint16_t CurrentMemoryType;
    uint8_t InstalledSize;
    uint8_t EnabledSize;
    uint8_t ErrorStatus;
    DMI_MemModuleInfo *Next;
};

struct DMI_CacheInfo {
    static constexpr uint8_t kStructureType = 7;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    const char *SocketDesignation;
    uint16_t CacheConfiguration;
    uint16_t MaxCacheSize;
    uint16_t InstalledSize;
    uint16_t SupportedSRAMType;
    uint16_t CurrentSRAMType;
    DMI_CacheInfo *Next;
};

struct DMI_PortInfo {
    static constexpr uint8_t kStructureType = 8;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    const char *InternalReference;
    uint8_t InternalConnectorType;
    const char *ExternalReference;
    uint8_t ExternalConnectorType;
    uint8_t PortType;
    DMI_PortInfo *Next;
};

struct DMI_SlotInfo {
    static constexpr uint8_t kStructureType = 9;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    const char *SlotDesignation;
    uint8_t SlotType;
    uint8_t SlotDataBusWidth;
    uint8_t CurrentUsage;
    uint8_t SlotLength;
    uint16_t SlotID;
    uint8_t SlotCharacteristics1;
    DMI_SlotInfo *Next;
};

struct DMI_OnBoardDevInfo {
    static constexpr uint8_t kStructureType = 10;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    uint8_t Device1Type; // bit 7: enabled
    const char *Device1Description;
    uint8_t Device2Type;
    const char *Device2Description;
    DMI_OnBoardDevInfo *Next;
};

struct DMI_OEMStrings {
    static constexpr uint8_t kStructureType = 11;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    uint8_t Count;
    const char **Strings; // Count entries; null where the structure has no such text
    DMI_OEMStrings *Next;
};

struct DMI_SysConfigOptions {
    static constexpr uint8_t kStructureType = 12;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    uint8_t Count;
    const char **Strings; // Count entries; null where the structure has no such text
    DMI_SysConfigOptions *Next;
};

struct DMI_BIOSLanguageInfo {
    static constexpr uint8_t kStructureType = 13;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    uint8_t InstallableLanguages;
    const char **Languages; // InstallableLanguages entries
    const char *CurrentLanguage;
    DMI_BIOSLanguageInfo *Next;
};

struct DMI_GroupAssocInfo {
    static constexpr uint8_t kStructureType = 14;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    DMI_GroupAssocInfo *Next;
};

struct DMI_EventLogInfo {
    static constexpr uint8_t kStructureType = 15;
    uint8_t Type;
    uint8_t Length;
    uint16_t Handle;
    DMI_EventLogInfo *Next;
};

#pragma pack(pop)

// Number of Memory Module Configuration Handles a type 5 structure of this
// Length carries: (Length - 15) / 2, never below 0. The count byte at 0Eh is
// not trusted for this.
constexpr unsigned MemCtrlHandleCount(uint8_t length) {
    return length > 15 ? (length - 15u) / 2u : 0u;
}

// Layout checks: P is the width of a pointer, so the same checks hold for the
// 32-bit Windows module and for 64-bit builds.
namespace record_layout {
constexpr std::size_t P = sizeof(void *);
static_assert(sizeof(DMI_EntryPointInfo) == 11 + P, "entry point copy is packed");
static_assert(offsetof(DMI_EntryPointInfo, TableAddress) == 8, "table address at 08h");
static_assert(offsetof(DMI_EntryPointInfo, BCDRevision) == 10 + P, "revision last");

static_assert(offsetof(DMI_BIOSInfo, Vendor) == 4, "");
static_assert(offsetof(DMI_BIOSInfo, BIOSVersion) == 4 + P, "");
static_assert(offsetof(DMI_BIOSInfo, StartSegment) == 4 + 2 * P, "");
static_assert(offsetof(DMI_BIOSInfo, ReleaseDate) == 6 + 2 * P, "");
static_assert(offsetof(DMI_BIOSInfo, ROMSize) == 6 + 3 * P, "");
static_assert(offsetof(DMI_BIOSInfo, Characteristics) == 7 + 3 * P, "");
static_assert(offsetof(DMI_BIOSInfo, ExtensionBytes) == 15 + 3 * P, "");
static_assert(offsetof(DMI_BIOSInfo, Next) == 15 + 4 * P, "");
static_assert(sizeof(DMI_BIOSInfo) == 15 + 5 * P, "");

static_assert(offsetof(DMI_SystemInfo, SerialNumber) == 4 + 3 * P, "");
static_assert(sizeof(DMI_SystemInfo) == 4 + 5 * P, "");
static_assert(offsetof(DMI_BaseBoardInfo, SerialNumber) == 4 + 3 * P, "");
static_assert(sizeof(DMI_BaseBoardInfo) == 4 + 5 * P, "");

static_assert(offsetof(DMI_ChassisInfo, ChassisType) == 4 + P, "");
static_assert(offsetof(DMI_ChassisInfo, Version) == 5 + P, "");
static_assert(offsetof(DMI_ChassisInfo, AssetTag) == 5 + 3 * P, "");
static_assert(sizeof(DMI_ChassisInfo) == 5 + 5 * P, "");

static_assert(offsetof(DMI_ProcessorInfo, ProcessorType) == 4 + P, "");
static_assert(offsetof(DMI_ProcessorInfo, ProcessorManufacturer) == 6 + P, "");
static_assert(offsetof(DMI_ProcessorInfo, ProcessorIdLow) == 6 + 2 * P, "");
static_assert(offsetof(DMI_ProcessorInfo, ProcessorVersion) == 14 + 2 * P, "");
static_assert(offsetof(DMI_ProcessorInfo, Voltage) == 14 + 3 * P, "");
static_assert(offsetof(DMI_ProcessorInfo, CurrentSpeed) == 19 + 3 * P, "");
static_assert(offsetof(DMI_ProcessorInfo, ProcessorUpgrade) == 22 + 3 * P, "");
static_assert(sizeof(DMI_ProcessorInfo) == 23 + 4 * P, "");

static_assert(offsetof(DMI_MemCtrlInfo, SupportedSpeeds) == 9, "");
static_assert(offsetof(DMI_MemCtrlInfo, AssociatedSlots) == 14, "");
static_assert(offsetof(DMI_MemCtrlInfo, SlotHandles) == 15, "");
static_assert(sizeof(DMI_MemCtrlInfo) == 15 + 2 * P, "");

static_assert(offsetof(DMI_MemModuleInfo, CurrentMemoryType) == 6 + P, "");
static_assert(sizeof(DMI_MemModuleInfo) == 11 + 2 * P, "");
static_assert(offsetof(DMI_CacheInfo, CurrentSRAMType) == 12 + P, "");
static_assert(sizeof(DMI_CacheInfo) == 14 + 2 * P, "");
static_assert(offsetof(DMI_PortInfo, ExternalReference) == 5 + P, "");
static_assert(sizeof(DMI_PortInfo) == 7 + 3 * P, "");
static_assert(offsetof(DMI_SlotInfo, SlotID) == 8 + P, "");
static_assert(sizeof(DMI_SlotInfo) == 11 + 2 * P, "");
static_assert(offsetof(DMI_OnBoardDevInfo, Device2Type) == 5 + P, "");
static_assert(sizeof(DMI_OnBoardDevInfo) == 6 + 3 * P, "");
static_assert(offsetof(DMI_OEMStrings, Strings) == 5, "");
static_assert(sizeof(DMI_OEMStrings) == 5 + 2 * P, "");
static_assert(sizeof(DMI_SysConfigOptions) == 5 + 2 * P, "");
static_assert(offsetof(DMI_BIOSLanguageInfo, CurrentLanguage) == 5 + P, "");
static_assert(sizeof(DMI_BIOSLanguageInfo) == 5 + 3 * P, "");
static_assert(sizeof(DMI_GroupAssocInfo) == 4 + P, "");
static_assert(sizeof(DMI_EventLogInfo) == 4 + P, "");
} // namespace record_layout
