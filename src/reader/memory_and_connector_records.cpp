// Record builders of the memory, the cache and what connects to the board:
// memory controllers and modules, caches, ports, slots, on-board devices.
#include "structure.h"

// Builds the records of types 5 to 10, each through BuildRecord with a callback that copies fields
// from fixed offsets and reports success or failure. Only the memory controller needs memory
// beyond its record, for its handle array, so only its callback can return false. It also has no
// texts and steps over the string set, while the other five collect theirs to resolve text fields.
// Values are stored as the structure encodes them, so decoding is left to whoever reads the
// records.
void BuildMemCtrlInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_MemCtrlInfo>(
        cursor, StringSetUse::StepOver, [](DMI_MemCtrlInfo &r, StructureBytes s) {
            r.ErrorDetectingMethod = ReadByte(s, 0x04);
            r.ErrorCorrectingCapability = ReadByte(s, 0x05);
            r.SupportedInterleave = ReadByte(s, 0x06);
            r.CurrentInterleave = ReadByte(s, 0x07);
            r.MaxModuleSize = ReadByte(s, 0x08);
            r.SupportedSpeeds = ReadWord(s, 0x09);
            r.SupportedMemoryTypes = ReadWord(s, 0x0B);
            r.ModuleVoltage = ReadByte(s, 0x0D);
            r.AssociatedSlots = ReadByte(s, 0x0E);
            // Rounds down, so an odd byte at the end is ignored: Length 22 gives (22 - 15) / 2 =
            // 3. The largest Length, 255, gives 120.
            unsigned count = MemCtrlHandleCount(s.length);
            auto *handles = static_cast<uint16_t *>(AllocateRecordMemory(count * sizeof(uint16_t)));
            // Null counts as failure even when count is 0, so a structure without handles still
            // needs a non-null result here.
            if (handles == nullptr) {
                return false;
            }
            for (unsigned i = 0; i < count; ++i) {
                // Stays inside the structure: with 120 handles the last is read at 15 + 238 = 253
                // and ends at 254, the last byte of a Length of 255.
                handles[i] = ReadWord(s, 0x0F + 2 * i);
            }
            r.SlotHandles = handles;
            return true;
        });
}

void BuildMemModuleInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_MemModuleInfo>(cursor, StringSetUse::Collect,
                                   [](DMI_MemModuleInfo &r, StructureBytes s) {
                                       r.SocketDesignation = ReadText(s, 0x04);
                                       r.BankConnections = ReadByte(s, 0x05);
                                       r.CurrentSpeed = ReadByte(s, 0x06);
                                       r.CurrentMemoryType = ReadWord(s, 0x07);
                                       r.InstalledSize = ReadByte(s, 0x09);
                                       r.EnabledSize = ReadByte(s, 0x0A);
                                       r.ErrorStatus = ReadByte(s, 0x0B);
                                       return true;
                                   });
}

void BuildCacheInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_CacheInfo>(cursor, StringSetUse::Collect,
                               [](DMI_CacheInfo &r, StructureBytes s) {
                                   // The text takes one byte at 04h, which puts all five words
                                   // that follow at odd offsets, 05h to 0Dh.
                                   r.SocketDesignation = ReadText(s, 0x04);
                                   r.CacheConfiguration = ReadWord(s, 0x05);
                                   r.MaxCacheSize = ReadWord(s, 0x07);
                                   r.InstalledSize = ReadWord(s, 0x09);
                                   r.SupportedSRAMType = ReadWord(s, 0x0B);
                                   r.CurrentSRAMType = ReadWord(s, 0x0D);
                                   return true;
                               });
}

void BuildPortInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_PortInfo>(cursor, StringSetUse::Collect, [](DMI_PortInfo &r, StructureBytes s) {
        // Text and connector type alternate, internal pair first, then external; swapping two
        // offsets would make a type byte be read as a text.
        r.InternalReference = ReadText(s, 0x04);
        r.InternalConnectorType = ReadByte(s, 0x05);
        r.ExternalReference = ReadText(s, 0x06);
        r.ExternalConnectorType = ReadByte(s, 0x07);
        r.PortType = ReadByte(s, 0x08);
        return true;
    });
}

void BuildSlotInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_SlotInfo>(cursor, StringSetUse::Collect, [](DMI_SlotInfo &r, StructureBytes s) {
        r.SlotDesignation = ReadText(s, 0x04);
        r.SlotType = ReadByte(s, 0x05);
        r.SlotDataBusWidth = ReadByte(s, 0x06);
        r.CurrentUsage = ReadByte(s, 0x07);
        r.SlotLength = ReadByte(s, 0x08);
        r.SlotID = ReadWord(s, 0x09);
        // The last field kept; bytes from 0Ch on are not read.
        r.SlotCharacteristics1 = ReadByte(s, 0x0B);
        return true;
    });
}

void BuildOnBoardDevInfo(const uint8_t *&cursor) {
    // The structure describes (Length - 4) / 2 devices; the first two are kept.
    BuildRecord<DMI_OnBoardDevInfo>(cursor, StringSetUse::Collect,
                                    [](DMI_OnBoardDevInfo &r, StructureBytes s) {
                                        // The type byte is stored whole, so bit 7, the enabled
                                        // flag, has to be masked off before the type is compared.
                                        r.Device1Type = ReadByte(s, 0x04);
                                        r.Device1Description = ReadText(s, 0x05);
                                        r.Device2Type = ReadByte(s, 0x06);
                                        r.Device2Description = ReadText(s, 0x07);
                                        return true;
                                    });
}
