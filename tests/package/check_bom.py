"""Checks a package's CycloneDX bill of materials against the CycloneDX 1.6
JSON schema and against the archive it describes.

    check_bom.py SCHEMA_DIR VERSION EPOCH BOM ARCHIVE [BOM ARCHIVE ...]

SCHEMA_DIR holds bom-1.6.SNAPSHOT.schema.json and the schemas it refers to
(spdx, jsf), as the npm package @cyclonedx/cyclonedx-library ships them. The
archive is read here with the standard library, and each binary's imports
with binutils (objdump -p for PE, readelf -d for ELF), not with the reader
the bill of materials was written with. The run-times linked into a binary
are listed within its component, each with a version, none of them also
imported as a shared library; every package's tool carries libstdc++ and
libgcc so.
"""
import glob
import hashlib
import json
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

import jsonschema


def validator(schema_dir):
    schemas = {}
    for path in glob.glob(os.path.join(schema_dir, "*.schema.json")):
        with open(path) as f:
            schema = json.load(f)
        # Refer to each by its own id and by its file name beside the main
        # schema's id, as the main schema's relative $refs resolve.
        schemas[schema.get("$id", path)] = schema
        schemas["http://cyclonedx.org/schema/" + os.path.basename(path)] = schema
    main = schemas["http://cyclonedx.org/schema/bom-1.6.SNAPSHOT.schema.json"]
    resolver = jsonschema.RefResolver(main["$id"], main, store=schemas)
    return jsonschema.Draft7Validator(main, resolver=resolver)


def archive_files(path):
    files = {}
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                if not info.is_dir():
                    files[info.filename] = archive.read(info)
    else:
        with tarfile.open(path) as archive:
            for member in archive.getmembers():
                if member.isfile():
                    files[member.name] = archive.extractfile(member).read()
    return files


def binutils_imports(name, data):
    """What objdump or readelf says the file imports; None for no binary."""
    if data[:2] == b"MZ":
        command, pattern = ["objdump", "-p"], r"DLL Name: (\S+)"
    elif data[:4] == b"\x7fELF":
        command, pattern = ["readelf", "-d"], r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]"
    else:
        return None
    with tempfile.NamedTemporaryFile(suffix=os.path.basename(name)) as f:
        f.write(data)
        f.flush()
        out = subprocess.run(command + [f.name], capture_output=True, text=True, check=True).stdout
    return re.findall(pattern, out)


# The shared libraries that stand for a run-time which can be linked in.
SHARED_RUNTIME = {"libstdc++": re.compile(r"libstdc\+\+(\.so\.\d+|-\d+\.dll)$", re.I),
                  "libgcc": re.compile(r"libgcc_s(\.so\.\d+|_[a-z0-9_-]+\.dll)$", re.I)}
# What every package's tool carries inside it.
TOOL_RUN_TIMES = {"libstdc++", "libgcc"}


def linked_in_faults(name, component, found):
    """The run-times listed within the component of the binary NAME, which
    imports FOUND."""
    faults = []
    inside = component.get("components", [])
    for c in inside:
        if c.get("type") != "library" or not re.match(r"\d+\.\d+", str(c.get("version"))):
            faults.append(f"{name}: linked in {c}: wanted a library with a version")
        pattern = SHARED_RUNTIME.get(c.get("name"))
        if pattern and any(pattern.search(i) for i in found):
            faults.append(f"{name}: lists {c.get('name')} linked in, yet imports it: {found}")
    if os.path.basename(name) in ("tolvdmi", "tolvdmi.exe"):
        names = {c.get("name") for c in inside}
        if not TOOL_RUN_TIMES <= names:
            faults.append(f"{name}: linked in {sorted(names)}, wanted {sorted(TOOL_RUN_TIMES)} among them")
    return faults


