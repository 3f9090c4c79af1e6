#!/usr/bin/env python3
"""Checks what a binding's test program wrote against the same build's tool.

    check_answers.py OUTPUT.json TOOL.json [--dmi-id DMI_ID_DIR] [--stack]

OUTPUT.json is the program's (pascal_test.exe, dotnet_test.exe): the record's
size and field offsets, the getters' answers before and after DMI_IsNOLTMB,
the getters' own results, the binding's helpers, and (--stack) how far each
call moved the stack pointer. TOOL.json is what "tolvdmi query --json"
answered for the same table; DMI_ID_DIR, when the table was Wine's
firmware-table provider's, the files it was made from.
Prints every mismatch and exits 1 when there was one.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from public_header import cpuinfo_offsets, exports  # noqa: E402

EXPORTS = list(exports())
BIOS_BOARD_TEXTS = EXPORTS[2:9]
CPU_TEXTS = ["DMI_GetCPUVendor", "DMI_GetMBSocket"]
# The /sys/class/dmi/id file each BIOS and board text comes from.
DMI_ID_FILES = {
    "DMI_GetBIOSVender": "bios_vendor", "DMI_GetBIOSVersion": "bios_version",
    "DMI_GetBIOSDate": "bios_date", "DMI_GetMBManufacturer": "board_vendor",
    "DMI_GetMBProduct": "board_name", "DMI_GetMBVersion": "board_version",
    "DMI_GetMBSerial": "board_serial",
}

failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: got {got!r}, expected {wanted!r}")


def check_layout(output):
    expect("size of DMI_CPUInfo", output["size"], 113)
    offsets = cpuinfo_offsets()
    expect("fields of DMI_CPUInfo", sorted(output["offsets"]), sorted(offsets))
    for field, offset in offsets.items():
        expect(f"offset of DMI_CPUInfo.{field}", output["offsets"].get(field), offset)


def check_stack(output):
    expect("exports called with the stack pointer read around them", sorted(output["stack"]),
           sorted(EXPORTS))
    for name, moved in output["stack"].items():
        expect(f"{name}: stack pointer moved by the call", moved, 0)


def check_closed_gate(output, tool):
    closed = output["closed"]
    for name in BIOS_BOARD_TEXTS + CPU_TEXTS:
        expect(f"gate closed: {name}", closed[name], "")
    for name in ["DMI_GetCPUFamily", "DMI_GetCPUVoltage", "DMI_GetMBClock", "DMI_IsNoteBook"]:
        expect(f"gate closed: {name}", closed[name], 0)
    expect("gate closed: DMI_GetCPUVersion", closed["DMI_GetCPUVersion"], None)
    expect("gate closed: DMI_GetCPUID", closed["DMI_GetCPUID"], [0, 0])
    expect("gate closed: DMI_GetCPUInfo", closed["DMI_GetCPUInfo"], None)
    expect("gate closed: DMI_IsDMI20BIOS", closed["DMI_IsDMI20BIOS"], tool["DMI_IsDMI20BIOS"])
    for name, result in output["closed_results"].items():
        expect(f"gate closed: result of {name}", result, 0)


def check_answers(output, tool):
    answers = output["answers"]
    expect("exports answered", sorted(answers), sorted(EXPORTS))
    for name in EXPORTS:
        expect(name, answers.get(name), tool.get(name))
    # The getters' own results: 1 when they wrote a text, 0 when they failed.
    gate = tool["DMI_IsNOLTMB"] == 1
    central = tool["DMI_GetCPUInfo"] is not None
    for name, result in output["results"].items():
        wanted = gate and (central or name not in CPU_TEXTS + ["DMI_GetCPUID"])
        expect(f"result of {name}", result, int(wanted))


def check_helpers(output):
    """The helpers, keyed by the export each wraps; "failed_text" is what a
    text helper gives when its getter fails ("" or null)."""
    helpers, answers, results = output["helpers"], output["answers"], output["results"]
    failed = output["failed_text"]
    for name in BIOS_BOARD_TEXTS + CPU_TEXTS:
        wanted = answers[name] if results[name] == 1 else failed
        expect(f"helper of {name}", helpers[name], wanted)
    ok = results["DMI_GetBIOSVender"] == 1
    expect("text helper with the result", helpers["GetText"],
           [ok, answers["DMI_GetBIOSVender"] if ok else failed])
    version = answers["DMI_GetCPUVersion"]
    expect("helper of DMI_GetCPUVersion", helpers["DMI_GetCPUVersion"],
           failed if version is None else version)
    central = answers["DMI_GetCPUInfo"] is not None
    expect("helper of DMI_GetCPUID", helpers["DMI_GetCPUID"], [central] + answers["DMI_GetCPUID"])
    expect("helper of DMI_GetCPUInfo", helpers["DMI_GetCPUInfo"], answers["DMI_GetCPUInfo"])


def check_dmi_id(output, folder):
    answers = output["answers"]
    for name, file in DMI_ID_FILES.items():
        path = os.path.join(folder, file)
        if os.path.exists(path):
            with open(path, encoding="latin-1") as text:
                expect(f"{name} against {file}", answers[name], text.read().strip())
    with open(os.path.join(folder, "board_vendor"), encoding="latin-1") as text:
        expect("DMI_IsNOLTMB against board_vendor", answers["DMI_IsNOLTMB"],
               int("NOLT" in text.read()))
    with open(os.path.join(folder, "chassis_type"), encoding="latin-1") as text:
        expect("DMI_IsNoteBook against chassis_type", answers["DMI_IsNoteBook"],
               int(int(text.read()) & 0x7F == 10))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("tool")
    parser.add_argument("--dmi-id")
    parser.add_argument("--stack", action="store_true")
    arguments = parser.parse_args()
    with open(arguments.output, encoding="utf-8") as file:
        output = json.load(file)
    with open(arguments.tool, encoding="utf-8") as file:
        tool = json.load(file)
    check_layout(output)
    if arguments.stack:
        check_stack(output)
    check_closed_gate(output, tool)
    check_answers(output, tool)
    check_helpers(output)
    if arguments.dmi_id:
        check_dmi_id(output, arguments.dmi_id)
    for failure in failures:
        print(f"{arguments.output}: {failure}")
    if failures:
        sys.exit(1)
    print(f"{arguments.output}: every answer as the tool's")


if __name__ == "__main__":
    main()
