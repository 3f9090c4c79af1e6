"""What the Python checks read from the public header, include/tolvdmi.h:
its exports, in ordinal order, with their result and argument types, and the
field offsets of DMI_CPUInfo that its compile-time checks state. Tests that
compare a binding, a definition file or the tool with the header take both
from here, so the header stays the one place they are written.
"""
import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "include", "tolvdmi.h")


def _source(path):
    """The header without its comments."""
    with open(path, encoding="ascii") as header:
        return re.sub(r"/\*.*?\*/", " ", header.read(), flags=re.S)


def _type(text):
    """A C type in one spelling: "char *", "const DMI_CPUInfo *", "uint8_t"."""
    return " ".join(text.replace("*", " * ").split()).replace("* *", "**")


def exports(path=HEADER):
    """{name: (result type, [argument types])}, in the header's (the ordinals') order."""
    found = {}
    pattern = r"TOLVDMI_API\s+([^;()]*?)\bTOLVDMI_CALL\s+(\w+)\s*\(([^)]*)\)\s*;"
    for result, name, arguments in re.findall(pattern, _source(path)):
        types = []
        if arguments.strip() != "void":
            types = [_type(re.sub(r"\s*\w+$", "", a.strip())) for a in arguments.split(",")]
        found[name] = (_type(result), types)
    return found


def cpuinfo_offsets(path=HEADER):
    """{field: offset} of DMI_CPUInfo, from the header's offset checks (Type at 0)."""
    offsets = {"Type": 0}
    for field, offset in re.findall(r"offsetof\(DMI_CPUInfo, (\w+)\) == (0x[0-9A-Fa-f]+)", _source(path)):
        offsets[field] = int(offset, 16)
    return offsets