def check(schema, version, epoch, bom_path, archive, faults):
    def fault(text):
        faults.append(f"{bom_path}: {text}")

    with open(bom_path) as f:
        bom = json.load(f)
    for error in schema.iter_errors(bom):
        fault(f"schema: {'/'.join(map(str, error.absolute_path))}: {error.message[:200]}")
    if bom.get("specVersion") != "1.6":
        fault(f"specVersion {bom.get('specVersion')}")
    if not re.fullmatch(r"urn:uuid:[0-9a-f-]{36}", bom.get("serialNumber", "")):
        fault(f"serialNumber {bom.get('serialNumber')}")
    metadata = bom.get("metadata", {})
    subject = metadata.get("component", {})
    if (subject.get("name"), subject.get("version"), subject.get("licenses")) != \
            ("tolvdmi", version, [{"license": {"id": "MIT"}}]):
        fault(f"metadata.component {subject}")
    wanted_time = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))
    if metadata.get("timestamp") != wanted_time:
        fault(f"metadata.timestamp {metadata.get('timestamp')}, wanted {wanted_time}")
    tools = metadata.get("tools", {}).get("components", [])
    roles = {t.get("description") for t in tools if t.get("name") and t.get("version")}
    if not {"compiler", "linker", "archiver"} <= roles:
        fault(f"metadata.tools {tools}: wanted a compiler, a linker and an archiver with versions")
    for t in tools:
        # A version a buyer can look up, as "12.2.0" or Debian's
        # "12.2.0-14+deb12u1+25.2+b1", not "12-win32".
        if not re.match(r"\d+\.\d+", str(t.get("version"))):
            fault(f"metadata.tools: {t.get('name')} version {t.get('version')!r} is no version number")

    components = {c.get("bom-ref"): c for c in bom.get("components", [])}
    listed = {c["name"]: c for c in components.values() if c.get("type") == "file"}
    files = archive_files(archive)
    if sorted(listed) != sorted(files):
        fault(f"file components {sorted(listed)}, the archive holds {sorted(files)}")
    for name, data in files.items():
        hashes = listed.get(name, {}).get("hashes", [])
        if hashes != [{"alg": "SHA-256", "content": hashlib.sha256(data).hexdigest()}]:
            fault(f"{name}: hashes {hashes}, not the archive's bytes")

    entries = {}
    for entry in bom.get("dependencies", []):
        if entry.get("ref") in entries:
            fault(f"two dependency entries for {entry.get('ref')}")
        entries[entry.get("ref")] = entry.get("dependsOn", [])
    binaries = {}
    for name, data in files.items():
        found = binutils_imports(name, data)
        if found is not None:
            binaries[name] = found
    system = set()
    for name, found in sorted(binaries.items()):
        ref = listed.get(name, {}).get("bom-ref")
        if ref not in entries:
            fault(f"{name}: no dependency entry")
            continue
        named = []
        for target in entries[ref]:
            c = components.get(target)
            if c is None:
                fault(f"{name}: depends on {target}, which is no component")
            elif c.get("type") == "library":
                named.append(c["name"].lower())
                system.add(c["name"].lower())
            else:
                named.append(os.path.basename(c["name"]).lower())
        if sorted(named) != sorted(set(i.lower() for i in found)):
            fault(f"{name}: depends on {sorted(named)}, imports {found}")
        for text in linked_in_faults(name, listed[name], found):
            fault(text)
    refs_of_binaries = {listed[n]["bom-ref"] for n in binaries if n in listed}
    if set(entries) - refs_of_binaries:
        fault(f"dependency entries for what is no binary: {sorted(set(entries) - refs_of_binaries)}")
    libraries = {c["name"].lower() for c in components.values() if c.get("type") == "library"}
    if libraries != system:
        fault(f"library components {sorted(libraries)}, imported {sorted(system)}")
    if not system:
        fault("no system library at all: the imports were not read")


def main():
    schema_dir, version, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    pairs = sys.argv[4:]
    schema = validator(schema_dir)
    faults = []
    for bom_path, archive in zip(pairs[::2], pairs[1::2]):
        check(schema, version, epoch, bom_path, archive, faults)
    if faults:
        print("\n".join(faults))
        return 1
    print(f"bills of materials valid and true to their archives: {', '.join(pairs[::2])}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
