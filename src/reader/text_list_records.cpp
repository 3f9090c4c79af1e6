// Record builders of the structures that are lists of texts: OEM strings,
// system configuration options, BIOS languages.
#include <cstring>

#include "structure.h"

namespace {

// An array of `count` texts: entry i is text i + 1 of the string set just
// collected, null where the structure has fewer texts than it counts. The
// texts there are the slots from 1 on, copied as a block, and the rest are
// nulls, cleared as a block: a count of 255 over an empty set costs one
// clear, not 255 lookups.
const char **CollectTextArray(unsigned count, bool &ok) {
    auto **array = static_cast<const char **>(AllocateRecordMemory(count * sizeof(const char *)));
    ok = array != nullptr;
    if (ok) {
        unsigned held = count < DMI_StringCount ? count : DMI_StringCount;
        std::memcpy(array, DMI_StringSlots + 1, held * sizeof(const char *));
        std::memset(array + held, 0, (count - held) * sizeof(const char *));
    }
    return array;
}

template <typename R> void BuildStringList(const uint8_t *&cursor) {
    BuildRecord<R>(cursor, StringSetUse::Collect, [](R &r, StructureBytes s) {
        bool ok = false;
        r.Count = ReadByte(s, 0x04);
        r.Strings = CollectTextArray(r.Count, ok);
        return ok;
    });
}

} // namespace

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
            r.CurrentLanguage = ReadText(s, 0x15);
            return ok;
        });
}
