// The fields of every record, by the record's own field names, in structure
// order; Next, the link between records, is left out. Whatever shows or checks
// a record's fields goes through these.
//
// DMI_CPUInfo, the public header's copy of the central processor's record,
// is visited the same way, by the same list as the processor's record.
//
// A visitor V has:
//   v.Field(name, value)          an unsigned number of the field's width
//   v.Text(name, text)            a NUL-terminated text, or null for no text
//   v.Bytes(name, bytes, count)   a run of bytes, or null
//   v.Words(name, words, count)   a run of 16-bit words, or null
//   v.Texts(name, texts, count)   an array of texts (each may be null), or null
// and, to visit DMI_CPUInfo:
//   v.Chars(name, chars, size)    a text in a fixed field of `size` bytes: up to
//                                 its first NUL, and no further than the field
#pragma once

#include <cstddef>
#include <cstdint>

#include "dmi_records.h"
#include "tolvdmi.h"

template <typename R, typename V> constexpr void VisitHeader(const R &r, V &v) {
    v.Field("Type", r.Type);
    v.Field("Length", r.Length);
    v.Field("Handle", r.Handle);
}

// A text field, which VisitProcessorFields passes with a last argument 0: a
// fixed field of DMI_CPUInfo (v.Chars) or a record's pointer (v.Text). For an
// array the first overload wins, its int taking the 0 as it is; a pointer
// fits only the second. Neither binds a reference to a pointer field of a
// packed record, which may lie at any address.
template <typename V, std::size_t N>
constexpr void VisitText(V &v, const char *name, const char (&chars)[N], int) {
    v.Chars(name, chars, N);
}
template <typename V> constexpr void VisitText(V &v, const char *name, const char *text, long) {
    v.Text(name, text);
}

// The overload is picked at compile time from the record's static type, which is why ForEachRecord
// hands out each record as its own type. The visitor is taken by reference, so what it gathers
// carries over from field to field and record to record; a temporary cannot be passed.
template <typename V> void VisitFields(const DMI_BIOSInfo &r, V &v) {
    VisitHeader(r, v);
    v.Text("Vendor", r.Vendor);
    v.Text("BIOSVersion", r.BIOSVersion);
    v.Field("StartSegment", r.StartSegment);
    v.Text("ReleaseDate", r.ReleaseDate);
    v.Field("ROMSize", r.ROMSize);
    // Characteristics is an array inside the record, so sizeof gives its byte count. Were it
    // turned into a pointer, this would give the pointer's size instead.
    v.Bytes("Characteristics", r.Characteristics, sizeof r.Characteristics);
    // The count is whatever Length leaves after the first 18 bytes: Length 20 gives 2, Length 18
    // gives 0. The test has to come first because the subtraction is unsigned: a Length of 10
    // would otherwise wrap to a count of over four billion.
    v.Bytes("ExtensionBytes", r.ExtensionBytes, r.Length > 18 ? r.Length - 18u : 0u);
}

template <typename V> void VisitFields(const DMI_SystemInfo &r, V &v) {
    VisitHeader(r, v);
    v.Text("Manufacturer", r.Manufacturer);
    v.Text("ProductName", r.ProductName);
    v.Text("Version", r.Version);
    v.Text("SerialNumber", r.SerialNumber);
}

template <typename V> void VisitFields(const DMI_BaseBoardInfo &r, V &v) {
    VisitHeader(r, v);
    v.Text("Manufacturer", r.Manufacturer);
    v.Text("Product", r.Product);
    v.Text("Version", r.Version);
    v.Text("SerialNumber", r.SerialNumber);
}

template <typename V> void VisitFields(const DMI_ChassisInfo &r, V &v) {
    VisitHeader(r, v);
    v.Text("Manufacturer", r.Manufacturer);
    v.Field("ChassisType", r.ChassisType);
    v.Text("Version", r.Version);
    v.Text("SerialNumber", r.SerialNumber);
    v.Text("AssetTag", r.AssetTag);
}

// The processor's fields, as its record holds them and as DMI_CPUInfo does,
// which DMI_GetCPUInfo fills from the record in this order: its layout.
template <typename R, typename V> constexpr void VisitProcessorFields(const R &r, V &v) {
    VisitHeader(r, v);
    VisitText(v, "SocketDesignation", r.SocketDesignation, 0);
    v.Field("ProcessorType", r.ProcessorType);
    v.Field("ProcessorFamily", r.ProcessorFamily);
    VisitText(v, "ProcessorManufacturer", r.ProcessorManufacturer, 0);
    v.Field("ProcessorIdLow", r.ProcessorIdLow);
    v.Field("ProcessorIdHigh", r.ProcessorIdHigh);
    VisitText(v, "ProcessorVersion", r.ProcessorVersion, 0);
    v.Field("Voltage", r.Voltage);
    v.Field("ExternalClock", r.ExternalClock);
    v.Field("MaxSpeed", r.MaxSpeed);
    v.Field("CurrentSpeed", r.CurrentSpeed);
    v.Field("Status", r.Status);
    v.Field("ProcessorUpgrade", r.ProcessorUpgrade);
}

template <typename V> constexpr void VisitFields(const DMI_ProcessorInfo &r, V &v) {
    VisitProcessorFields(r, v);
}

