"""Reads what the packages' tools need of a PE or ELF file, from its bytes.

    pe_header(data)   the COFF file header, the optional header's versions,
                      sizes and flags, and the section names of a PE file
    pe_imports(data)  the DLLs its import table names, in table order
    pe_imported_functions(data)  (DLL, function) of each import by name
    pe_exports(data)  its export directory: module name, ordinal base, and
                      (ordinal, name or None, address) of each entry
    with_ordinal_base_one(data)  the file with an export table that starts
                      at ordinal 0 (lld's) made to start at 1 (GNU ld's)
    pe_debug_entries(data)  its debug directory's entries
    pe_codeview(data) the PDB its CodeView record names, with GUID and age
    symbol_store_keys(data)  its and its PDB's paths in a symbol store
    pe_signature(data)  the Authenticode signature it carries (DER PKCS#7)
    pe_metadata_streams(data)  where a .NET assembly's metadata streams lie
    elf_needed(data)  the libraries its dynamic section names (DT_NEEDED)
    elf_build_id(data)  its GNU build-id, in hexadecimal
    elf_section_names(data)  the names of its sections
    imports(data)     either of the two for a PE or an ELF file, else None
    linked_kind(data) what kind of linked program or library a file is, if any

Every read is bounded by the data: a damaged file raises ValueError, never
reads past its end.
"""
import struct
import sys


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
    offset and size, image base, size of the image, the OS and subsystem
    versions, subsystem, DLL characteristics, and the sections as (name,
    virtual address, virtual size, raw size, raw offset)."""
    pe = _pe_offset(data)
    if pe is None:
        raise ValueError("not a PE file")
    machine, count, stamp, symbols_at, symbols, optional_size, flags = _unpack("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    magic = _unpack("<H", data, optional)[0]
    if magic == 0x10B:
        image_base = _unpack("<I", data, optional + 28)[0]
    elif magic == 0x20B:
        image_base = _unpack("<Q", data, optional + 24)[0]
    else:
        raise ValueError(f"optional header magic {magic:#x}")
    os_major, os_minor, _, _, sub_major, sub_minor, _, image_size, _, _, subsystem, dll_flags = \
        _unpack("<HHHHHHIIIIHH", data, optional + 40)
    table = optional + optional_size
    sections = []
    for i in range(count):
        name, vsize, vaddr, rsize, roffset = _unpack("<8sIIII", data, table + 40 * i)
        sections.append((name.rstrip(b"\0").decode("latin-1"), vaddr, vsize, rsize, roffset))
    return {"machine": machine, "stamp": stamp, "symbols_at": symbols_at, "symbols": symbols,
            "optional": optional, "optional_size": optional_size, "image_base": image_base,
            "image_size": image_size, "os_version": (os_major, os_minor),
            "subsystem_version": (sub_major, sub_minor), "subsystem": subsystem,
            "dll_characteristics": dll_flags, "sections": sections, "dll": bool(flags & 0x2000)}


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


def _import_descriptors(data):
    """(header, DLL name, lookup table offset) of each import descriptor."""
    header = pe_header(data)
    directory = _data_directory(data, header, 1)
    if directory is None or directory[0] == 0:
        return
    at = _rva_offset(header["sections"], directory[0])
    while True:
        lookup, _, _, name, thunk = _unpack("<IIIII", data, at)
        if (lookup, name, thunk) == (0, 0, 0):
            return
        yield header, _c_string(data, _rva_offset(header["sections"], name)), lookup or thunk
        at += 20


def pe_imports(data):
    return [dll for _, dll, _ in _import_descriptors(data)]


def pe_imported_functions(data):
    """(DLL, function name) of each function imported by name, or (DLL,
    "#N") of one imported by ordinal N, in table order."""
    found = []
    for header, dll, lookup in _import_descriptors(data):
        wide = _unpack("<H", data, header["optional"])[0] == 0x20B
        entry, step = ("<Q", 8) if wide else ("<I", 4)
        at = _rva_offset(header["sections"], lookup)
        while True:
            value = _unpack(entry, data, at)[0]
            if value == 0:
                break
            if value >> (step * 8 - 1):
                found.append((dll, f"#{value & 0xFFFF}"))
            else:
                found.append((dll, _c_string(data, _rva_offset(header["sections"], value & 0x7FFFFFFF) + 2)))
            at += step
    return found


def _export_directory(data):
    """The header, the export directory's file offset and its fields: name,
    ordinal base, function and name counts, and the addresses of the
    function, name and name-ordinal tables."""
    header = pe_header(data)
    directory = _data_directory(data, header, 0)
    if directory is None or directory[0] == 0:
        raise ValueError("no export directory")
    at = _rva_offset(header["sections"], directory[0])
    return header, at, _unpack("<IIIIIII", data, at + 12)


def pe_exports(data):
    """{"module": name, "base": ordinal base, "entries": [(ordinal, name or
    None, address), ...]} with each address relative to the image base."""
    header, _, (name, base, functions, names, function_table, name_table, ordinal_table) = \
        _export_directory(data)
    sections = header["sections"]
    named = {}
    for i in range(names):
        index = _unpack("<H", data, _rva_offset(sections, ordinal_table) + 2 * i)[0]
        name_rva = _unpack("<I", data, _rva_offset(sections, name_table) + 4 * i)[0]
        named[index] = _c_string(data, _rva_offset(sections, name_rva))
    entries = []
    for index in range(functions):
        address = _unpack("<I", data, _rva_offset(sections, function_table) + 4 * index)[0]
        entries.append((base + index, named.get(index), address))
    return {"module": _c_string(data, _rva_offset(sections, name)), "base": base, "entries": entries}


def with_ordinal_base_one(data):
    """DATA with an export table that lld 14 wrote (ordinal base 0, an empty
    slot for ordinal 0) laid out as GNU ld writes it: base 1, the function
    table starting at ordinal 1, the name-ordinal table's indexes one less.
    The ordinal of every export stays as it was. A table that starts at 1
    already is left alone; any other start is refused."""
    header, at, (_, base, functions, names, function_table, _, ordinal_table) = _export_directory(data)
    if base == 1:
        return data
    sections = header["sections"]
    first = _rva_offset(sections, function_table)
    if base != 0 or functions < 2 or _unpack("<I", data, first)[0] != 0:
        raise ValueError(f"export table with ordinal base {base}: not lld's empty ordinal 0")
    patched = bytearray(data)
    struct.pack_into("<III", patched, at + 16, 1, functions - 1, names)
    struct.pack_into("<I", patched, at + 28, function_table + 4)
    ordinals = _rva_offset(sections, ordinal_table)
    for i in range(names):
        index = _unpack("<H", data, ordinals + 2 * i)[0]
        if index == 0:
            raise ValueError("a name exported at ordinal 0")
        struct.pack_into("<H", patched, ordinals + 2 * i, index - 1)
    return bytes(patched)


def pe_debug_entries(data):
    """(type, time stamp, size, file offset) of each debug directory entry:
    type 2 is a CodeView record, 16 lld's and link.exe's mark of a
    reproducible build, whose time stamps are a hash of the contents."""
    header = pe_header(data)
    directory = _data_directory(data, header, 6)
    if directory is None or directory[0] == 0:
        return []
    at = _rva_offset(header["sections"], directory[0])
    entries = []
    for i in range(directory[1] // 28):
        stamp, _, kind, size, _, raw = _unpack("<IIIIII", data, at + 28 * i + 4)
        entries.append((kind, stamp, size, raw))
    return entries


def pe_codeview(data):
    """{"pdb": the PDB's name, "guid": its 16 bytes, "age": its age} from
    the debug directory's CodeView (RSDS) record."""
    for kind, _, size, raw in pe_debug_entries(data):
        if kind != 2:  # IMAGE_DEBUG_TYPE_CODEVIEW
            continue
        if size < 25 or raw + size > len(data) or data[raw:raw + 4] != b"RSDS":
            raise ValueError("the CodeView record is no RSDS record within the file")
        guid, age = data[raw + 4:raw + 20], _unpack("<I", data, raw + 20)[0]
        name = data[raw + 24:raw + size].split(b"\0")[0].decode("latin-1")
        return {"pdb": name, "guid": guid, "age": age}
    raise ValueError("no CodeView record")


def guid_text(guid):
    """A GUID's 16 bytes as a debugger writes it, 32 upper-case hexadecimal
    digits: the first three fields as little-endian numbers, the last eight
    bytes in order."""
    first, second, third = struct.unpack_from("<IHH", guid)
    return f"{first:08X}{second:04X}{third:04X}" + guid[8:].hex().upper()


def symbol_store_keys(name, data):
    """The paths of the PE file NAME and of its PDB in a symbol store, as
    symstore lays them out and Visual Studio and WinDbg look them up:
    NAME/STAMPSIZE/NAME (the file header's time stamp as 8 hexadecimal
    digits, then the size of the image in hexadecimal) and
    PDB/GUIDAGE/PDB."""
    header, codeview = pe_header(data), pe_codeview(data)
    pdb = codeview["pdb"]
    if not pdb or "/" in pdb or "\\" in pdb:
        raise ValueError(f"the CodeView record names {pdb!r}, not a PDB by its file name")
    image = f"{name}/{header['stamp']:08X}{header['image_size']:x}/{name}"
    return image, f"{pdb}/{guid_text(codeview['guid'])}{codeview['age']:x}/{pdb}"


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


def _elf_sections(data):
    """The byte order ("<" or ">"), the dynamic entries' format and the
    section headers (name, type, flags, address, offset, size, link, info,
    alignment, entry size) of an ELF file."""
    if data[:4] != b"\x7fELF":
        raise ValueError("not an ELF file")
    bits, order = data[4], data[5]
    if bits not in (1, 2) or order not in (1, 2):
        raise ValueError("unknown ELF class or byte order")
    end = "<" if order == 1 else ">"
    if bits == 2:
        shoff, = _unpack(end + "Q", data, 0x28)
        shentsize, shnum = _unpack(end + "HH", data, 0x3A)
        section, entry = end + "IIQQQQIIQQ", end + "qQ"
    else:
        shoff, = _unpack(end + "I", data, 0x20)
        shentsize, shnum = _unpack(end + "HH", data, 0x2E)
        section, entry = end + "IIIIIIIIII", end + "iI"
    return end, entry, [_unpack(section, data, shoff + i * shentsize) for i in range(shnum)]


def elf_needed(data):
    _, entry, sections = _elf_sections(data)
    needed = []
    for _, kind, _, _, offset, size, link, _, _, _ in sections:
        if kind != 6:  # SHT_DYNAMIC
            continue
        if link >= len(sections):
            raise ValueError("dynamic section linked to no string table")
        strings = sections[link][4]
        step = struct.calcsize(entry)
        for at in range(offset, offset + size - step + 1, step):
            tag, value = _unpack(entry, data, at)
            if tag == 0:
                break
            if tag == 1:  # DT_NEEDED
                needed.append(_c_string(data, strings + value))
    return needed


def elf_build_id(data):
    """The GNU build-id of an ELF file (its NT_GNU_BUILD_ID note) in
    lower-case hexadecimal, or None when it has none."""
    end, _, sections = _elf_sections(data)
    for _, kind, _, _, offset, size, _, _, _, _ in sections:
        if kind != 7:  # SHT_NOTE
            continue
        at = offset
        while at + 12 <= offset + size:
            name_size, desc_size, note = _unpack(end + "III", data, at)
            name_at = at + 12
            desc_at = name_at + (name_size + 3) // 4 * 4
            if desc_at + desc_size > len(data):
                raise ValueError("note past the end")
            if note == 3 and data[name_at:name_at + name_size] == b"GNU\0":  # NT_GNU_BUILD_ID
                return data[desc_at:desc_at + desc_size].hex()
            at = desc_at + (desc_size + 3) // 4 * 4
    return None


def elf_sections(data):
    """The sections of an ELF file as (name, type)."""
    _, _, sections = _elf_sections(data)
    if not sections:
        return []
    index = _unpack("<H" if data[5] == 1 else ">H", data, 0x3E if data[4] == 2 else 0x32)[0]
    if index >= len(sections):
        raise ValueError("no section name table")
    strings = sections[index][4]
    return [(_c_string(data, strings + name), kind) for name, kind, *_ in sections]


def elf_section_names(data):
    """The names of an ELF file's sections."""
    return [name for name, _ in elf_sections(data)]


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


def _main(argv):
    """binaries.py signature PE OUT: writes PE's signature (DER PKCS#7) to
    OUT. binaries.py ordinal-base-one PE: rewrites PE's export table to
    start at ordinal 1 (with_ordinal_base_one)."""
    if len(argv) == 4 and argv[1] == "signature":
        with open(argv[2], "rb") as f:
            try:
                signature = pe_signature(f.read())
            except ValueError as error:
                sys.exit(f"{argv[2]}: {error}")
        with open(argv[3], "wb") as f:
            f.write(signature)
    elif len(argv) == 3 and argv[1] == "ordinal-base-one":
        with open(argv[2], "rb") as f:
            data = f.read()
        try:
            patched = with_ordinal_base_one(data)
        except ValueError as error:
            sys.exit(f"{argv[2]}: {error}")
        if patched != data:
            with open(argv[2], "wb") as f:
                f.write(patched)
    else:
        sys.exit("usage: binaries.py signature PE OUT | binaries.py ordinal-base-one PE")


if __name__ == "__main__":
    _main(sys.argv)
