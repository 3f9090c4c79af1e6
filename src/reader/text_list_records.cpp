// Record builders of the structures that are lists of texts: OEM strings,
// system configuration options, BIOS languages.
#include "structure.h"

namespace {

// An array of `count` texts: entry i is text i + 1 of the string set just
// collected, null where the structure has fewer texts than it counts.
const char **CollectTextArray(unsigned count, bool &ok) {
    auto **array = static_cast<const char **>(AllocateRecordMemory(count * sizeof(const char *)));
    ok = array != nullptr;
    for (unsigned i = 0; ok && i < count; ++i) {
        array[i] = ResolveString(i + 1);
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