template <typename V> constexpr void VisitFields(const DMI_CPUInfo &r, V &v) {
    VisitProcessorFields(r, v);
}

template <typename V> void VisitFields(const DMI_MemCtrlInfo &r, V &v) {
    VisitHeader(r, v);
    v.Field("ErrorDetectingMethod", r.ErrorDetectingMethod);
    v.Field("ErrorCorrectingCapability", r.ErrorCorrectingCapability);
    v.Field("SupportedInterleave", r.SupportedInterleave);
    v.Field("CurrentInterleave", r.CurrentInterleave);
    v.Field("MaxModuleSize", r.MaxModuleSize);
    v.Field("SupportedSpeeds", r.SupportedSpeeds);
    v.Field("SupportedMemoryTypes", r.SupportedMemoryTypes);
    v.Field("ModuleVoltage", r.ModuleVoltage);
    v.Field("AssociatedSlots", r.AssociatedSlots);
    // The number of handles is worked out from Length, not from AssociatedSlots, which is passed
    // on above as a plain number. A visitor should go by the count it is given here.
    v.Words("SlotHandles", r.SlotHandles, MemCtrlHandleCount(r.Length));
}

template <typename V> void VisitFields(const DMI_MemModuleInfo &r, V &v) {
    VisitHeader(r, v);
    v.Text("SocketDesignation", r.SocketDesignation);
    v.Field("BankConnections", r.BankConnections);
    v.Field("CurrentSpeed", r.CurrentSpeed);
    v.Field("CurrentMemoryType", r.CurrentMemoryType);
    v.Field("InstalledSize", r.InstalledSize);
    v.Field("EnabledSize", r.EnabledSize);
    v.Field("ErrorStatus", r.ErrorStatus);
}

template <typename V> void VisitFields(const DMI_CacheInfo &r, V &v) {
    VisitHeader(r, v);
    v.Text("SocketDesignation", r.SocketDesignation);
    v.Field("CacheConfiguration", r.CacheConfiguration);
    v.Field("MaxCacheSize", r.MaxCacheSize);
    v.Field("InstalledSize", r.InstalledSize);
    v.Field("SupportedSRAMType", r.SupportedSRAMType);
    v.Field("CurrentSRAMType", r.CurrentSRAMType);
}

template <typename V> void VisitFields(const DMI_PortInfo &r, V &v) {
    VisitHeader(r, v);
    v.Text("InternalReference", r.InternalReference);
    v.Field("InternalConnectorType", r.InternalConnectorType);
    v.Text("ExternalReference", r.ExternalReference);
    v.Field("ExternalConnectorType", r.ExternalConnectorType);
    v.Field("PortType", r.PortType);
}

template <typename V> void VisitFields(const DMI_SlotInfo &r, V &v) {
    VisitHeader(r, v);
    v.Text("SlotDesignation", r.SlotDesignation);
    v.Field("SlotType", r.SlotType);
    v.Field("SlotDataBusWidth", r.SlotDataBusWidth);
    v.Field("CurrentUsage", r.CurrentUsage);
    v.Field("SlotLength", r.SlotLength);
    v.Field("SlotID", r.SlotID);
    v.Field("SlotCharacteristics1", r.SlotCharacteristics1);
}

// Both device pairs are visited whatever Length is.
template <typename V> void VisitFields(const DMI_OnBoardDevInfo &r, V &v) {
    VisitHeader(r, v);
    v.Field("Device1Type", r.Device1Type);
    v.Text("Device1Description", r.Device1Description);
    v.Field("Device2Type", r.Device2Type);
    v.Text("Device2Description", r.Device2Description);
}

// Types 11 and 12: a count and that many texts.
template <typename R, typename V> void VisitStringList(const R &r, V &v) {
    VisitHeader(r, v);
    v.Field("Count", r.Count);
    // Count bounds the array, so it must stay the number of entries Strings was built with. A null
    // entry still takes its place, which keeps the later texts at their own index.
    v.Texts("Strings", r.Strings, r.Count);
}

// VisitStringList already visits the header; a VisitHeader call here would report those three
// fields twice.
template <typename V> void VisitFields(const DMI_OEMStrings &r, V &v) {
    VisitStringList(r, v);
}

template <typename V> void VisitFields(const DMI_SysConfigOptions &r, V &v) {
    VisitStringList(r, v);
}

template <typename V> void VisitFields(const DMI_BIOSLanguageInfo &r, V &v) {
    VisitHeader(r, v);
    v.Field("InstallableLanguages", r.InstallableLanguages);
    // InstallableLanguages serves both as a field and as the length of this array, so the two must
    // stay in step.
    v.Texts("Languages", r.Languages, r.InstallableLanguages);
    v.Text("CurrentLanguage", r.CurrentLanguage);
}

// The visitor gets the three header fields and nothing more, so its Text, Bytes, Words and Texts
// are not called for this type.
template <typename V> void VisitFields(const DMI_GroupAssocInfo &r, V &v) {
    VisitHeader(r, v);
}

// As for DMI_GroupAssocInfo, the header is all that is passed on; a Length above 4 shows that the
// structure's formatted area held further bytes.
template <typename V> void VisitFields(const DMI_EventLogInfo &r, V &v) {
    VisitHeader(r, v);
}
