"""Checks that each sample window of the test kit is the case its line in the
kit's README names, so that a sample swapped for another fails:

    check_kit_windows.py TOOL WINDOWS

TOOL is the packaged tolvdmi, WINDOWS the kit's windows/ folder; the cases
are those windows.py lists. Each case's property is read from what the tool
says of its window (records and answers, --json) and from the window's
bytes. A case without a property here is a fault too: a new sample needs
the check of what it is for.
"""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOWS_SCRIPT = os.path.join(HERE, "..", "..", "scripts", "package", "testkit", "windows.py")

TEXT_GETTERS = ["DMI_GetBIOSVender", "DMI_GetBIOSVersion", "DMI_GetBIOSDate",
                "DMI_GetMBManufacturer", "DMI_GetMBProduct", "DMI_GetMBVersion",
                "DMI_GetMBSerial", "DMI_GetCPUVendor", "DMI_GetMBSocket"]
CPU_INFO_TEXT = 29  # the characters DMI_CPUInfo keeps of a processor text
LOCK_BIT = 0x80
NOTEBOOK, LAPTOP = 0x0A, 0x09
PORTABLE_CHASSIS = {0x08, LAPTOP, NOTEBOOK, 0x0B, 0x0E}  # Portable ... Sub Notebook
CENTRAL, MATH = 3, 4


