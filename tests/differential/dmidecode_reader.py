"""Runs dmidecode on a BIOS window and parses what it prints.

dmidecode reads a file as physical memory with -d, so the 64 KiB window is
padded to 1 MiB and lies at offset F0000h, where dmidecode's own scan for
"_SM3_", "_SM_" and "_DMI_" finds the entry point. Two outputs are read:
-u (each structure's formatted area and strings as raw bytes) and the decoded
listing (dmidecode's interpretation, field by field).
"""

import os
import re
import struct
import subprocess
from dataclasses import dataclass, field

WINDOW_PHYSICAL = 0xF0000
WINDOW_SIZE = 0x10000
MEMORY_SIZE = 0x100000

# On a UEFI machine dmidecode takes the entry point's address from the EFI
# system table instead of scanning F0000h; an image file then no longer
# stands in for memory.
EFI_SYSTEM_TABLES = ("/sys/firmware/efi/systab", "/proc/efi/systab")


@dataclass
class Structure:
    """One structure as dmidecode framed it."""

    handle: int
    type: int
    length: int
    data: bytes = b""  # the formatted area, Length bytes
    strings: list = field(default_factory=list)  # raw bytes of each text, NUL excluded
    truncated: bool = False


@dataclass
class Decoded:
    """One structure of the decoded listing: its lines, tabs kept."""

    handle: int
    type: int
    length: int
    lines: list = field(default_factory=list)

    def value(self, label):
        """The value of the first top-level "Label: value" line, or None."""
        prefix = "\t" + label + ": "
        for line in self.lines:
            if line.startswith(prefix):
                return line[len(prefix) :]
        return None

    def items(self, label):
        """The indented lines that follow a top-level "Label: ..." line."""
        out = []
        inside = False
        for line in self.lines:
            if line.startswith("\t\t") and inside:
                out.append(line[2:])
            else:
                inside = line.startswith("\t" + label + ":")
        return out

    def sections(self):
        """The listing cut at its title lines (type 10 has one per device)."""
        out = []
        for line in self.lines:
            if not line.startswith("\t"):
                out.append(Decoded(self.handle, self.type, self.length, []))
            elif out:
                out[-1].lines.append(line)
        return out


@dataclass
class Table:
    """What dmidecode found: its entry point summary and the structures."""

    kind: str = None  # "SMBIOS 3" ("_SM3_"), "SMBIOS" ("_SM_"), "Legacy DMI" ("_DMI_") or None
    version: tuple = None  # (major, minor)
    structure_count: int = None
    table_length: int = None
    table_address: int = None
    table_read: bool = False
    structures: list = field(default_factory=list)
    decoded: list = field(default_factory=list)
    errors: str = ""  # what dmidecode said on standard error (a broken table, a wrong count)


HANDLE_LINE = re.compile(r"^Handle 0x([0-9A-F]{4}), DMI type (\d+), (\d+) bytes$")
PRESENT_LINE = re.compile(r"^(SMBIOS|Legacy DMI) (\d+)\.(\d+)(\.\d+)? present\.$")
COUNT_LINE = re.compile(r"^(\d+) structures occupying (\d+) bytes\.$")
ADDRESS_LINE = re.compile(r"^Table at 0x([0-9A-F]+)\.$")


def efi_hides_memory():
    """True when this machine's EFI system table names an SMBIOS entry point."""
    for path in EFI_SYSTEM_TABLES:
        try:
            with open(path, encoding="latin-1") as table:
                if any(line.startswith("SMBIOS") for line in table):
                    return True
        except OSError:
            continue
    return False


def _checksum_ok(data):
    return sum(data) & 0xFF == 0


def legacy_anchor(window):
    """The offset of the first "_DMI_" on a 16-byte boundary (the entry point
    TolvDmi reads, whatever its checksum), or None."""
    for offset in range(0, WINDOW_SIZE, 16):
        if window[offset : offset + 5] == b"_DMI_":
            return offset
    return None


def legacy_checksum_ok(window, offset):
    """Whether dmidecode would take the "_DMI_" entry point at `offset`: its 15
    bytes add up to 0."""
    return _checksum_ok(window[offset : offset + 15])


def with_legacy_checksum_right(window, offset):
    """The window with the checksum of the "_DMI_" entry point at `offset`
    made right, as dmidecode needs it to read the table."""
    fixed = bytearray(window)
    fixed[offset + 5] = (fixed[offset + 5] - sum(fixed[offset : offset + 15])) & 0xFF
    return bytes(fixed)


def chosen_entry_point(window):
    """The entry point that dmidecode's scan of F0000h takes: the first valid
    "_SM3_" on a 16-byte boundary; failing that, the first valid "_SM_" or
    "_DMI_" in address order. Returns its window offset and bytes, or None."""
    for offset in range(0, 0xFFE1, 16):
        if window[offset : offset + 5] == b"_SM3_":
            size = window[offset + 6]
            if 0x18 <= size <= 0x20 and _checksum_ok(window[offset : offset + size]):
                return offset, window[offset : offset + size]
    for offset in range(0, WINDOW_SIZE, 16):
        if window[offset : offset + 4] == b"_SM_" and offset <= 0xFFE0:
            size = window[offset + 5]
            if (
                0x1E <= size <= 0x20
                and _checksum_ok(window[offset : offset + size])
                and window[offset + 0x10 : offset + 0x15] == b"_DMI_"
                and _checksum_ok(window[offset + 0x10 : offset + 0x1F])
            ):
                return offset, window[offset : offset + size]
        elif window[offset : offset + 5] == b"_DMI_" and _checksum_ok(window[offset : offset + 15]):
            return offset, window[offset : offset + 15]
    return None


