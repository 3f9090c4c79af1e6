"""Reads what the packages' tools need of a PE or ELF file, from its bytes.

    pe_header(data)   the COFF file header and the section names of a PE file
    pe_imports(data)  the DLLs its import table names, in table order
    pe_signature(data)  the Authenticode signature it carries (DER PKCS#7)
    pe_metadata_streams(data)  where a .NET assembly's metadata streams lie
    elf_needed(data)  the libraries its dynamic section names (DT_NEEDED)
    imports(data)     either of the two for a PE or an ELF file, else None
    linked_kind(data) what kind of linked program or library a file is, if any

Every read is bounded by the data: a damaged file raises ValueError, never
reads past its end.
"""
import struct


def _unpack(fmt, data, offset):
    if offset < 0 or offset + struct.calcsize(fmt) > len(data):
        raise ValueError("truncated file")
    return struct.unpack_from(fmt, data, offset)


def _pe_offset(data):
    if data[:2] != b"MZ":
        return None
    pe = _unpack("<I", data, 0x3C)[0]
    return pe if data[pe:pe + 4] == b"PE\0\0" else None


def is_pe(data):
    try:
        return _pe_offset(data) is not None
    except ValueError:
        return False


def pe_header(data):
    """machine, link time, symbol table offset and count, optional header
    offset and size, and the sections as (name, virtual address, virtual
    size, raw size, raw offset)."""
    pe = _pe_offset(data)
    if pe is None:
        raise ValueError("not a PE file")
    machine, count, stamp, symbols_at, symbols, optional_size, flags = _unpack("<HHIIIHH", data, pe + 4)
    table = pe + 24 + optional_size
    sections = []
    for i in range(count):
        name, vsize, vaddr, rsize, roffset = _unpack("<8sIIII", data, table + 40 * i)
        sections.append((name.rstrip(b"\0").decode("latin-1"), vaddr, vsize, rsize, roffset))
    return {"machine": machine, "stamp": stamp, "symbols_at": symbols_at, "symbols": symbols,
            "optional": pe + 24, "optional_size": optional_size, "sections": sections,
            "dll": bool(flags & 0x2000)}


def _rva_offset(sections, rva):
    for _, vaddr, vsize, rsize, roffset in sections:
        if vaddr <= rva < vaddr + max(vsize, rsize):
            return roffset + rva - vaddr
    raise ValueError(f"address {rva:#x} in no section")


def _c_string(data, offset):
    end = data.find(b"\0", offset)
    if offset < 0 or offset >= len(data) or end < 0:
        raise ValueError("string past the end")
    return data[offset:end].decode("latin-1")


def _data_directory(data, header, index):
    """The address and size of the optional header's data directory INDEX,
    or None when the header has fewer."""
    optional = header["optional"]
    magic = _unpack("<H", data, optional)[0]
    directories = {0x10B: 96, 0x20B: 112}.get(magic)
    if directories is None:
        raise ValueError(f"optional header magic {magic:#x}")
    if _unpack("<I", data, optional + directories - 4)[0] <= index:
        return None
    return _unpack("<II", data, optional + directories + 8 * index)


def pe_imports(data):
    header = pe_header(data)
    directory = _data_directory(data, header, 1)
    if directory is None:
        return []
    rva, size = directory
    if rva == 0:
        return []
    at = _rva_offset(header["sections"], rva)
    names = []
    while True:
        lookup, _, _, name, thunk = _unpack("<IIIII", data, at)
        if (lookup, name, thunk) == (0, 0, 0):
            return names
        names.append(_c_string(data, _rva_offset(header["sections"], name)))
        at += 20


def _der_length(data, offset):
    """The whole length of the DER element at OFFSET (its header too)."""
    tag, first = _unpack("<BB", data, offset)
    if first < 0x80:
        return 2 + first
    count = first & 0x7F
    if count == 0 or count > 4:
        raise ValueError("DER length of %d bytes" % count)
    return 2 + count + int.from_bytes(bytes(_unpack("<%dB" % count, data, offset + 2)), "big")


def pe_signature(data):
    """The PKCS#7 signedData that the certificate table's first entry holds,
    as DER, without the WIN_CERTIFICATE header before it and the padding
    after it: the form `osslsigncode attach-signature` takes, whichever
    osslsigncode extracted it (older ones write the entry whole)."""
    directory = _data_directory(data, pe_header(data), 4)
    if directory is None:
        raise ValueError("no certificate table")
    at, size = directory  # a file offset, not an RVA
    if at == 0 or size < 8 or at + size > len(data):
        raise ValueError("no certificate table")
    length, revision, kind = _unpack("<IHH", data, at)
    if kind != 2 or length > size or length < 8:  # WIN_CERT_TYPE_PKCS_SIGNED_DATA
        raise ValueError("the certificate table holds no PKCS#7 signature")
    der = _der_length(data, at + 8)
    if data[at + 8] != 0x30 or der > length - 8:
        raise ValueError("the signature is no DER sequence within its entry")
    return data[at + 8:at + 8 + der]


