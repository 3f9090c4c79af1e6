"""Checks the release's debug symbols in dist/ as a debugger takes them,
read by LLVM's and binutils' tools rather than by the code that made them.

    check_symbols.py DIST VERSION SOURCE_DIR

Windows (tolvdmi-VERSION-symbols.zip): each PE file of both zips names its
PDB by file name alone (NAME.pdb) in its CodeView record, whose GUID and age
are the PDB's; the store holds exactly each PE file, the zip's bytes, at
NAME/STAMPSIZE/NAME (its file header's time stamp as 8 hexadecimal digits,
then its size of image in hexadecimal) and each PDB at
PDB/GUIDAGE/PDB; and llvm-symbolizer, given the PE file and its PDB alone,
resolves every export of both DLLs, their DllMain and the tool's main to
that function in a source file of SOURCE_DIR named by its path there.

Linux: the tar's library and tool carry a GNU build-id and no DWARF;
tolvdmi-VERSION-linux-x86_64-debug.tar.xz holds exactly their debug files,
usr/lib/debug/.build-id/XX/REST.debug, with DWARF and the same build-id,
from which llvm-symbolizer resolves every export of the library and the
tool's main as above; libtolvdmi3-dbgsym and tolvdmi-dbgsym carry Debian's
fields (Package, Section debug, Priority optional, Auto-Built-Package
debug-symbols, Build-Ids, Depends on exactly their package's version) and
exactly the debug file of their package's ELF file, by its build-id, with
DWARF (the library's the archive's bytes; the Debian tool, linked to the
system's shared C++ run-time, has its own), with /usr/share/doc/NAME-dbgsym
a link to NAME.
"""
import io
import os
import posixpath
import re
import subprocess
import sys
import tarfile
import tempfile
import zipfile


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def field(text, name):
    """The value of the first "NAME: value" line of a tool's listing."""
    match = re.search(rf"^\s*{re.escape(name)}: (.*)$", text, re.M)
    return match.group(1).strip() if match else None


def pe_facts(path):
    """What llvm-readobj reads of a PE file: its time stamp, size of image,
    image base, section addresses, CodeView record and exports."""
    text = run("llvm-readobj", "--file-headers", "--sections", "--coff-debug-directory",
               "--coff-exports", path)
    guid = re.search(r"PDBGUID: \(([0-9A-F ]+)\)", text)
    exports = re.findall(r"Export \{\s+Ordinal: \d+\s+Name: (\S+)\s+RVA: (0x[0-9A-F]+)", text)
    return {
        "stamp": int(re.search(r"TimeDateStamp: .*\((0x[0-9A-F]+)\)", text).group(1), 16),
        "size": int(field(text, "SizeOfImage")),
        "base": int(field(text, "ImageBase"), 16),
        "sections": [int(v, 16) for v in re.findall(r"VirtualAddress: (0x[0-9A-F]+)", text)],
        "guid": bytes.fromhex(guid.group(1)) if guid else None,
        "age": int(field(text, "PDBAge") or -1),
        "pdb": field(text, "PDBFileName"),
        "exports": [(name, int(rva, 16)) for name, rva in exports],
    }


def pdb_facts(path):
    """llvm-pdbutil's GUID (as the store writes it) and age of a PDB, and
    its public functions as {name: (section, offset)}."""
    summary = run("llvm-pdbutil", "dump", "--summary", path)
    publics = run("llvm-pdbutil", "dump", "--publics", path)
    functions = {name: (int(section), int(offset)) for name, section, offset in re.findall(
        r"`([^`]+)`\n\s+flags = function[^\n]*addr = (\d+):(\d+)", publics)}
    return {"guid": re.sub(r"[{}-]", "", field(summary, "GUID")), "age": int(field(summary, "Age")),
            "functions": functions}


def guid_as_stored(guid):
    """The CodeView record's 16 bytes as debuggers write a GUID."""
    return (guid[3::-1] + guid[5:3:-1] + guid[7:5:-1] + guid[8:]).hex().upper()


def outermost_frames(obj, addresses, *options):
    """(function, file) of the outermost frame llvm-symbolizer gives for
    each address of OBJ (the function an inlined one was inlined into)."""
    text = run("llvm-symbolizer", *options, f"--obj={obj}", *[hex(a) for a in addresses])
    groups = [g.splitlines() for g in text.strip("\n").split("\n\n")]
    frames = []
    for lines in groups:
        function, location = (lines[-2], lines[-1]) if len(lines) >= 2 else ("??", "??")
        frames.append((function, location.rsplit(":", 2)[0]))
    return frames


def source_faults(what, frames, wanted, source_dir):
    """Each frame must be its wanted function, in a file of the sources
    named by its path below their top."""
    faults = []
    for name, (function, path) in zip(wanted, frames):
        relative = posixpath.normpath(path.replace("\\", "/"))
        inside = not relative.startswith(("/", "../")) and not re.match(r"^[A-Za-z]:", relative)
        if function != name or not inside or not os.path.isfile(os.path.join(source_dir, relative)):
            faults.append(f"{what}: {name} resolves to {function} at {path!r}, not to itself in a "
                          "file of the sources by its path there")
    return faults


