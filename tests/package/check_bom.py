"""Checks the CycloneDX bills of materials of release artifacts against the
CycloneDX 1.6 JSON schema, against the artifacts they describe and against
the Debian packages of this machine.

    check_bom.py SCHEMA_DIR VERSION EPOCH COMMIT PLACE...

PLACE is a folder (every artifact in it, by its ending, must have its
NAME.cdx.json beside it, and every bill its artifact) or one artifact.
SCHEMA_DIR holds bom-1.6.SNAPSHOT.schema.json and the schemas it refers to
(spdx, jsf), as the npm package @cyclonedx/cyclonedx-library ships them.
COMMIT is the full hash the bills must name as the source.

The artifacts are read here with the standard library and dpkg-deb, each
binary with binutils (objdump -p, readelf -d and -S), the Debian packages
with dpkg-query: none of it with the code the bills were written with. A
bill must list every regular file with its SHA-256; for every binary
exactly the libraries it loads (or the file beside it that it loads), the
parts its link put into it, each from a Debian package installed here at
the version and architecture its purl names and holding the files it names;
the tool both nlohmann-json and the C++ run-time (loaded or linked in),
Windows' native binaries MinGW-w64's run-time; and no run-time both linked
in and loaded.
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
import urllib.parse
import zipfile

import jsonschema

ENDINGS = (".zip", ".whl", ".nupkg", ".tar.gz", ".tar.xz", ".deb")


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


def ending(path):
    return next((e for e in ENDINGS if path.endswith(e)), None)


def artifact_files(path):
    """name -> bytes of each regular file; {name: target} of each link (a
    link's target made a path in the artifact)."""
    files, links = {}, {}
    if ending(path) in (".zip", ".whl", ".nupkg"):
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                if not info.is_dir():
                    files[info.filename] = archive.read(info)
    elif path.endswith(".deb"):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["dpkg-deb", "-R", path, root], check=True)
            for folder, _, names in os.walk(root):
                for n in names:
                    full = os.path.join(folder, n)
                    name = os.path.relpath(full, root)
                    if os.path.islink(full):
                        links[name] = os.path.normpath(os.path.join(os.path.dirname(name), os.readlink(full)))
                    elif os.path.isfile(full):
                        with open(full, "rb") as f:
                            files[name] = f.read()
    else:
        with tarfile.open(path) as archive:
            for member in archive.getmembers():
                if member.isfile():
                    files[member.name] = archive.extractfile(member).read()
                elif member.issym():
                    links[member.name] = os.path.normpath(os.path.join(os.path.dirname(member.name),
                                                                       member.linkname))
    return files, links


def binutils_view(name, data):
    """(kind, imports) as binutils see the file: kind "managed", "pe" or
    "elf" for a binary that holds code, None for anything else."""
    if data[:2] == b"MZ":
        command, pattern = ["objdump", "-p"], r"DLL Name: (\S+)"
    elif data[:4] == b"\x7fELF":
        command, pattern = ["readelf", "-d", "-S", "-W"], r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]"
    else:
        return None, None
    with tempfile.NamedTemporaryFile(suffix=os.path.basename(name)) as f:
        f.write(data)
        f.flush()
        out = subprocess.run(command + [f.name], capture_output=True, text=True).stdout
    if data[:2] == b"MZ":
        clr = re.search(r"^Entry e ([0-9a-f]+) [0-9a-f]+ CLR Runtime Header", out, re.M)
        kind = "managed" if clr and int(clr.group(1), 16) else "pe"
    elif re.search(r"\s\.text\s+PROGBITS\s", out):
        kind = "elf"
    else:
        return None, None
    return kind, re.findall(pattern, out)


INSTALLED = {}


def installed(package, arch):
    """(version, architecture) and the files of an installed Debian package."""
    key = (package, arch)
    cache = INSTALLED
    if key not in cache:
        name = package if arch == "all" else f"{package}:{arch}"
        info = subprocess.run(["dpkg-query", "-W", "-f", "${Version} ${Architecture}", name],
                              capture_output=True, text=True)
        listed = subprocess.run(["dpkg-query", "-L", name], capture_output=True, text=True)
        cache[key] = (tuple(info.stdout.split()) if info.returncode == 0 else None,
                      set(listed.stdout.splitlines()))
    return cache[key]