def pe_metadata_streams(data):
    """The metadata streams of a .NET assembly: name -> (file offset, size),
    each within the file."""
    header = pe_header(data)
    directory = _data_directory(data, header, 14)  # the CLI header
    if directory is None or directory[0] == 0:
        raise ValueError("no CLI header: not a .NET assembly")
    cli = _rva_offset(header["sections"], directory[0])
    root = _rva_offset(header["sections"], _unpack("<I", data, cli + 8)[0])
    version_length = _unpack("<I", data, root + 12)[0]
    count = _unpack("<H", data, root + 16 + version_length + 2)[0]
    at = root + 16 + version_length + 4
    streams = {}
    for _ in range(count):
        offset, size = _unpack("<II", data, at)
        name = _c_string(data, at + 8)
        if root + offset + size > len(data):
            raise ValueError(f"metadata stream {name} past the end")
        streams[name] = (root + offset, size)
        at += 8 + (len(name) + 4) // 4 * 4
    return streams


def _elf_layout(data):
    """The byte order mark, whether 64-bit, and the section headers as
    (name offset, type, offset, size, link)."""
    if data[:4] != b"\x7fELF":
        raise ValueError("not an ELF file")
    bits, order = data[4], data[5]
    if bits not in (1, 2) or order not in (1, 2):
        raise ValueError("unknown ELF class or byte order")
    end = "<" if order == 1 else ">"
    wide = bits == 2
    if wide:
        shoff, = _unpack(end + "Q", data, 0x28)
        shentsize, shnum, shstrndx = _unpack(end + "HHH", data, 0x3A)
        section = end + "IIQQQQIIQQ"
    else:
        shoff, = _unpack(end + "I", data, 0x20)
        shentsize, shnum, shstrndx = _unpack(end + "HHH", data, 0x2E)
        section = end + "IIIIIIIIII"
    sections = [_unpack(section, data, shoff + i * shentsize) for i in range(shnum)]
    return end, wide, [(s[0], s[1], s[4], s[5], s[6]) for s in sections], shstrndx


def elf_sections(data):
    """The sections of an ELF file as (name, type)."""
    _, _, sections, names_at = _elf_layout(data)
    if names_at >= len(sections):
        return [("", kind) for _, kind, _, _, _ in sections]
    strings = sections[names_at][2]
    return [(_c_string(data, strings + name), kind) for name, kind, _, _, _ in sections]


def elf_needed(data):
    end, wide, sections, _ = _elf_layout(data)
    entry = end + ("qQ" if wide else "iI")
    needed = []
    for _, kind, offset, size, link in sections:
        if kind != 6:  # SHT_DYNAMIC
            continue
        if link >= len(sections):
            raise ValueError("dynamic section linked to no string table")
        strings = sections[link][2]
        step = struct.calcsize(entry)
        for at in range(offset, offset + size - step + 1, step):
            tag, value = _unpack(entry, data, at)
            if tag == 0:
                break
            if tag == 1:  # DT_NEEDED
                needed.append(_c_string(data, strings + value))
    return needed


def imports(data):
    """The libraries a PE or ELF file loads by name, or None for other files."""
    if is_pe(data):
        return pe_imports(data)
    if data[:4] == b"\x7fELF":
        return elf_needed(data)
    return None


def linked_kind(data):
    """What kind of linked program or library the bytes are: "managed" (a
    .NET assembly), "pe-dll" or "pe-exe" (native Windows code), "elf" (an
    ELF file holding code: a debug file, whose sections are only
    placeholders, does not), each with its machine ("i386", "amd64" or the
    number); None for anything else."""
    if is_pe(data):
        header = pe_header(data)
        machine = {0x14C: "i386", 0x8664: "amd64"}.get(header["machine"], header["machine"])
        directory = _data_directory(data, header, 14)  # the CLI header
        if directory is not None and directory[0] != 0:
            return "managed", machine
        return ("pe-dll" if header["dll"] else "pe-exe"), machine
    if data[:4] == b"\x7fELF":
        end = "<" if data[5] == 1 else ">"
        machine, = _unpack(end + "H", data, 0x12)
        if ("text", 1) in ((name.lstrip("."), kind) for name, kind in elf_sections(data)):  # SHT_PROGBITS
            return "elf", {3: "i386", 62: "amd64"}.get(machine, machine)
    return None


if __name__ == "__main__":
    # binaries.py signature PE OUT: writes PE's signature (DER PKCS#7) to OUT.
    import sys
    if len(sys.argv) != 4 or sys.argv[1] != "signature":
        sys.exit("usage: binaries.py signature PE OUT")
    with open(sys.argv[2], "rb") as f:
        try:
            signature = pe_signature(f.read())
        except ValueError as error:
            sys.exit(f"{sys.argv[2]}: {error}")
    with open(sys.argv[3], "wb") as f:
        f.write(signature)