class Window:
    """What the tool says of one window: its records, its answers, and the
    window's bytes."""

    def __init__(self, tool, path):
        self.records = self._json(tool, path, "records")
        self.answers = self._json(tool, path, "query")
        with open(path, "rb") as f:
            self.bytes = f.read()

    @staticmethod
    def _json(tool, path, command):
        return json.loads(subprocess.run([tool, "--image", path, command, "--json"], check=True,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout)

    def list(self, name):
        return self.records.get(name) or []

    @property
    def gate(self):
        return self.answers["DMI_IsNOLTMB"] == 1

    @property
    def chassis_types(self):
        return [c["ChassisType"] for c in self.list("DMI_ChassisInfo")]

    @property
    def board_maker(self):
        boards = self.list("DMI_BaseBoardInfo")
        return boards[0]["Manufacturer"] or "" if boards else None

    def texts(self, name):
        return [v for r in self.list(name) for k, v in r.items()
                if isinstance(v, str) and k != "Anchor"]

    def every_list_empty(self):
        return not any(v for k, v in self.records.items() if k.startswith("DMI_"))

    @property
    def stop(self):
        return self.records["walk"]["stopped"]

    def stopped_for(self, reason):
        return self.stop is not None and self.stop["reason"] == reason


def every_getter_answers(w):
    return (w.gate and all(w.answers[name] for name in TEXT_GETTERS)
            and w.answers["DMI_GetCPUInfo"] is not None and w.answers["DMI_GetCPUVersion"])


def odd_texts(w):
    board = (w.list("DMI_BaseBoardInfo") or [{}])[0]
    return (w.gate and None in (board.get("Product"), board.get("SerialNumber"))
            and any(ord(c) > 0x7F for c in "".join(w.texts("DMI_BaseBoardInfo")))
            and any(len(t) > CPU_INFO_TEXT for t in w.texts("DMI_ProcessorInfo")))


def edge_numbers(w):
    a = w.answers
    return (w.gate and a["DMI_GetCPUFamily"] == 0xC6 and a["DMI_GetCPUVoltage"] == 0x8C
            and a["DMI_GetMBClock"] == 40000 and a["DMI_GetCPUID"] is not None
            and all(word >= 0x80000000 for word in a["DMI_GetCPUID"]))


def whole_walk(w):
    return w.stop is None and w.records["entry_point"]["checksum_valid"]


def sm3_anchor_only(w):
    paragraphs = (w.bytes[at:at + 5] for at in range(0, len(w.bytes), 16))
    return w.records["entry_point"] is None and b"_SM3_" in paragraphs


# case: (what its README line says, the check of it)
PROPERTIES = {
    "nolt-desktop": ("a NOLT board on which every getter answers, in no portable chassis",
                     lambda w: every_getter_answers(w) and w.chassis_types
                     and not {t & ~LOCK_BIT for t in w.chassis_types} & PORTABLE_CHASSIS),
    "nolt-notebook": ("chassis type 0Ah, and NOLT inside other letters of the board maker",
                      lambda w: w.gate and w.chassis_types[:1] == [NOTEBOOK]
                      and w.answers["DMI_IsNoteBook"] == 1
                      and re.search(r"[A-Za-z]NOLT|NOLT[A-Za-z]", w.board_maker or "")),
    "nolt-notebook-lock-bit": ("chassis type 8Ah: a notebook with bit 7, the lock bit, set",
                               lambda w: w.gate and w.chassis_types[:1] == [LOCK_BIT | NOTEBOOK]
                               and w.answers["DMI_IsNoteBook"] == 1),
    "nolt-laptop": ("a Laptop chassis (09h) first and a Notebook one after it, DMI_IsNoteBook 0",
                    lambda w: w.gate and w.chassis_types[:1] == [LAPTOP]
                    and NOTEBOOK in w.chassis_types[1:] and w.answers["DMI_IsNoteBook"] == 0),
    "other-maker": ("another maker's board (no NOLT in any case) with BIOS, system, chassis and a "
                    "central processor, the gate closed",
                    lambda w: not w.gate and w.board_maker is not None
                    and "nolt" not in w.board_maker.lower()
                    and all(w.list(name) for name in ("DMI_BIOSInfo", "DMI_SystemInfo",
                                                      "DMI_ChassisInfo"))
                    and any(p["ProcessorType"] == CENTRAL for p in w.list("DMI_ProcessorInfo"))),
    "nolt-lowercase": ("a board maker with Nolt, not NOLT, so the gate is closed",
                       lambda w: not w.gate and "nolt" in (w.board_maker or "").lower()
                       and "NOLT" not in w.board_maker),
    "no-base-board": ("no base board structure, so the gate is closed",
                      lambda w: not w.gate and not w.list("DMI_BaseBoardInfo")
                      and w.list("DMI_BIOSInfo")),
    "no-central-processor": ("a NOLT board whose processors are Math Processors only",
                             lambda w: w.gate and w.list("DMI_ProcessorInfo")
                             and all(p["ProcessorType"] == MATH
                                     for p in w.list("DMI_ProcessorInfo"))
                             and w.answers["DMI_GetCPUInfo"] is None),
    "odd-texts": ("a NOLT board with a missing text and a byte above 7Fh, processor texts longer "
                  "than DMI_CPUInfo keeps", odd_texts),
    "edge-numbers": ("processor family C6h, voltage 8Ch, 40000 MHz, Processor ID words with their "
                     "top bits set", edge_numbers),
    "table-outside-window": ("an entry point whose table lies above 1 MiB, and no records",
                             lambda w: w.records["entry_point"] is not None
                             and w.records["entry_point"]["TableAddress"] >= 0x100000
                             and w.every_list_empty() and not w.gate),
    "no-entry-point": ("no \"_DMI_\" entry point, an \"_SM3_\" one on a paragraph",
                       sm3_anchor_only),
    "broken-before-board": ("a NOLT board after a structure whose Length is below 4, the gate closed",
                            lambda w: w.stopped_for("length-below-4") and not w.gate
                            and not w.list("DMI_BaseBoardInfo")
                            and b"NOLT" in w.bytes[w.records["entry_point"]["TableAddress"] - 0xF0000
                                                   + w.stop["offset"]:]),
    "broken-last-strings": ("the last structure, the processor, has a string set without its end",
                            lambda w: w.stopped_for("strings-unterminated") and w.stop["type"] == 4
                            and w.gate and not w.list("DMI_ProcessorInfo")),
    "broken-cut-length": ("the table's stated length ends inside the chassis structure",
                          lambda w: w.stopped_for("past-table-end") and w.stop["type"] == 3
                          and w.gate and w.list("DMI_ProcessorInfo") and not w.list("DMI_ChassisInfo")),
    "broken-checksum": ("a NOLT notebook whose \"_DMI_\" checksum is wrong, read all the same",
                        lambda w: w.records["entry_point"]["checksum_valid"] is False
                        and w.stop is None and w.gate and w.answers["DMI_IsNoteBook"] == 1),
    "broken-count": ("an entry point announcing 9 structures where the table holds 6",
                     lambda w: whole_walk(w) and w.records["walk"]["announced"] == 9
                     and w.records["walk"]["read"] == 6 and w.gate),
}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tool, windows = sys.argv[1:]
    cases = subprocess.run([sys.executable, WINDOWS_SCRIPT, "list"], check=True,
                           stdout=subprocess.PIPE, universal_newlines=True).stdout.split()
    faults = []
    for case in cases:
        if case not in PROPERTIES:
            faults.append(f"{case}.bin: no check of what the sample is for: add one to {__file__}")
            continue
        what, holds = PROPERTIES[case]
        if not holds(Window(tool, os.path.join(windows, case + ".bin"))):
            faults.append(f"{case}.bin is not what its line says: {what}")
    if faults:
        print("\n".join(faults))
        return 1
    print(f"{windows}: each of the {len(cases)} windows is the case its line names")
    return 0


if __name__ == "__main__":
    sys.exit(main())
