#!/usr/bin/env python3
"""Writes a 64 KiB image of F0000h-FFFFFh whose table holds every number a
binding could read with the wrong sign or width: a processor of family 198
(C6h), voltage 8Ch, Current Speed 40000 MHz, Processor ID words with their
top bits set, and a Notebook chassis with the lock bit (8Ah).

    make_edge_window.py OUTPUT.bin
"""
import struct
import sys


def structure(kind, handle, formatted, texts):
    """One structure: header, formatted area, string set."""
    body = struct.pack("<BBH", kind, 4 + len(formatted), handle) + formatted
    strings = b"".join(text + b"\0" for text in texts) or b"\0"
    return body + strings + b"\0"


def edge_table():
    bios = structure(0, 0x0000, struct.pack("<BBHBBQ", 1, 2, 0xE800, 3, 0x0F, 0x08),
                     [b"NOLT BIOS Works", b"9.8.7", b"12/31/2099"])
    board = structure(2, 0x0200, struct.pack("<BBBB", 1, 2, 3, 4),
                      [b"The NOLT Board Co.", b"Edge \xe9dition", b"R\xff", b"SN-0001"])
    chassis = structure(3, 0x0300, struct.pack("<BBBB", 1, 0x8A, 0, 0), [b"NOLT"])
    processor = structure(4, 0xFFFE, struct.pack(
        "<BBBBIIBBHHHBB", 1, 3, 198, 2, 0xFFFFFFFE, 0x80000001, 3, 0x8C, 0xFFFF, 65535, 40000,
        0xC1, 0xFE), [b"Socket \xc6", b"NOLT Silicon", b"Tolv \xb5-Core"])
    end = structure(127, 0xFFFF, b"", [])
    return [bios, board, chassis, processor, end]


def image(structures, length=None, count=None, checksum_right=True):
    """A 64 KiB image of F0000h-FFFFFh: the legacy entry point at F0000h,
    revision 2.6, naming the table of `structures` at F0100h. It states
    `length` bytes of table (all of it by default) and announces `count`
    structures (as many as there are by default); its checksum is right, or
    one off."""
    table = b"".join(structures)
    table_address = 0xF0100
    length = len(table) if length is None else length
    count = len(structures) if count is None else count
    entry = b"_DMI_" + b"\0" + struct.pack("<HIHB", length, table_address, count, 0x26)
    checksum = (-sum(entry) + (0 if checksum_right else 1)) & 0xFF
    entry = entry[:5] + bytes([checksum]) + entry[6:]
    window = bytearray(0x10000)
    window[0:15] = entry
    window[0x100:0x100 + len(table)] = table
    return bytes(window)


def main():
    with open(sys.argv[1], "wb") as output:
        output.write(image(edge_table()))


if __name__ == "__main__":
    main()
