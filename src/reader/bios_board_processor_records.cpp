// Record builders of the structures the queries read: BIOS, system, base
// board, chassis and processor.
#include "structure.h"

// Turns structures of types 0 to 4 into packed records, one builder per type. Each builder passes
// BuildRecord the caller's cursor by reference and a callback that copies the type's own fields
// from fixed structure offsets; the callbacks leave Type, Length, Handle and Next to BuildRecord.
// All five ask for the string set to be collected, because their callbacks resolve texts. Texts
// and the BIOS extension bytes stay pointers into the BIOS window, so a record is of use only
// while that window is mapped.
void BuildBIOSInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_BIOSInfo>(cursor, StringSetUse::Collect, [](DMI_BIOSInfo &r, StructureBytes s) {
        r.Vendor = ReadText(s, 0x04);
        r.BIOSVersion = ReadText(s, 0x05);
        r.StartSegment = ReadWord(s, 0x06);
        r.ReleaseDate = ReadText(s, 0x08);
        r.ROMSize = ReadByte(s, 0x09);
        // Takes the eight bytes 0Ah to 11h, so extension bytes can begin at 12h (18): a Length of
        // 20 leaves two of them, a Length of 18 none and a null pointer.
        ReadFieldBytes(s, 0x0A, r.Characteristics, sizeof r.Characteristics);
        // Later revisions append extension bytes after the eight
        // characteristics bytes; Length - 18 of them.
        r.ExtensionBytes = s.length > 0x12 ? s.start + 0x12 : nullptr;
        return true;
    });
}

// Four text fields, one structure byte each at 04h to 07h, become four pointers. Whatever the
// structure holds from 08h on has no field in the record.
void BuildSystemInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_SystemInfo>(cursor, StringSetUse::Collect,
                                [](DMI_SystemInfo &r, StructureBytes s) {
                                    r.Manufacturer = ReadText(s, 0x04);
                                    r.ProductName = ReadText(s, 0x05);
                                    r.Version = ReadText(s, 0x06);
                                    r.SerialNumber = ReadText(s, 0x07);
                                    return true;
                                });
}

void BuildBaseBoardInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_BaseBoardInfo>(cursor, StringSetUse::Collect,
                                   [](DMI_BaseBoardInfo &r, StructureBytes s) {
                                       r.Manufacturer = ReadText(s, 0x04);
                                       r.Product = ReadText(s, 0x05);
                                       r.Version = ReadText(s, 0x06);
                                       r.SerialNumber = ReadText(s, 0x07);
                                       return true;
                                   });
}

void BuildChassisInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_ChassisInfo>(cursor, StringSetUse::Collect,
                                 [](DMI_ChassisInfo &r, StructureBytes s) {
                                     r.Manufacturer = ReadText(s, 0x04);
                                     // Stored unmasked: type 3 with a lock present reads 83h, so
                                     // code that compares types has to clear bit 7 first.
                                     r.ChassisType = ReadByte(s, 0x05);
                                     r.Version = ReadText(s, 0x06);
                                     r.SerialNumber = ReadText(s, 0x07);
                                     r.AssetTag = ReadText(s, 0x08);
                                     return true;
                                 });
}

void BuildProcessorInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_ProcessorInfo>(cursor, StringSetUse::Collect,
                                   [](DMI_ProcessorInfo &r, StructureBytes s) {
                                       r.SocketDesignation = ReadText(s, 0x04);
                                       r.ProcessorType = ReadByte(s, 0x05);
                                       r.ProcessorFamily = ReadByte(s, 0x06);
                                       r.ProcessorManufacturer = ReadText(s, 0x07);
                                       // The eight ID bytes are split in two, 08h to 0Bh here and
                                       // 0Ch to 0Fh in ProcessorIdHigh, so the next text is at
                                       // 10h.
                                       r.ProcessorIdLow = ReadDword(s, 0x08);
                                       r.ProcessorIdHigh = ReadDword(s, 0x0C);
                                       r.ProcessorVersion = ReadText(s, 0x10);
                                       r.Voltage = ReadByte(s, 0x11);
                                       r.ExternalClock = ReadWord(s, 0x12);
                                       r.MaxSpeed = ReadWord(s, 0x14);
                                       r.CurrentSpeed = ReadWord(s, 0x16);
                                       r.Status = ReadByte(s, 0x18);
                                       r.ProcessorUpgrade = ReadByte(s, 0x19);
                                       return true;
                                   });
}