def windows_faults(dist, version, source_dir, scratch):
    faults = []
    with zipfile.ZipFile(os.path.join(dist, f"tolvdmi-{version}-symbols.zip")) as archive:
        store = {i.filename: archive.read(i) for i in archive.infolist() if not i.is_dir()}
    wanted = set()
    for width in ("win32", "win64"):
        with zipfile.ZipFile(os.path.join(dist, f"tolvdmi-{version}-{width}.zip")) as archive:
            files = {posixpath.basename(i.filename): archive.read(i) for i in archive.infolist()
                     if re.search(r"/bin/[^/]+\.(dll|exe)$", i.filename)}
        for name, data in sorted(files.items()):
            what = f"{width} {name}"
            folder = os.path.join(scratch, width)
            os.makedirs(folder, exist_ok=True)
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(data)
            pe = pe_facts(path)
            image = f"{name}/{pe['stamp']:08X}{pe['size']:x}/{name}"
            wanted.add(image)
            if store.get(image) != data:
                faults.append(f"{what}: the store has no {image} of the zip's bytes")
            pdb_name = posixpath.splitext(name)[0] + ".pdb"
            if pe["pdb"] != pdb_name or pe["guid"] is None:
                faults.append(f"{what}: the CodeView record names {pe['pdb']!r}, wanted {pdb_name!r}")
                continue
            key = f"{pdb_name}/{guid_as_stored(pe['guid'])}{pe['age']:x}/{pdb_name}"
            wanted.add(key)
            if key not in store:
                faults.append(f"{what}: the store has no {key}")
                continue
            with open(os.path.join(folder, pdb_name), "wb") as f:
                f.write(store[key])
            pdb = pdb_facts(os.path.join(folder, pdb_name))
            if (pdb["guid"], pdb["age"]) != (guid_as_stored(pe["guid"]), pe["age"]):
                faults.append(f"{what}: CodeView GUID {guid_as_stored(pe['guid'])} age {pe['age']}, "
                              f"its PDB's {pdb['guid']} age {pdb['age']}")
            names = [export for export, _ in pe["exports"]]
            addresses = [pe["base"] + rva for _, rva in pe["exports"]]
            entry = "main" if name.endswith(".exe") else "DllMain"
            public = [p for p in pdb["functions"] if re.fullmatch(rf"_?{entry}(@\d+)?", p)]
            if len(public) != 1:
                faults.append(f"{what}: its PDB has no single public {entry}: {public}")
            else:
                section, offset = pdb["functions"][public[0]]
                names.append(entry)
                addresses.append(pe["base"] + pe["sections"][section - 1] + offset)
            # Run in the folder of the two files: the record names the PDB
            # by its file name alone.
            cwd = os.getcwd()
            os.chdir(folder)
            try:
                frames = outermost_frames(name, addresses)
            finally:
                os.chdir(cwd)
            faults += source_faults(what, frames, names, source_dir)
    if set(store) != wanted:
        faults.append(f"symbols.zip: extra {sorted(set(store) - wanted)}, missing {sorted(wanted - set(store))}")
    return faults


def elf_facts(path):
    """readelf's GNU build-id of an ELF file and the names of its sections."""
    notes = run("readelf", "--notes", path)
    sections = run("readelf", "--sections", "--wide", path)
    return field(notes, "Build ID"), re.findall(r"\]\s+(\S+)", sections)


def deb_files(path):
    """{name: bytes, or "-> target" for a link} of a Debian package's files."""
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], check=True, capture_output=True).stdout
    members = {}
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        for m in archive.getmembers():
            name = posixpath.normpath(m.name)
            if m.issym():
                members[name] = f"-> {m.linkname}"
            elif m.isfile():
                members[name] = archive.extractfile(m).read()
    return members


