/*
 * Builds byte images of one small machine's structure table and spells out the answers expected
 * for them. Both public tables come from MachineTable and differ only in the board maker's text,
 * so a difference in the answers can be traced to that string alone. The answers are literals, not
 * computed from the structures: whoever changes a structure must change the matching line too,
 * keeping AskAll's order and format.
 */
#include "fixture_tables.h"

namespace {

Bytes BiosStructure() {
    Bytes characteristics = {0x80, 0x98, 0x8B, 0x3F, 0x01, 0x00, 0x00, 0x00};
    // The 1, 2 and 3 are string numbers, counted from 1 in the list that follows, so 3 picks
    // "05/17/2024".
    return Structure(0, 0x0000, Concat({{1, 2}, Word(0xE000), {3, 0x0F}, characteristics}),
                     {"NOLT BIOS Works", "V3.10", "05/17/2024"});
}

Bytes BoardStructure(const std::string &maker) {
    return Structure(2, 0x0200, {1, 2, 3, 4, 5}, {maker, "TB-100", "Rev 1.0", "SN-0042", "AT-1"});
}

Bytes ChassisStructure() {
    return Structure(3, 0x0300, {1, 0x0A, 2, 3, 4, 3, 3, 3, 3}, {"NOLT", "C1", "CS-9", "AT-7"});
}

// Formatted area of a processor structure from 04h up to the cache handles.
Bytes Processor(uint16_t handle, uint8_t processorType, uint8_t family, uint32_t idLow,
                uint32_t idHigh, uint8_t voltage, uint16_t current,
                const std::vector<std::string> &texts) {
    // The parts make 28 bytes, which with the 4-byte header give the length 32 that DMI_GetCPUInfo
    // is expected to report.
    return Structure(4, handle,
                     Concat({{1, processorType, family, 2},
                             Dword(idLow),
                             Dword(idHigh),
                             {3, voltage},
                             Word(133),
                             Word(1400),
                             Word(current),
                             {0x41, 0x04},
                             Word(0xFFFF),
                             Word(0xFFFF),
                             Word(0xFFFF)}),
                     texts);
}

Bytes MachineTable(const std::string &boardMaker) {
    // The math processor comes first with its own strings, id and speed, so a reader that stops at
    // the first type 4 structure shows itself, for example by a clock of 500 instead of 1266.
    return Concat({
        BiosStructure(),
        BoardStructure(boardMaker),
        ChassisStructure(),
        Processor(0x0400, 4, 0x05, 0x11111111, 0x22222222, 0x85, 500, {"FPU", "Other", "x87"}),
        Processor(0x0401, 3, 0x11, 0x000006B1, 0x0383F9FF, 0x8B, 1266,
                  {"CPU 1", "GenuineIntel", "Pentium III"}),
        Structure(127, 0xFEFF, {}),
    });
}

} // namespace

Bytes MakerBoardTable() {
    return MachineTable("NOLT Corporation");
}

Bytes OtherBoardTable() {
    return MachineTable("Other Corporation");
}

std::vector<std::string> MakerBoardAnswers() {
    // Ids are printed high half first and without leading zeros, so 0x0383F9FF appears as
    // 383F9FFh.
    return {
        "DMI_IsNOLTMB: 1",
        "DMI_IsDMI20BIOS: 1",
        "DMI_GetBIOSVender: 1 'NOLT BIOS Works'",
        "DMI_GetBIOSVersion: 1 'V3.10'",
        "DMI_GetBIOSDate: 1 '05/17/2024'",
        "DMI_GetMBManufacturer: 1 'NOLT Corporation'",
        "DMI_GetMBProduct: 1 'TB-100'",
        "DMI_GetMBVersion: 1 'Rev 1.0'",
        "DMI_GetMBSerial: 1 'SN-0042'",
        "DMI_GetCPUVendor: 1 'GenuineIntel'",
        "DMI_GetCPUVersion: 'Pentium III'",
        "DMI_GetCPUFamily: 11h",
        "DMI_GetCPUVoltage: 8Bh",
        "DMI_GetCPUID: 1 383F9FFh:6B1h",
        "DMI_GetMBClock: 1266",
        "DMI_GetMBSocket: 1 'CPU 1'",
        "DMI_GetCPUInfo: type 4, length 32, handle 401h, socket 'CPU 1', processor type 3, "
        "family 11h, maker 'GenuineIntel', id 383F9FFh:6B1h, version 'Pentium III', "
        "voltage 8Bh, clocks 133/1400/1266, status 41h, upgrade 4",
        "DMI_IsNoteBook: 1",
    };
}

std::vector<std::string> ClosedAnswers(int dmi20) {
    // '' means the getter did store an empty string, because AskText prefills the buffer with '#'.
    // The id pair must likewise be overwritten with zeros, since AskAll starts it at 0xAAAAAAAA.
    return {
        "DMI_IsNOLTMB: 0",         "DMI_IsDMI20BIOS: " + std::to_string(dmi20),
        "DMI_GetBIOSVender: 0 ''", "DMI_GetBIOSVersion: 0 ''",
        "DMI_GetBIOSDate: 0 ''",   "DMI_GetMBManufacturer: 0 ''",
        "DMI_GetMBProduct: 0 ''",  "DMI_GetMBVersion: 0 ''",
        "DMI_GetMBSerial: 0 ''",   "DMI_GetCPUVendor: 0 ''",
        "DMI_GetCPUVersion: null", "DMI_GetCPUFamily: 0h",
        "DMI_GetCPUVoltage: 0h",   "DMI_GetCPUID: 0 0h:0h",
        "DMI_GetMBClock: 0",       "DMI_GetMBSocket: 0 ''",
        "DMI_GetCPUInfo: null",    "DMI_IsNoteBook: 0",
    };
}
