#!/usr/bin/env python3
"""Seeds for the window fuzzer, in its input format (see window_fuzzer.cpp):
a 10-byte header (flags, entry-point paragraph, table address, table length,
revision) and a body that fills the window from offset 0.

  make_seeds.py convert OUTDIR FILE...  turn window images, dmidecode dumps,
                                        Windows RSMB buffers and raw tables
                                        into seeds (the last three twice:
                                        planted, and for the window builder;
                                        images and dumps also as the test
                                        kit's TolvHwIo.dll reads a file)
  make_seeds.py handbuilt OUTDIR        write the hand-built seeds
"""
import struct
import sys
from pathlib import Path

WINDOW = 0x10000
PHYSICAL = 0xF0000
PLANT, FULL_ADDRESS, ZERO_PAD, BUILD = 1, 2, 4, 8
RAW_TABLE, DUMP, RSMB, KIT_FILE = 0, 1, 2, 3
LAST_PARAGRAPH = 0xFFF


def seed(body, address=PHYSICAL, length=0, paragraph=LAST_PARAGRAPH, revision=0x21,
         flags=PLANT | ZERO_PAD):
    header = struct.pack("<BHIHB", flags, paragraph, address & 0xFFFFFFFF, min(length, 0xFFFF),
                         revision)
    return header + bytes(body[:WINDOW])


def from_window_image(image):
    for offset in range(0, WINDOW - 15 + 1, 16):
        if image[offset:offset + 5] == b"_DMI_":
            length, address = struct.unpack_from("<HI", image, offset + 6)
            end = offset + 15
            if PHYSICAL <= address < PHYSICAL + WINDOW:
                end = max(end, min(WINDOW, address - PHYSICAL + length))
            return seed(image[:end], address, length, offset // 16, image[offset + 14],
                        PLANT | FULL_ADDRESS | ZERO_PAD)
    return seed(image.rstrip(b"\0"), flags=ZERO_PAD)


def from_dump(data):
    """dmidecode --dump-bin: the entry point at 0, the table at the offset it names."""
    if data.startswith(b"_SM3_"):
        size, address = struct.unpack_from("<IQ", data, 0x0C)
        return seed(data, PHYSICAL + address, size, revision=0x30)
    legacy = 0x10 if data.startswith(b"_SM_") else 0
    length, address = struct.unpack_from("<HI", data, legacy + 6)
    return seed(data, PHYSICAL + address, length, revision=data[legacy + 14])


def is_rsmb(data):
    return len(data) >= 8 and data[1] in (2, 3) and struct.unpack_from("<I", data, 4)[0] == len(
        data) - 8


def for_builder(kind, data, major=3, minor=0):
    """The body as the window builder takes it; for a raw table, its version."""
    return bytes([BUILD | kind << 4, major, minor]) + bytes(7) + data[:WINDOW]


def convert(data):
    """Seeds for one file, by name suffix."""
    if len(data) == WINDOW:
        return {"": from_window_image(data), ".kit": for_builder(KIT_FILE, data)}
    if data.startswith((b"_SM_", b"_SM3_", b"_DMI_")):
        return {"": from_dump(data), ".built": for_builder(DUMP, data),
                ".kit": for_builder(KIT_FILE, data)}
    if is_rsmb(data):
        return {"": seed(data, PHYSICAL + 8, len(data) - 8), ".built": for_builder(RSMB, data)}
    return {"": seed(data, PHYSICAL, len(data)), ".built": for_builder(RAW_TABLE, data)}


# Hand-built tables.

def structure(kind, handle, formatted, texts=(), length=None):
    if length is None:
        length = 4 + len(formatted)
    out = bytes([kind, length]) + struct.pack("<H", handle) + bytes(formatted)
    for text in texts:
        out += text.encode("latin-1") + b"\0"
    return out + (b"\0" if texts else b"\0\0")


def word(value):
    return struct.pack("<H", value)


