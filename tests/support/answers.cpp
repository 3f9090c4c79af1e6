/*
 * Puts the answers of the exported queries into one map of strings, so that a test can compare a
 * whole module state at once. AskAll fills the map from the module as it stands, so a window must
 * be attached before it for the answers to mean anything. FailedAnswers and TypicalAnswers give
 * fixed maps to compare with, and TypicalTable gives the bytes that the latter describes. Keys and
 * text format have to agree in all of them, because a missing key alone makes two maps unequal.
 */
#include "answers.h"

#include <vector>

#include "tolvdmi.h"

namespace {

using TextGetter = int32_t (*)(char *);

// The quotes keep a null pointer (null) apart from a text that reads null ('null'). The test comes
// first because a std::string must not be built from a null pointer.
std::string Quoted(const char *text) {
    return text != nullptr ? "'" + std::string(text) + "'" : "null";
}

// Result and text of a text getter, as "1 'text'"; the buffer holds any text
// the window can.
std::string AskText(TextGetter getter) {
    // The fill is not zero, so an empty text in the answer shows that the getter wrote the NUL
    // itself.
    std::vector<char> buffer(0x10000, '#');
    int32_t result = getter(buffer.data());
    return std::to_string(result) + " " + Quoted(buffer.data());
}

std::string DescribeCPUInfo(const DMI_CPUInfo *info) {
    if (info == nullptr) {
        return "null";
    }
    return "handle " + std::to_string(info->Handle) + " " + Quoted(info->SocketDesignation) + " " +
           Quoted(info->ProcessorManufacturer) + " " + Quoted(info->ProcessorVersion) + " speed " +
           std::to_string(info->CurrentSpeed);
}

} // namespace

Answers AskAll(bool withCPUInfo) {
    Answers a;
    a["DMI_IsNOLTMB"] = std::to_string(DMI_IsNOLTMB());
    a["DMI_IsDMI20BIOS"] = std::to_string(DMI_IsDMI20BIOS());
    a["DMI_GetBIOSVender"] = AskText(DMI_GetBIOSVender);
    a["DMI_GetBIOSVersion"] = AskText(DMI_GetBIOSVersion);
    a["DMI_GetBIOSDate"] = AskText(DMI_GetBIOSDate);
    a["DMI_GetMBManufacturer"] = AskText(DMI_GetMBManufacturer);
    a["DMI_GetMBProduct"] = AskText(DMI_GetMBProduct);
    a["DMI_GetMBVersion"] = AskText(DMI_GetMBVersion);
    a["DMI_GetMBSerial"] = AskText(DMI_GetMBSerial);
    a["DMI_GetCPUVendor"] = AskText(DMI_GetCPUVendor);
    a["DMI_GetCPUVersion"] = Quoted(DMI_GetCPUVersion());
    a["DMI_GetCPUFamily"] = std::to_string(DMI_GetCPUFamily());
    a["DMI_GetCPUVoltage"] = std::to_string(DMI_GetCPUVoltage());
    // Both words start non-zero, so the failed answer "0 0 0" is reached only when the getter
    // clears them.
    uint32_t id[2] = {0xDEAD, 0xBEEF};
    int32_t idResult = DMI_GetCPUID(id);
    a["DMI_GetCPUID"] =
        std::to_string(idResult) + " " + std::to_string(id[0]) + " " + std::to_string(id[1]);
    a["DMI_GetMBClock"] = std::to_string(DMI_GetMBClock());
    a["DMI_GetMBSocket"] = AskText(DMI_GetMBSocket);
    // When left out, the key is absent rather than empty, so a map to compare with must have it
    // erased too.
    if (withCPUInfo) {
        a["DMI_GetCPUInfo"] = DescribeCPUInfo(DMI_GetCPUInfo());
    }
    a["DMI_IsNoteBook"] = std::to_string(DMI_IsNoteBook());
    return a;
}

Answers FailedAnswers(int dmi20) {
    Answers a;
    for (const char *text : {"DMI_GetBIOSVender", "DMI_GetBIOSVersion", "DMI_GetBIOSDate",
                             "DMI_GetMBManufacturer", "DMI_GetMBProduct", "DMI_GetMBVersion",
                             "DMI_GetMBSerial", "DMI_GetCPUVendor", "DMI_GetMBSocket"}) {
        a[text] = "0 ''";
    }
    for (const char *zero : {"DMI_IsNOLTMB", "DMI_GetCPUFamily", "DMI_GetCPUVoltage",
                             "DMI_GetMBClock", "DMI_IsNoteBook"}) {
        a[zero] = "0";
    }
    a["DMI_IsDMI20BIOS"] = std::to_string(dmi20);
    // This query returns a pointer instead of filling a buffer, so its failure is null and not the
    // '' of the texts above.
    a["DMI_GetCPUVersion"] = "null";
    a["DMI_GetCPUID"] = "0 0 0";
    a["DMI_GetCPUInfo"] = "null";
    return a;
}

Bytes TypicalTable() {
    // The bytes after the four-byte header, 22 in all, so Length becomes 26. The two double words
    // come back in decimal as 1618 and 25426943, and 0x8C comes back undecoded as 140. The three
    // speed words differ, so the clock answer 450 shows that the third one was read.
    Bytes cpuFields = Concat({{1, 3, 0x0B, 2},
                              Dword(0x0652),
                              Dword(0x0183FBFF),
                              {3, 0x8C},
                              Word(66),
                              Word(500),
                              Word(450),
                              {0x41, 4}});
    // Small numbers such as {1, 2, 3, 4} pick texts of the same structure, counted from 1. The
    // chassis byte 0x8A is the lock bit 0x80 plus type 10, so a reader that compares the whole
    // byte would see 138 and miss the notebook.
    return Concat({
        Structure(0, 1, Concat({{1, 2}, Word(0xE800), {3, 7}, Bytes(8, 0)}),
                  {"Tolv BIOS", "3.1", "12/24/1999"}),
        Structure(2, 2, {1, 2, 3, 4}, {"NOLT Boards", "TB-1", "Rev A", "MB123"}),
        Structure(3, 3, {1, 0x8A, 0, 0, 0}, {"Tolv"}),
        Structure(4, 4, cpuFields, {"Socket 7", "Tolv", "K6-2 450"}),
    });
}

// Has to change together with TypicalTable; even the handle 4 in the processor line comes from
// there.
Answers TypicalAnswers() {
    return {
        {"DMI_IsNOLTMB", "1"},
        {"DMI_IsDMI20BIOS", "1"},
        {"DMI_GetBIOSVender", "1 'Tolv BIOS'"},
        {"DMI_GetBIOSVersion", "1 '3.1'"},
        {"DMI_GetBIOSDate", "1 '12/24/1999'"},
        {"DMI_GetMBManufacturer", "1 'NOLT Boards'"},
        {"DMI_GetMBProduct", "1 'TB-1'"},
        {"DMI_GetMBVersion", "1 'Rev A'"},
        {"DMI_GetMBSerial", "1 'MB123'"},
        {"DMI_GetCPUVendor", "1 'Tolv'"},
        {"DMI_GetCPUVersion", "'K6-2 450'"},
        {"DMI_GetCPUFamily", "11"},
        {"DMI_GetCPUVoltage", "140"},
        {"DMI_GetCPUID", "1 1618 25426943"},
        {"DMI_GetMBClock", "450"},
        {"DMI_GetMBSocket", "1 'Socket 7'"},
        {"DMI_GetCPUInfo", "handle 4 'Socket 7' 'Tolv' 'K6-2 450' speed 450"},
        {"DMI_IsNoteBook", "1"},
    };
}
