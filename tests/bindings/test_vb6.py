"""The VB6 module's Declares against include/tolvdmi.h.

There is no VB6 compiler here, so this reads bindings/vb6/TolvDmi.bas as
text: one Declare per export of the header, each with its name, Lib
"TOLVDMI.dll", no Alias, and the VB6 form of the header's argument and
result types; and the module's blocks balanced, its lines CRLF-terminated
(VB6 reads a module with bare LF line ends as one line).

    python3 -m unittest tests/bindings/test_vb6.py
"""
import os
import re
import sys
import unittest

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HEADER = os.path.join(SOURCE_DIR, "include", "tolvdmi.h")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "support"))
from public_header import cpuinfo_offsets, exports  # noqa: E402
MODULE = os.path.join(SOURCE_DIR, "bindings", "vb6", "TolvDmi.bas")

# The header's C types and what a VB6 Declare says for them. VB6 has no
# unsigned 16-bit type: a uint16_t result is an Integer, whose 16 bits the
# helpers read as unsigned. Pointers the DLL returns are addresses, Long.
RESULTS = {
    "int32_t": "Long",
    "uint8_t": "Byte",
    "uint16_t": "Integer",
    "const char *": "Long",
    "const DMI_CPUInfo *": "Long",
}
ARGUMENTS = {
    "char *": ("ByVal", "String"),
    "uint32_t *": ("ByRef", "Long"),
}


def module_lines():
    with open(MODULE, "rb") as module:
        data = module.read()
    return data, data.decode("ascii").split("\r\n")


DECLARE = re.compile(
    r'^(?:Public |Private )?Declare (Function|Sub) (\w+) Lib "([^"]+)"( Alias "[^"]*")?'
    r' \((.*)\)(?: As (\w+))?\s*$')


def module_declares():
    declares = {}
    for line in module_lines()[1]:
        match = DECLARE.match(line)
        if match:
            kind, name, library, alias, arguments, result = match.groups()
            declares.setdefault(name, []).append((kind, library, alias, arguments, result))
    return declares


def parse_argument(text):
    """'ByVal Buffer As String' -> ('ByVal', 'String'); ByRef when unsaid."""
    match = re.match(r"^(?:(ByVal|ByRef) )?\w+ As (\w+)$", text.strip())
    if not match:
        return (None, text.strip())
    return (match.group(1) or "ByRef", match.group(2))


class Declares(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exports = exports(HEADER)
        cls.declares = module_declares()

    def test_the_header_has_the_eighteen_exports(self):
        self.assertEqual(len(self.exports), 18)

    def test_every_export_is_declared_once_from_TOLVDMI_dll(self):
        for name in self.exports:
            with self.subTest(name):
                self.assertEqual(len(self.declares.get(name, [])), 1)
                kind, library, alias, _, _ = self.declares[name][0]
                self.assertEqual(library, "TOLVDMI.dll")
                self.assertIsNone(alias)
                self.assertEqual(kind, "Function")
        others = [name for name, [(_, library, *_)] in self.declares.items()
                  if library == "TOLVDMI.dll" and name not in self.exports]
        self.assertEqual(others, [])

    def test_arguments_and_results_match_the_header(self):
        for name, (result, arguments) in self.exports.items():
            with self.subTest(name):
                _, _, _, declared_arguments, declared_result = self.declares[name][0]
                self.assertEqual(declared_result, RESULTS[result])
                declared = [parse_argument(a) for a in declared_arguments.split(",")
                            if a.strip()]
                self.assertEqual(declared, [ARGUMENTS[a] for a in arguments])


class Module(unittest.TestCase):
    def test_lines_end_in_CRLF_and_the_module_is_named(self):
        data, lines = module_lines()
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""))
        self.assertEqual(lines[0], 'Attribute VB_Name = "TolvDmi"')
        self.assertIn("Option Explicit", lines)

    def test_blocks_are_balanced(self):
        _, lines = module_lines()
        stack = []
        opening = re.compile(r"^(?:Public |Private )?(Function|Sub|Type) \w+")
        for number, line in enumerate(lines, 1):
            code = line.split("'")[0].strip()
            if code.startswith(("Public Declare", "Private Declare", "Declare")):
                continue
            match = opening.match(code)
            if match:
                self.assertEqual(stack, [], f"line {number}: {match.group(1)} inside a block")
                stack.append(match.group(1))
            elif code in ("End Function", "End Sub", "End Type"):
                self.assertEqual(stack, [code.split()[1]], f"line {number}: {code}")
                stack.pop()
        self.assertEqual(stack, [])

    def test_helpers_call_only_declared_functions(self):
        _, lines = module_lines()
        declared = set(module_declares())
        for number, line in enumerate(lines, 1):
            code = line.split("'")[0]
            if "Declare " in code:
                continue
            for name in re.findall(r"\b(DMI_\w+|RtlMoveMemory|lstrlenA)\b", code):
                self.assertIn(name, declared, f"line {number}")

    def test_the_processor_record_is_read_whole_and_decoded_as_the_header_lays_it_out(self):
        _, lines = module_lines()
        text = "\n".join(lines)
        self.assertIn("Private Const CPUInfoSize As Long = 113", lines)
        self.assertIn("RtlMoveMemory Bytes(0), Address, CPUInfoSize", text)
        with open(HEADER, encoding="ascii") as header:
            header_text = header.read()
        offsets = cpuinfo_offsets(HEADER)
        struct = header_text[header_text.index("typedef struct DMI_CPUInfo"):]
        struct = struct[:struct.index("} DMI_CPUInfo;")]
        readers = {"uint8_t": "Bytes", "uint16_t": "WordAt", "uint32_t": "LongWordAt",
                   "char": "FieldTextAt"}
        wanted = {field: (readers[kind], offsets[field])
                  for kind, field in re.findall(r"^\s*(\w+) (\w+)(?:\[30\])?;", struct, re.M)}
        decoded = {}
        for field, reader, offset in re.findall(
                r"Info\.(\w+) = (\w+)\((?:Bytes, )?&H([0-9A-F]+)\)", text):
            decoded["Type" if field == "DMIType" else field] = (reader, int(offset, 16))
        self.assertEqual(decoded, wanted)


if __name__ == "__main__":
    unittest.main()