def linux_faults(dist, version, source_dir, scratch):
    faults = []
    folder = f"tolvdmi-{version}-linux-x86_64"
    shipped = {f"lib/libtolvdmi.so.{version}": "library", "bin/tolvdmi": "tool"}
    with tarfile.open(os.path.join(dist, folder + ".tar.gz")) as archive:
        for member in shipped:
            archive.extract(f"{folder}/{member}", scratch)
    with tarfile.open(os.path.join(dist, folder + "-debug.tar.xz")) as archive:
        debug = {m.name: archive.extractfile(m).read() for m in archive.getmembers() if m.isfile()}
        archive.extractall(os.path.join(scratch, "debug"))
    debug_root = os.path.join(scratch, "debug", "usr", "lib", "debug")
    ids = {}
    for member in shipped:
        path = os.path.join(scratch, folder, member)
        build_id, sections = elf_facts(path)
        dwarf = [s for s in sections if s.startswith(".debug")]
        if not build_id or dwarf:
            faults.append(f"{member}: build-id {build_id}, DWARF sections {dwarf}")
            continue
        ids[member] = build_id
        debug_file = f"usr/lib/debug/.build-id/{build_id[:2]}/{build_id[2:]}.debug"
        if debug_file not in debug:
            faults.append(f"{member}: the debug archive has no {debug_file}")
            continue
        own_id, sections = elf_facts(os.path.join(scratch, "debug", debug_file))
        if own_id != build_id or ".debug_info" not in sections:
            faults.append(f"{debug_file}: build-id {own_id}, sections {sections}: not {member}'s DWARF")
    wanted = {f"usr/lib/debug/.build-id/{i[:2]}/{i[2:]}.debug" for i in ids.values()}
    if set(debug) != wanted:
        faults.append(f"debug archive: {sorted(debug)}, wanted {sorted(wanted)}")
    if faults:
        return faults

    library = os.path.join(scratch, folder, f"lib/libtolvdmi.so.{version}")
    exports = [line.split() for line in run("nm", "-D", "--defined-only", library).splitlines()]
    exports = [(name, int(address, 16)) for address, kind, name in exports if kind == "T"]
    tool_id = ids["bin/tolvdmi"]
    tool_symbols = run("nm", os.path.join(debug_root, ".build-id", tool_id[:2], tool_id[2:] + ".debug"))
    main = [int(a, 16) for a, kind, name in (line.split() for line in tool_symbols.splitlines()
                                             if len(line.split()) == 3) if name == "main" and kind == "T"]
    for obj, names, addresses in (
            (library, [n for n, _ in exports], [a for _, a in exports]),
            (os.path.join(scratch, folder, "bin/tolvdmi"), ["main"], main[:1])):
        frames = outermost_frames(obj, addresses, f"--debug-file-directory={debug_root}")
        faults += source_faults(f"linux {posixpath.basename(obj)}", frames, names, source_dir)
    if len(exports) < 2 or not main:
        faults.append(f"linux: no exports ({exports}) or no main ({main}) to resolve")

    # Each dbgsym package holds the debug file of its package's own binary:
    # the library is the tar's bytes, so its debug file is the archive's;
    # the Debian package's tool is linked again (to the system's shared C++
    # run-time), so its debug file is its own, checked by its build-id and
    # DWARF.
    debian_version = f"{version}-1"
    multiarch = "usr/lib/x86_64-linux-gnu"
    for package, binary in (("libtolvdmi3", f"{multiarch}/libtolvdmi.so.{version}"), ("tolvdmi", "usr/bin/tolvdmi")):
        path = os.path.join(scratch, package, binary)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(deb_files(os.path.join(dist, f"{package}_{debian_version}_amd64.deb"))[binary])
        build_id, sections = elf_facts(path)
        if not build_id or [s for s in sections if s.startswith(".debug")]:
            faults.append(f"{package}: {binary}: build-id {build_id}, sections {sections}")
            continue
        deb = os.path.join(dist, f"{package}-dbgsym_{debian_version}_amd64.deb")
        control = run("dpkg-deb", "--field", deb)
        wanted_fields = {"Package": f"{package}-dbgsym", "Section": "debug", "Priority": "optional",
                         "Auto-Built-Package": "debug-symbols", "Version": debian_version,
                         "Depends": f"{package} (= {debian_version})", "Build-Ids": build_id}
        for name, value in wanted_fields.items():
            if field(control, name) != value:
                faults.append(f"{deb}: {name}: {field(control, name)!r}, wanted {value!r}")
        files = deb_files(deb)
        debug_file = f"usr/lib/debug/.build-id/{build_id[:2]}/{build_id[2:]}.debug"
        wanted_files = {debug_file, f"usr/share/doc/{package}-dbgsym"}
        if set(files) != wanted_files or files[f"usr/share/doc/{package}-dbgsym"] != f"-> {package}":
            faults.append(f"{deb}: files {sorted(files)}, wanted {sorted(wanted_files)}")
            continue
        if debug_file in debug and files[debug_file] != debug[debug_file]:
            faults.append(f"{deb}: {debug_file} is not the debug archive's of the same build-id")
        own = os.path.join(scratch, package + ".debug")
        with open(own, "wb") as f:
            f.write(files[debug_file])
        own_id, sections = elf_facts(own)
        if own_id != build_id or ".debug_info" not in sections:
            faults.append(f"{deb}: {debug_file}: build-id {own_id}, sections {sections}: not {binary}'s DWARF")
    return faults


def main():
    dist, version, source_dir = sys.argv[1:]
    with tempfile.TemporaryDirectory() as scratch:
        faults = windows_faults(dist, version, source_dir, os.path.join(scratch, "windows"))
        faults += linux_faults(dist, version, source_dir, os.path.join(scratch, "linux"))
    if faults:
        print("\n".join(faults))
        return 1
    print(f"{dist}: the symbol store, the debug archive and the dbgsym packages resolve every export")
    return 0


if __name__ == "__main__":
    sys.exit(main())