def full_table():
    return b"".join([
        structure(0, 0, [1, 2] + list(word(0xE800)) + [3, 7] + [0x80, 0x99, 0, 0, 0, 0, 0, 0, 3],
                  ["Tolv BIOS", "3.1", "12/24/1999"]),
        structure(1, 1, [1, 2, 3, 4] + [0xEE] * 16 + [6], ["Tolv", "Box", "1", "S1"]),
        structure(2, 2, [1, 2, 3, 4], ["NOLT Boards", "TB-1", "Rev A", "MB123"]),
        structure(3, 3, [1, 0x8A, 2, 3, 4, 3, 3, 3, 2], ["Tolv", "V", "CS1", "Tag"]),
        structure(4, 4, [1, 4, 0x0B, 2] + [0] * 8 + [3, 0x8C] + list(word(66)) +
                  list(word(500)) + list(word(450)) + [0x41, 4], ["U2", "Tolv FPU", "387"]),
        structure(4, 5, [1, 3, 0x0B, 2] + [0x52, 0x06, 0, 0, 0xFF, 0xFB, 0x83, 0x01] + [3, 0x8C] +
                  list(word(66)) + list(word(500)) + list(word(450)) + [0x41, 4],
                  ["Socket 7", "Tolv", "K6-2 450"]),
        structure(5, 6, [3, 4, 2, 2, 8] + list(word(4)) + list(word(0x0180)) + [1, 2] +
                  list(word(7)) + list(word(8))),
        structure(6, 7, [1, 1, 60] + list(word(2)) + [8, 8, 0], ["BANK0"]),
        structure(7, 8, [1] + list(word(0x180)) + list(word(0x200)) + list(word(0x200)) +
                  list(word(4)) + list(word(4)), ["L2"]),
        structure(8, 9, [1, 0x0F, 2, 0x0E, 0x0D], ["J1", "COM1"]),
        structure(9, 10, [1, 6, 5, 4, 3] + list(word(1)) + [0x0C], ["PCI1"]),
        structure(10, 11, [0x83, 1, 0x05, 2], ["Video", "Sound"]),
        structure(11, 12, [2], ["oem one", "oem two"]),
        structure(12, 13, [1], ["JP1: close for CMOS reset"]),
        structure(13, 14, [2, 0] + [0] * 15 + [1], ["en|US|iso8859-1", "de|DE|iso8859-1"]),
        structure(14, 15, [1, 4] + list(word(5)), ["Cpu Module"]),
        structure(15, 16, [0x10, 0, 0, 0, 8, 0, 0, 0] + [0] * 8),
        structure(127, 17, []),
    ])


def hostile_table():
    many = ["t%d" % i for i in range(1, 301)]
    return b"".join([
        structure(5, 1, [0] * 9, length=13),
        structure(5, 2, [0] * 10, length=14),
        structure(11, 3, [255]),
        structure(12, 4, [255]),
        structure(13, 5, [255]),
        structure(11, 6, [255], many),
        structure(2, 7, [9, 8, 7, 6], ["only one"]),
        structure(0, 8, [1], ["short bios"]),
        structure(4, 9, [1, 3], ["short cpu"]),
        structure(10, 10, [0x83, 1], ["one device"]),
        structure(2, 11, [], length=3),
    ])


def handbuilt(out):
    full = full_table()
    at_end = full[:0x200]
    # Bodies of 32 and 16 bytes repeat to fill the window, so the last copy
    # ends exactly at FFFFh: a whole structure, and a text without its NUL.
    whole = structure(2, 1, [1, 0, 0, 0], ["NOLT board at the end!"])
    cut = bytes([2, 8, 1, 0, 1, 0, 0, 0]) + b"NOLT-XYZ"
    assert len(whole) == 32 and len(cut) == 16
    seeds = {
        "full-table": seed(full, PHYSICAL, len(full)),
        "hostile-structures": seed(hostile_table(), PHYSICAL, len(hostile_table())),
        "zero-length": seed(full, PHYSICAL, 0, 0x100, 0x20),
        "table-at-window-end": seed(whole, PHYSICAL + WINDOW - 32, 0xFFFF, 0, flags=PLANT),
        "text-to-window-end": seed(cut, PHYSICAL + WINDOW - 16, 0xFFFF, 0, flags=PLANT),
        "anchor-in-body": seed(b"_DMI" + b"X" * 12 + b"_DMI_\0" + word(len(at_end)) +
                               struct.pack("<I", PHYSICAL + 0x100) + b"\0\0\x20" +
                               bytes(0x100 - 31) + at_end, flags=ZERO_PAD),
        "table-below-window": seed(full, 0xE0000, len(full), flags=PLANT | FULL_ADDRESS | ZERO_PAD),
        "built-from-table": for_builder(RAW_TABLE, full, 2, 7),
        "built-from-dump": for_builder(DUMP, b"_SM_" + bytes(12) + b"_DMI_" + bytes(1) +
                                       word(len(full)) + struct.pack("<I", 0x20) + bytes(3) +
                                       bytes(1) + full),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


def main(argv):
    if len(argv) >= 3 and argv[1] == "convert":
        out = Path(argv[2])
        out.mkdir(parents=True, exist_ok=True)
        for name in argv[3:]:
            for suffix, data in convert(Path(name).read_bytes()).items():
                (out / (Path(name).name + suffix)).write_bytes(data)
        return 0
    if len(argv) == 3 and argv[1] == "handbuilt":
        out = Path(argv[2])
        out.mkdir(parents=True, exist_ok=True)
        handbuilt(out)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