def write_memory_file(window, path, entry_at_start=False):
    """Writes the window at F0000h of a 1 MiB file. With entry_at_start, the
    entry point dmidecode's scan would take is also copied to offset 0, where
    --from-dump looks for it (the table address stays physical, and dmidecode
    reads the table at that offset of the file)."""
    memory = bytearray(MEMORY_SIZE)
    memory[WINDOW_PHYSICAL:] = window
    if entry_at_start:
        chosen = chosen_entry_point(window)
        if chosen is not None:
            memory[: len(chosen[1])] = chosen[1]
    with open(path, "wb") as out:
        out.write(memory)


def run_dmidecode(source_args, dump):
    """dmidecode's output as text, each byte one code point."""
    args = ["dmidecode", "--no-sysfs", *source_args]
    if dump:
        args.append("-u")
    done = subprocess.run(args, capture_output=True, check=False, timeout=60)
    return done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


def _parse_summary(lines, table):
    for line in lines:
        m = PRESENT_LINE.match(line)
        if m:
            # Three parts ("3.0.0") only from an "_SM3_" entry point.
            table.kind = m.group(1) + (" 3" if m.group(4) else "")
            table.version = (int(m.group(2)), int(m.group(3)))
        m = COUNT_LINE.match(line)
        if m:
            table.structure_count = int(m.group(1))
            table.table_length = int(m.group(2))
        m = ADDRESS_LINE.match(line)
        if m:
            table.table_address = int(m.group(1), 16)


def _blocks(lines):
    """(header match, following lines) for every "Handle ..." block."""
    out = []
    for line in lines:
        m = HANDLE_LINE.match(line)
        if m:
            out.append((m, []))
        elif out:
            if line == "":
                out[-1][1].append(None)  # a blank line ends the block
            elif None not in out[-1][1]:
                out[-1][1].append(line)
    return [(m, [x for x in body if x is not None]) for m, body in out]


def _hex_bytes(line):
    return bytes(int(x, 16) for x in line.split())


def _parse_raw_block(m, body):
    s = Structure(int(m.group(1), 16), int(m.group(2)), int(m.group(3)))
    part = None
    current = b""
    skip_text_line = False
    for line in body:
        stripped = line.strip()
        if stripped == "<TRUNCATED>":
            s.truncated = True
        elif stripped == "Header and Data:":
            part = "data"
        elif stripped == "Strings:":
            part = "strings"
        elif part == "data":
            s.data += _hex_bytes(stripped)
        elif part == "strings":
            # Each text is shown as rows of hex ending with its NUL, then as
            # one line of filtered text, which is skipped.
            if skip_text_line:
                skip_text_line = False
                continue
            current += _hex_bytes(stripped)
            if current.endswith(b"\x00"):
                s.strings.append(current[:-1])
                current = b""
                skip_text_line = True
    return s


def read_output(source):
    """Runs dmidecode twice on a source (its arguments) and parses both outputs."""
    raw_text, raw_errors = run_dmidecode(source, dump=True)
    decoded_text, _ = run_dmidecode(source, dump=False)
    table = Table()
    raw_lines = raw_text.splitlines()
    _parse_summary(raw_lines, table)
    for m, body in _blocks(raw_lines):
        table.structures.append(_parse_raw_block(m, body))
    for m, body in _blocks(decoded_text.splitlines()):
        table.decoded.append(Decoded(int(m.group(1), 16), int(m.group(2)), int(m.group(3)), body))
    table.errors = raw_errors
    failed = "Failed to read table" in raw_errors or "Can't map" in raw_errors
    table.table_read = table.kind is not None and not failed
    return table


def read_window(window, work_dir, name, use_dump_file):
    """dmidecode's reading of a 64 KiB window, placed at F0000h of a memory
    file: scanned by dmidecode itself (-d), or, where EFI would redirect that
    scan, read with --from-dump after the entry point its scan takes."""
    memory = os.path.join(work_dir, name + ".mem")
    write_memory_file(window, memory, entry_at_start=use_dump_file)
    try:
        table = read_output(["--from-dump", memory] if use_dump_file else ["-d", memory])
    finally:
        os.unlink(memory)
    if use_dump_file and table.kind is not None:
        # --from-dump does not print the table's address; it is the one in
        # the entry point it read.
        table.table_address = table_address(chosen_entry_point(window)[1])
    return table


def table_address(entry):
    if entry.startswith(b"_SM3_"):
        return struct.unpack_from("<Q", entry, 0x10)[0]
    return struct.unpack_from("<I", entry, 0x18 if entry.startswith(b"_SM_") else 0x08)[0]


def make_dump_bin(table, version, path):
    """Writes a raw structure table as a dmidecode --dump-bin file: an SMBIOS
    3.0 entry point at offset 0 naming the table, which follows at 20h."""
    entry = bytearray(0x18)
    entry[0:5] = b"_SM3_"
    entry[6] = 0x18
    entry[7], entry[8] = version
    entry[0x0A] = 1
    struct.pack_into("<IQ", entry, 0x0C, len(table), 0x20)
    entry[5] = -sum(entry) & 0xFF
    with open(path, "wb") as out:
        out.write(bytes(entry) + bytes(0x20 - len(entry)) + table)