def check_library(component, fault):
    """A library from a Debian package: its purl names the package, version
    and architecture installed here, which holds the files it names (a
    loaded one: a file of its name)."""
    found = re.fullmatch(r"pkg:deb/debian/([^@?]+)@([^?]+)\?arch=([a-z0-9_-]+)", component.get("purl", ""))
    if not found:
        fault(f"{component.get('name')}: purl {component.get('purl')!r}, wanted pkg:deb/debian/NAME@VERSION?arch=ARCH")
        return
    package, version, arch = (urllib.parse.unquote(g) for g in found.groups())
    if component.get("version") != version:
        fault(f"{component['name']}: version {component.get('version')}, its purl says {version}")
    state, files = installed(package, arch)
    if state != (version, arch):
        fault(f"{component['name']}: {package} {version} ({arch}) is not installed here, but {state}")
        return
    properties = component.get("properties", [])
    named = [p["value"] for p in properties if p.get("name") == "tolvdmi:file"]
    if not named:
        fault(f"{component['name']}: names no file of {package}")
    for path in named:
        if path not in files:
            fault(f"{component['name']}: {package} holds no {path}")
    if link_of(component) == "dynamic" and not any(os.path.basename(p) == component["name"] for p in named):
        fault(f"{component['name']}: loaded, but {named} holds no file of that name")


def link_of(component):
    return next((p.get("value") for p in component.get("properties", []) if p.get("name") == "tolvdmi:link"), None)


def check_binary(name, kind, imports, refs, components, listed, links, fault):
    loaded, linked, held = [], [], []
    for ref in refs:
        c = components.get(ref)
        if c is None:
            fault(f"{name}: depends on {ref}, which is no component")
        elif c.get("type") == "file":
            held.append(c["name"])
        elif c.get("type") == "library" and link_of(c) == "dynamic":
            loaded.append(c["name"])
        elif c.get("type") == "library" and link_of(c) == "static":
            linked.append(c["name"])
        else:
            fault(f"{name}: depends on {ref}, neither a file nor a library loaded or linked in")
    folder = os.path.dirname(name)
    wanted_loaded, wanted_held = [], []
    for library in imports:
        beside = [os.path.join(folder, library), os.path.normpath(os.path.join(folder, "..", "lib", library))]
        target = next((b for b in beside if b in listed or b in links), None)
        while target in links:
            target = links[target]
        (wanted_held if target in listed else wanted_loaded).append(target if target in listed else library)
    if sorted(n.lower() for n in loaded) != sorted(set(i.lower() for i in wanted_loaded)):
        fault(f"{name}: loads {sorted(loaded)} says the bill, its imports {sorted(wanted_loaded)}")
    if sorted(held) != sorted(set(wanted_held)):
        fault(f"{name}: depends on the files {sorted(held)}, loads {sorted(wanted_held)} of the artifact")
    if kind == "managed":
        if linked:
            fault(f"{name}: an assembly with parts linked in: {linked}")
        return
    for runtime, dynamic in (("libstdc++", "libstdc++"), ("libgcc", "libgcc_s")):
        if runtime in linked and any(i.lower().startswith(dynamic) for i in imports):
            fault(f"{name}: {runtime} linked in and loaded ({imports}) at once")
    if os.path.basename(name) in ("tolvdmi", "tolvdmi.exe"):
        if "nlohmann-json" not in linked:
            fault(f"{name}: the tool without nlohmann-json")
        if "libstdc++" not in linked and not any(i.startswith("libstdc++") for i in imports):
            fault(f"{name}: the tool neither loads nor links in libstdc++: say what its link puts into it")
    if kind == "pe" and "mingw-w64-crt" not in linked:
        fault(f"{name}: a Windows binary without MinGW-w64's run-time")


