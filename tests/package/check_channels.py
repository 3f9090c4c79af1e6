"""Checks the Python wheels and the NuGet package of dist/ member by member,
against the release archives they take their binaries from.

    check_channels.py DIST VERSION

Each wheel: RECORD names every other member once with its SHA-256 and
size; WHEEL's tags are the file name's, Root-Is-Purelib false; METADATA's
name, version, licence and Requires-Python; tolvdmi/__init__.py the same
bytes as bindings/python/tolvdmi.py; the library beside it the bytes of the
release archive of its platform. The NuGet package: the nuspec's fields,
every part's extension typed in [Content_Types].xml, the relationships'
targets present, each width's DLL pair the bytes of its zip, the Linux
library the tar's, its own readme, and the dllmap its targets copy for Mono
naming the library they copy.
"""
import base64
import hashlib
import os
import re
import sys
import tarfile
import xml.etree.ElementTree as ElementTree
import zipfile

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
faults = []


def fault(text):
    faults.append(text)


def zip_member(path, name):
    with zipfile.ZipFile(path) as archive:
        return archive.read(name)


def check_wheel(path, version, platform_tag, libraries):
    """libraries: name in tolvdmi/ -> its bytes in the release archive."""
    name = os.path.basename(path)
    with zipfile.ZipFile(path) as wheel:
        members = {n: wheel.read(n) for n in wheel.namelist()}
    info = f"tolvdmi-{version}.dist-info/"
    expected = {"tolvdmi/__init__.py", *(f"tolvdmi/{n}" for n in libraries),
                *(info + n for n in ("METADATA", "WHEEL", "RECORD", "LICENSE", "top_level.txt"))}
    if set(members) != expected:
        fault(f"{name}: members {sorted(members)}, expected {sorted(expected)}")
        return
    record = {}
    for line in members[info + "RECORD"].decode().splitlines():
        member, digest, size = line.rsplit(",", 2)
        if member in record:
            fault(f"{name}: RECORD names {member} twice")
        record[member] = (digest, size)
    for member, data in members.items():
        want = ("", "") if member == info + "RECORD" else (
            "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode(),
            str(len(data)))
        if record.get(member) != want:
            fault(f"{name}: RECORD has {record.get(member)} for {member}, expected {want}")
    headers = {}
    for line in members[info + "WHEEL"].decode().splitlines():
        key, _, value = line.partition(": ")
        headers.setdefault(key, []).append(value)
    tags = [f"py3-none-{t}" for t in platform_tag.split(".")]
    if headers.get("Tag") != tags or headers.get("Root-Is-Purelib") != ["false"]:
        fault(f"{name}: WHEEL says {headers}, expected the tags {tags} and Root-Is-Purelib false")
    metadata = members[info + "METADATA"].decode()
    head, _, description = metadata.partition("\n\n")
    for line in ("Name: tolvdmi", f"Version: {version}", "License: MIT", "Requires-Python: >=3.6"):
        if line not in head.splitlines():
            fault(f"{name}: METADATA lacks {line!r}")
    if not description.startswith("# TolvDmi\n") or "\n## " in description:
        fault(f"{name}: METADATA's description is not the README's first part")
    if members["tolvdmi/__init__.py"] != open(os.path.join(SOURCE_DIR, "bindings/python/tolvdmi.py"), "rb").read():
        fault(f"{name}: tolvdmi/__init__.py is not bindings/python/tolvdmi.py")
    for library, data in libraries.items():
        if members[f"tolvdmi/{library}"] != data:
            fault(f"{name}: tolvdmi/{library} is not the release archive's")


