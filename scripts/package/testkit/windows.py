#!/usr/bin/env python3
"""The sample windows of the test kit: one 64 KiB image of F0000h-FFFFFh per
case an application meets, each named for its case.

    windows.py list                  the cases' names, one a line
    windows.py table                 the cases as the kit's README.txt lists them
    windows.py make TOOL OUTDIR      writes OUTDIR/NAME.bin for every case

    windows.py expect NAME           what the release TOLVDMI.dll must answer for
                                     NAME, as compare_answers.py --expect takes it

Most are SeaBIOS samples of samples/ under the name of their case. The board
of another maker is built by hand from the structure helpers of
scripts/samples/machines.py: a dmidecode dump of its table, made into a
window by TOOL (`tolvdmi --dump ... save-window ...`, the window builder).
The edge numbers are the bindings' test window (tests/bindings/). The broken
BIOSes are images laid out by the same writer as the edge numbers, with their
fault in place: the window builder would keep only their whole structures.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "scripts", "samples"))
sys.path.insert(0, os.path.join(ROOT, "tests", "differential"))
sys.path.insert(0, os.path.join(ROOT, "tests", "bindings"))
import machines  # noqa: E402
from dmidecode_reader import make_dump_bin  # noqa: E402
from make_edge_window import image  # noqa: E402

# (name, where it comes from, what it shows), in the order of the README's table.
CASES = [
    ("nolt-desktop", "samples/i440fx-nolt-every-option.bin",
     "a NOLT desktop board: every getter answers"),
    ("nolt-notebook", "samples/q35-nolt-notebook.bin",
     "a NOLT notebook (chassis type 0Ah); the board maker holds NOLT inside other letters"),
    ("nolt-notebook-lock-bit", "samples/i440fx-notebook-lock.bin",
     "a NOLT notebook whose chassis type has the lock bit (8Ah): still a notebook"),
    ("nolt-laptop", "samples/q35-laptop-then-notebook.bin",
     "a NOLT board in a Laptop chassis (09h), then a Notebook one: only the first counts, "
     "DMI_IsNoteBook is 0"),
    ("other-maker", "hand-built",
     "another maker's board: DMI_IsNOLTMB is 0 and every getter fails"),
    ("nolt-lowercase", "samples/q35-lowercase-nolt-uefi.bin",
     "a board maker \"Nolt Boards\": the check is case-sensitive, so every getter fails"),
    ("no-base-board", "samples/i440fx-default.bin",
     "no base board structure (QEMU's own table): every getter fails"),
    ("no-central-processor", "samples/q35-no-central-processor.bin",
     "a NOLT board whose only processor is a Math Processor: the processor getters fail"),
    ("odd-texts", "samples/q35-odd-texts.bin",
     "a NOLT board with a missing text, bytes above 7Fh and a string number past the last; "
     "processor texts longer than DMI_CPUInfo keeps"),
    ("edge-numbers", "tests/bindings/make_edge_window.py",
     "a NOLT board and processor whose numbers have their top bits set (family C6h, "
     "voltage 8Ch, 40000 MHz, Processor ID words): unsigned, not signed"),
    ("table-outside-window", "samples/i440fx-large-table-raw.bin",
     "an entry point whose table lies above 1 MiB, outside the window: no records, every "
     "getter fails"),
    ("no-entry-point", "samples/i440fx-smbios3-only.bin",
     "no legacy \"_DMI_\" entry point (an SMBIOS 3.0 one only): TOLVDMI.dll says \"Can't "
     "find DMI Entry Point\" at load and every getter fails"),
    ("broken-before-board", "broken",
     "a NOLT board after a structure whose Length is below 4: the walk stops before the board, "
     "so DMI_IsNOLTMB is 0 and every getter fails, as on such a BIOS"),
    ("broken-last-strings", "broken",
     "a NOLT board whose last structure, the processor, has a string set without its end: the "
     "walk stops there, so the board getters answer and the processor getters fail"),
    ("broken-cut-length", "broken",
     "a NOLT notebook whose entry point's table length ends inside the chassis structure: the "
     "processor before it answers, DMI_IsNoteBook is 0"),
    ("broken-checksum", "broken",
     "a NOLT notebook whose \"_DMI_\" entry point has a wrong checksum: TOLVDMI.dll reads the "
     "table all the same, and every getter answers"),
    ("broken-count", "broken",
     "a NOLT notebook whose entry point announces 9 structures, where the table holds 6: every "
     "getter answers"),
]


def other_maker_table():
    """A desktop board of another maker, with BIOS, system, chassis and a
    central processor, so that only the maker closes the getters."""
    s = machines.structure
    return b"".join([
        s(0, 0x0000, machines.b8(1, 2) + machines.w16(0xE800) + machines.b8(3, 0x0F)
          + bytes(8), ["Acme Firmware", "A12", "05/06/2007"]),
        s(1, 0x0100, machines.b8(1, 2, 3, 4), ["Acme Computers", "Acme Desk 7", "1.0", "AD7-0001"]),
        s(2, 0x0200, machines.b8(1, 2, 3, 4), ["Acme Mainboards Inc.", "AMB-7", "1.1",
                                               "MB-7-0007"]),
        machines.chassis(0x0300, 0x03, ["Acme Computers", "Tower", "CH-7", "AT-7"]),
        machines.processor(0x0400, 3, 0xB3, (0x000306A9, 0xBFEBFBFF), 0x8C, 100, 3800, 3400,
                           0x41, 0x2C, ["CPU0", "Acme Silicon", "Acme Tolv-less 3400"]),
        s(127, 0xFFFF, b""),
    ])


# The parts of the broken BIOSes: a NOLT desktop's, and a notebook chassis.
def nolt_parts():
    s = machines.structure
    return {
        "bios": s(0, 0x0000, machines.b8(1, 2) + machines.w16(0xE800) + machines.b8(3, 0x0F)
                  + bytes(8), ["NOLT BIOS Works", "4.2", "03/14/2003"]),
        "system": s(1, 0x0100, machines.b8(1, 2, 3, 4), ["NOLT", "Tolv 4200", "1.0", "SYS-4200"]),
        "board": s(2, 0x0200, machines.b8(1, 2, 3, 4), ["NOLT Computer Corp.", "TV-4200 Main",
                                                        "Rev 2", "MB-4200-0001"]),
        "desktop": machines.chassis(0x0300, 0x03, ["NOLT Cases", "Desk", "CH-4200", "AT-4200"]),
        "notebook": machines.chassis(0x0300, 0x0A, ["NOLT Cases", "Book", "CH-4201", "AT-4201"]),
        "processor": machines.processor(0x0400, 3, 0xB3, (0x000306A9, 0xBFEBFBFF), 0x8C, 100,
                                        3800, 3400, 0x41, 0x2C,
                                        ["CPU0", "GenuineNOLT", "NOLT Tolv 3400"]),
        "end": s(127, 0x7F00, b""),
    }


def broken_image(name):
    """The 64 KiB image of one broken BIOS."""
    p = nolt_parts()
    notebook = [p["bios"], p["system"], p["board"], p["notebook"], p["processor"], p["end"]]
    if name == "broken-before-board":
        short = machines.structure(8, 0x0800, machines.b8(1, 0x0F, 2, 0x08, 0x09), ["J1", "COM1"],
                                   length=2)
        return image([p["bios"], p["system"], short, p["board"], p["desktop"], p["processor"],
                      p["end"]])
    if name == "broken-last-strings":
        unended = p["processor"][:-1]  # the string set's final NUL left off
        return image([p["bios"], p["system"], p["board"], p["desktop"], unended])
    if name == "broken-cut-length":
        structures = [p["bios"], p["system"], p["board"], p["processor"], p["notebook"], p["end"]]
        chassis_at = sum(len(x) for x in structures[:4])
        return image(structures, length=chassis_at + 6)
    if name == "broken-checksum":
        return image(notebook, checksum_right=False)
    if name == "broken-count":
        return image(notebook, count=9)
    raise ValueError(name)


# What TOLVDMI.dll answers for each broken BIOS, beside what the tool says.
BROKEN_ANSWERS = {
    "broken-before-board": {"DMI_IsNOLTMB": "0", "DMI_IsDMI20BIOS": "1",
                            "DMI_GetBIOSVersion": ""},
    "broken-last-strings": {"DMI_IsNOLTMB": "1", "DMI_GetMBProduct": "TV-4200 Main",
                            "DMI_GetMBClock": "0", "DMI_GetCPUVendor": ""},
    "broken-cut-length": {"DMI_IsNOLTMB": "1", "DMI_GetMBClock": "3400", "DMI_IsNoteBook": "0"},
    "broken-checksum": {"DMI_IsNOLTMB": "1", "DMI_GetBIOSVersion": "4.2", "DMI_IsNoteBook": "1"},
    "broken-count": {"DMI_IsNOLTMB": "1", "DMI_GetMBClock": "3400", "DMI_IsNoteBook": "1"},
}


def make(tool, out):
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for name, source, _ in CASES:
            target = os.path.join(out, name + ".bin")
            if source == "hand-built":
                dump = os.path.join(scratch, name + ".dump")
                make_dump_bin(other_maker_table(), (2, 7), dump)
                subprocess.run([tool, "--dump", dump, "save-window", target], check=True,
                               stdout=subprocess.DEVNULL)
            elif source.endswith(".py"):
                subprocess.run([sys.executable, os.path.join(ROOT, source), target], check=True)
            elif source == "broken":
                with open(target, "wb") as window:
                    window.write(broken_image(name))
            else:
                shutil.copyfile(os.path.join(ROOT, source), target)


def main():
    if sys.argv[1:2] == ["list"]:
        for name, _, _ in CASES:
            print(name)
    elif sys.argv[1:2] == ["table"]:
        for name, _, what in CASES:
            print(textwrap.fill(what, 76, initial_indent=f"  {name}.bin".ljust(28) + " ",
                                subsequent_indent=" " * 29, break_on_hyphens=False))
    elif len(sys.argv) == 3 and sys.argv[1] == "expect":
        for answer, value in BROKEN_ANSWERS.get(sys.argv[2], {}).items():
            print(f"--expect={answer}={value}")
    elif len(sys.argv) == 4 and sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
