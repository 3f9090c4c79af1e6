// Record builders of the structures that are held but not queried: memory,
// cache, ports, slots, devices, string lists, languages, groups, event log.
#include "structure.h"

namespace {

// An array of `count` texts: entry i is text i + 1 of the string set just
// collected, null where the structure has fewer texts than it counts.
const char **CollectTextArray(unsigned count, bool &ok) {
    // Both callers take count from a single structure byte, so the request never exceeds 255
    // pointers, 1020 bytes in a 32-bit build.
    auto **array = static_cast<const char **>(AllocateRecordMemory(count * sizeof(const char *)));
    // Success depends on the allocation alone: a missing text gives a null entry and is no
    // failure.
    ok = array != nullptr;
    for (unsigned i = 0; ok && i < count; ++i) {
        // Texts are numbered from 1, so entry 0 gets text 1. A count of 3 over a set of two texts
        // gives text 1, text 2 and null.
        array[i] = ResolveString(i + 1);
    }
    return array;
}

// Serves the types whose own fields are just a count at 04h and the texts it counts; R must have
// Count and Strings. The set has to be collected, not stepped over, because CollectTextArray
// resolves its entries from it.
template <typename R> void BuildStringList(const uint8_t *&cursor) {
    BuildRecord<R>(cursor, StringSetUse::Collect, [](R &r, StructureBytes s) {
        bool ok = false;
        r.Count = ReadByte(s, 0x04);
        r.Strings = CollectTextArray(r.Count, ok);
        // False only when the array could not be allocated; Strings is null then, whatever Count
        // says.
        return ok;
    });
}

// The callback reads nothing and always reports success, so the record gets no more than
// BuildRecord itself puts there. The caller chooses how the string set is passed, as the structure
// may have texts even though R keeps none.
template <typename R> void BuildHeaderOnly(const uint8_t *&cursor, StringSetUse use) {
    BuildRecord<R>(cursor, use, [](R &, StructureBytes) { return true; });
}

} // namespace

// No field here is a text, so the string set is stepped over instead of collected. The callback
// fails only when the handle array cannot be allocated.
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
            // The bound comes from Length: 23 gives (23 - 15) / 2 = 4 handles, at 0Fh, 11h, 13h
            // and 15h. AssociatedSlots keeps the byte at 0Eh as it is and may disagree, so whoever
            // walks SlotHandles must use MemCtrlHandleCount(Length) too.
            unsigned count = MemCtrlHandleCount(s.length);
            auto *handles = static_cast<uint16_t *>(AllocateRecordMemory(count * sizeof(uint16_t)));
            if (handles == nullptr) {
                return false;
            }
            for (unsigned i = 0; i < count; ++i) {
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
                                       // Both size bytes are kept in the structure's own encoding;
                                       // they are not converted to a number of megabytes.
                                       r.InstalledSize = ReadByte(s, 0x09);
                                       r.EnabledSize = ReadByte(s, 0x0A);
                                       r.ErrorStatus = ReadByte(s, 0x0B);
                                       return true;
                                   });
}

void BuildCacheInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_CacheInfo>(cursor, StringSetUse::Collect,
                               [](DMI_CacheInfo &r, StructureBytes s) {
                                   r.SocketDesignation = ReadText(s, 0x04);
                                   r.CacheConfiguration = ReadWord(s, 0x05);
                                   r.MaxCacheSize = ReadWord(s, 0x07);
                                   r.InstalledSize = ReadWord(s, 0x09);
                                   r.SupportedSRAMType = ReadWord(s, 0x0B);
                                   // Last word kept, at 0Dh and 0Eh; anything the structure has
                                   // from 0Fh on is not in the record.
                                   r.CurrentSRAMType = ReadWord(s, 0x0D);
                                   return true;
                               });
}

void BuildPortInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_PortInfo>(cursor, StringSetUse::Collect, [](DMI_PortInfo &r, StructureBytes s) {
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
        r.SlotCharacteristics1 = ReadByte(s, 0x0B);
        return true;
    });
}

void BuildOnBoardDevInfo(const uint8_t *&cursor) {
    // The structure describes (Length - 4) / 2 devices; the first two are kept.
    BuildRecord<DMI_OnBoardDevInfo>(cursor, StringSetUse::Collect,
                                    [](DMI_OnBoardDevInfo &r, StructureBytes s) {
                                        // Each device is a type byte and a text byte, so device n,
                                        // counted from 0, starts at 04h + 2n. A Length of 10
                                        // describes three, and the third, at 08h, is dropped.
                                        r.Device1Type = ReadByte(s, 0x04);
                                        r.Device1Description = ReadText(s, 0x05);
                                        r.Device2Type = ReadByte(s, 0x06);
                                        r.Device2Description = ReadText(s, 0x07);
                                        return true;
                                    });
}

void BuildOEMStrings(const uint8_t *&cursor) {
    BuildStringList<DMI_OEMStrings>(cursor);
}

void BuildSysConfigOptions(const uint8_t *&cursor) {
    BuildStringList<DMI_SysConfigOptions>(cursor);
}

void BuildBIOSLanguageInfo(const uint8_t *&cursor) {
    BuildRecord<DMI_BIOSLanguageInfo>(
        cursor, StringSetUse::Collect, [](DMI_BIOSLanguageInfo &r, StructureBytes s) {
            bool ok = false;
            r.InstallableLanguages = ReadByte(s, 0x04);
            r.Languages = CollectTextArray(r.InstallableLanguages, ok);
            // Bytes 05h to 14h have no field in the record. This text is read even when the array
            // failed; ok still makes the callback report the failure.
            r.CurrentLanguage = ReadText(s, 0x15);
            return ok;
        });
}

// The group's name is collected only to find the next structure.
void BuildGroupAssocInfo(const uint8_t *&cursor) {
    BuildHeaderOnly<DMI_GroupAssocInfo>(cursor, StringSetUse::Collect);
}

// Nothing after the header is kept and no text is needed, so the string set is only stepped over.
void BuildEventLogInfo(const uint8_t *&cursor) {
    BuildHeaderOnly<DMI_EventLogInfo>(cursor, StringSetUse::StepOver);
}