def check_nupkg(path, version, pairs, shared_object):
    """pairs: runtime folder -> {DLL name: bytes of its zip}; shared_object:
    the tar's library."""
    name = os.path.basename(path)
    with zipfile.ZipFile(path) as package:
        members = {n: package.read(n) for n in package.namelist()}
    if any(n.endswith("/") for n in members):
        fault(f"{name}: folder entries, which a package must not have")
    manifest = ElementTree.fromstring(members.get("Tolv.TolvDmi.nuspec", b"<none/>"))
    ns = {"n": "http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd"}
    want = {"id": "Tolv.TolvDmi", "version": version, "license": "MIT", "readme": "README.md"}
    for field, value in want.items():
        element = manifest.find(f"n:metadata/n:{field}", ns)
        if element is None or element.text != value:
            fault(f"{name}: nuspec's {field} is not {value!r}")
    license_type = manifest.find("n:metadata/n:license", ns)
    if license_type is None or license_type.get("type") != "expression":
        fault(f"{name}: the licence is not an expression")
    for field in ("authors", "description"):
        if not (manifest.findtext(f"n:metadata/n:{field}", "", ns)).strip():
            fault(f"{name}: nuspec without {field}")
    if "README.md" not in members:
        fault(f"{name}: no README.md")
    types = ElementTree.fromstring(members["[Content_Types].xml"])
    typed = {d.get("Extension").lower() for d in types}
    for member in members:
        extension = member.rsplit(".", 1)[-1].lower()
        if member != "[Content_Types].xml" and extension not in typed:
            fault(f"{name}: {member}'s extension has no content type")
    for relationship in ElementTree.fromstring(members["_rels/.rels"]):
        if relationship.get("Target").lstrip("/") not in members:
            fault(f"{name}: the relationship to {relationship.get('Target')} names no part")
    if not any(m.startswith("package/services/metadata/core-properties/") and m.endswith(".psmdcp")
               for m in members):
        fault(f"{name}: no core-properties part")
    for framework in ("net45", "netstandard2.0"):
        if f"lib/{framework}/Tolv.TolvDmi.dll" not in members:
            fault(f"{name}: no lib/{framework}/Tolv.TolvDmi.dll")
    if "build/net45/Tolv.TolvDmi.targets" not in members:
        fault(f"{name}: no build/net45/Tolv.TolvDmi.targets")
    for runtime, dlls in pairs.items():
        for dll, data in dlls.items():
            if members.get(f"runtimes/{runtime}/native/{dll}") != data:
                fault(f"{name}: runtimes/{runtime}/native/{dll} is not the zip's")
    if members.get("runtimes/linux-x64/native/libtolvdmi.so.3") != shared_object:
        fault(f"{name}: runtimes/linux-x64/native/libtolvdmi.so.3 is not the tar's library")
    with open(os.path.join(SOURCE_DIR, "scripts/package/README-nuget.md"), "rb") as f:
        if members.get("README.md") != f.read():
            fault(f"{name}: README.md is not the package's readme (scripts/package/README-nuget.md)")
    # The targets copy the Linux library into x64/ and the dllmap beside the
    # assembly; the dllmap must send TOLVDMI.dll to that copy.
    targets = members.get("build/net45/Tolv.TolvDmi.targets", b"").decode()
    config = members.get("build/net45/Tolv.TolvDmi.dll.config", b"<none/>")
    maps = [(m.get("dll"), m.get("target")) for m in ElementTree.fromstring(config).iter("dllmap")]
    if maps != [("TOLVDMI.dll", "x64/libtolvdmi.so.3")]:
        fault(f"{name}: Tolv.TolvDmi.dll.config maps {maps}, wanted TOLVDMI.dll to x64/libtolvdmi.so.3")
    if not re.search(r'Include="[^"]*\\runtimes\\linux-x64\\native\\libtolvdmi\.so\.3">\s*<Width>x64</Width>',
                     targets) or "Tolv.TolvDmi.dll.config" not in targets:
        fault(f"{name}: the targets do not copy libtolvdmi.so.3 into x64/ and the dllmap beside the assembly")


def main():
    dist, version = sys.argv[1:]
    pairs = {}
    for width, runtime in (("win32", "win-x86"), ("win64", "win-x64")):
        archive = os.path.join(dist, f"tolvdmi-{version}-{width}.zip")
        pairs[runtime] = {d: zip_member(archive, f"tolvdmi-{version}-{width}/bin/{d}")
                          for d in ("TOLVDMI.dll", "TolvHwIo.dll")}
    for width, tag in (("win-x86", "win32"), ("win-x64", "win_amd64")):
        check_wheel(os.path.join(dist, f"tolvdmi-{version}-py3-none-{tag}.whl"), version, tag, pairs[width])
    with tarfile.open(os.path.join(dist, f"tolvdmi-{version}-linux-x86_64.tar.gz")) as tar:
        shared_object = tar.extractfile(f"tolvdmi-{version}-linux-x86_64/lib/libtolvdmi.so.{version}").read()
    linux_tag = "manylinux_2_17_x86_64.manylinux2014_x86_64"
    check_wheel(os.path.join(dist, f"tolvdmi-{version}-py3-none-{linux_tag}.whl"), version, linux_tag,
                {"libtolvdmi.so.3": shared_object})
    check_nupkg(os.path.join(dist, f"Tolv.TolvDmi.{version}.nupkg"), version, pairs, shared_object)
    for text in faults:
        print(f"check_channels: {text}")
    if faults:
        sys.exit(1)
    print("== channels: the wheels and the NuGet package are well-formed and carry the archives' binaries")


if __name__ == "__main__":
    main()
