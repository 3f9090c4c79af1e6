"""Compares what callers of the library answered with what the tool answers.

    compare_answers.py TOOL_JSON CALLER_OUTPUT... [--expect NAME=VALUE ...]

TOOL_JSON is the output of `tolvdmi query --json`; each CALLER_OUTPUT is the
output of all_exports.c. The tool's answers are put in the caller's form
(texts as their bytes in hex) and every caller must give exactly those
lines. --expect pins answers the table is known to give (a text as its
ISO 8859-1 characters), so that a library that fails every call cannot pass
by matching a tool that fails too.
"""
import argparse
import json
import sys


def text(value):
    return "null" if value is None else "x" + value.encode("latin-1").hex().upper()


def number(value):
    return str(value)


def tool_lines(answers):
    lines = []
    for name, value in answers.items():
        if name == "DMI_GetCPUID":
            lines.append(f"{name} {value[0]} {value[1]}")
        elif name == "DMI_GetCPUInfo":
            if value is None:
                lines.append(f"{name} null")
                continue
            for field, field_value in value.items():
                shown = text(field_value) if isinstance(field_value, str) else number(field_value)
                lines.append(f"{name}.{field} {shown}")
        elif isinstance(value, str) or value is None:
            lines.append(f"{name} {text(value)}")
        else:
            lines.append(f"{name} {number(value)}")
    return lines


def readable(line):
    """The line with a hex text shown as its characters too."""
    name, _, value = line.partition(" ")
    if value.startswith("x"):
        try:
            return f"{line}   ({bytes.fromhex(value[1:]).decode('latin-1')!r})"
        except ValueError:
            pass
    return line


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool_json")
    parser.add_argument("callers", nargs="+")
    parser.add_argument("--expect", action="append", default=[])
    args = parser.parse_args()

    with open(args.tool_json, encoding="utf-8") as f:
        wanted = tool_lines(json.load(f))
    faults = []
    for pin in args.expect:
        name, _, value = pin.partition("=")
        shown = value if value.lstrip("-").isdigit() else text(value)
        if f"{name} {shown}" not in wanted:
            faults.append(f"{args.tool_json}: the tool does not answer {name} = {value!r}")
    for caller in args.callers:
        with open(caller, encoding="ascii") as f:
            got = f.read().splitlines()
        if got != wanted:
            faults.append(f"{caller} answers otherwise than the tool:")
            for i in range(max(len(got), len(wanted))):
                g = got[i] if i < len(got) else "(nothing)"
                w = wanted[i] if i < len(wanted) else "(nothing)"
                if g != w:
                    faults.append(f"  got    {readable(g)}\n  wanted {readable(w)}")
    if faults:
        print("\n".join(faults))
        return 1
    print(f"{', '.join(args.callers)}: {len(wanted)} lines of answers as the tool's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