def check(schema, version, epoch, commit, bom_path, artifact, faults):
    def fault(text):
        faults.append(f"{os.path.basename(bom_path)}: {text}")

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
    commits = [c.get("uid") for c in subject.get("pedigree", {}).get("commits", [])]
    if commits != [commit]:
        fault(f"metadata.component.pedigree.commits {commits}, wanted the source commit [{commit}]")
    wanted_time = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))
    if metadata.get("timestamp") != wanted_time:
        fault(f"metadata.timestamp {metadata.get('timestamp')}, wanted {wanted_time}")

    components = {c.get("bom-ref"): c for c in bom.get("components", [])}
    listed = {c["name"]: c for c in components.values() if c.get("type") == "file"}
    files, links = artifact_files(artifact)
    if sorted(listed) != sorted(files):
        fault(f"file components {sorted(listed)}, the artifact holds {sorted(files)}")
    for name, data in files.items():
        hashes = listed.get(name, {}).get("hashes", [])
        if hashes != [{"alg": "SHA-256", "content": hashlib.sha256(data).hexdigest()}]:
            fault(f"{name}: hashes {hashes}, not the artifact's bytes")

    entries = {}
    for entry in bom.get("dependencies", []):
        if entry.get("ref") in entries:
            fault(f"two dependency entries for {entry.get('ref')}")
        entries[entry.get("ref")] = entry.get("dependsOn", [])
    binaries = {}
    for name, data in sorted(files.items()):
        kind, imports = binutils_view(name, data)
        if kind is None:
            continue
        binaries[name] = kind
        ref = listed.get(name, {}).get("bom-ref")
        if ref not in entries:
            fault(f"{name}: no dependency entry")
            continue
        check_binary(name, kind, imports, entries[ref], components, listed, links, fault)
    refs_of_binaries = {listed[n]["bom-ref"] for n in binaries if n in listed}
    if set(entries) - refs_of_binaries:
        fault(f"dependency entries for what is no binary: {sorted(set(entries) - refs_of_binaries)}")
    used = {ref for refs in entries.values() for ref in refs}
    for ref, c in components.items():
        if c.get("type") != "library":
            continue
        if ref not in used:
            fault(f"{c.get('name')}: a library no binary depends on")
        if "purl" in c or link_of(c) == "static" or not re.fullmatch(r"[\w.-]+\.dll", c.get("name", ""), re.I):
            check_library(c, fault)

    tools = metadata.get("tools", {}).get("components", [])
    roles = {t.get("description") for t in tools if t.get("name") and t.get("version")}
    wanted_roles = {"archiver"}
    if binaries:
        wanted_roles.add("compiler")
    if set(binaries.values()) - {"managed"}:
        wanted_roles.add("linker")
    if not wanted_roles <= roles:
        fault(f"metadata.tools {tools}: wanted {sorted(wanted_roles)} with versions")
    for t in tools:
        # A version a buyer can look up, as "12.2.0" or Debian's
        # "12.2.0-14+deb12u1+25.2+b1", not "12-win32".
        if not re.match(r"\d+\.\d+", str(t.get("version"))):
            fault(f"metadata.tools: {t.get('name')} version {t.get('version')!r} is no version number")


def pairs_of(place, faults):
    """(bill, artifact) of a folder's artifacts or of one artifact."""
    if not os.path.isdir(place):
        return [(place[:-len(ending(place))] + ".cdx.json", place)]
    names = set(os.listdir(place))
    artifacts = sorted(n for n in names if ending(n))
    bills = {n[:-len(ending(n))] + ".cdx.json" for n in artifacts}
    for name in sorted(names - bills):
        if name.endswith(".cdx.json"):
            faults.append(f"{name}: a bill of materials of no artifact of {place}")
    for bill in sorted(bills - names):
        faults.append(f"{bill}: missing: every artifact of {place} has its bill of materials")
    return [(os.path.join(place, n[:-len(ending(n))] + ".cdx.json"), os.path.join(place, n))
            for n in artifacts if n[:-len(ending(n))] + ".cdx.json" in names]


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    schema_dir, version, epoch, commit = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    schema = validator(schema_dir)
    faults, checked = [], []
    for place in sys.argv[5:]:
        for bom_path, artifact in pairs_of(place, faults):
            if not os.path.exists(bom_path):
                faults.append(f"{bom_path}: missing")
                continue
            check(schema, version, epoch, commit, bom_path, artifact, faults)
            checked.append(os.path.basename(artifact))
    if faults:
        print("\n".join(faults))
        return 1
    print(f"bills of materials valid and true to their artifacts: {', '.join(checked)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
