#!/usr/bin/env python3
"""Checks what pascal_test.exe wrote against the same build's tool.

    check_pascal.py OUTPUT.json TOOL.json [DMI_ID_DIR]

OUTPUT.json is pascal_test.exe's, TOOL.json what "tolvdmi.exe query --json"
answered for the same table; DMI_ID_DIR, when the table was Wine's
firmware-table provider's, the files it was made from. Prints every
mismatch and exits 1 when there was one.
"""
import json
import os
import sys

EXPORTS = [
    "DMI_IsNOLTMB", "DMI_IsDMI20BIOS", "DMI_GetBIOSVender", "DMI_GetBIOSVersion",
    "DMI_GetBIOSDate", "DMI_GetMBManufacturer", "DMI_GetMBProduct", "DMI_GetMBVersion",
    "DMI_GetMBSerial", "DMI_GetCPUVendor", "DMI_GetCPUVersion", "DMI_GetCPUFamily",
    "DMI_GetCPUVoltage", "DMI_GetCPUID", "DMI_GetMBClock", "DMI_GetMBSocket", "DMI_GetCPUInfo",
    "DMI_IsNoteBook",
]
BIOS_BOARD_TEXTS = EXPORTS[2:9]
CPU_TEXTS = ["DMI_GetCPUVendor", "DMI_GetMBSocket"]
HELPERS = {
    "TolvBIOSVendor": "DMI_GetBIOSVender", "TolvBIOSVersion": "DMI_GetBIOSVersion",
    "TolvBIOSDate": "DMI_GetBIOSDate", "TolvMBManufacturer": "DMI_GetMBManufacturer",
    "TolvMBProduct": "DMI_GetMBProduct", "TolvMBVersion": "DMI_GetMBVersion",
    "TolvMBSerial": "DMI_GetMBSerial", "TolvCPUVendor": "DMI_GetCPUVendor",
    "TolvMBSocket": "DMI_GetMBSocket",
}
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
    helpers, answers = output["helpers"], output["answers"]
    for helper, export in HELPERS.items():
        expect(helper, helpers[helper], answers[export])
    expect("TolvGetText", helpers["TolvGetText"],
           [output["results"]["DMI_GetBIOSVender"] == 1, answers["DMI_GetBIOSVender"]])
    expect("TolvCPUVersion", helpers["TolvCPUVersion"], answers["DMI_GetCPUVersion"] or "")
    central = answers["DMI_GetCPUInfo"] is not None
    expect("TolvCPUID", helpers["TolvCPUID"], [central] + answers["DMI_GetCPUID"])
    expect("TolvCPUInfo", helpers["TolvCPUInfo"], answers["DMI_GetCPUInfo"])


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
    with open(sys.argv[1], encoding="utf-8") as file:
        output = json.load(file)
    with open(sys.argv[2], encoding="utf-8") as file:
        tool = json.load(file)
    expect("SizeOf(DMI_CPUInfo)", output["size"], 113)
    check_stack(output)
    check_closed_gate(output, tool)
    check_answers(output, tool)
    check_helpers(output)
    if len(sys.argv) > 3:
        check_dmi_id(output, sys.argv[3])
    for failure in failures:
        print(f"{sys.argv[1]}: {failure}")
    if failures:
        sys.exit(1)
    print(f"{sys.argv[1]}: every answer as the tool's")


if __name__ == "__main__":
    main()
