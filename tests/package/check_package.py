"""Checks the archives of dist/ member by member.

    check_package.py DIST VERSION EPOCH SOURCE_DIR

Each Windows zip (tolvdmi-VERSION-win32.zip and -win64.zip, whose binaries
must be of their own machine, x86 or x64) and the Linux tar must hold
exactly the files a package is made of (bindings/ aside, which both must
carry alike when present), all under one folder named as the archive, with
every time EPOCH, owners 0 and the usual modes; a zip's texts (README.txt,
LICENSE, CHANGELOG.md, CALLERS.txt) with CRLF line ends. CHANGELOG.md must
be SOURCE_DIR's, CALLERS.txt what SOURCE_DIR's README.md and
docs/failures.md give, and the build lines of the tar's README.txt
(pkg-config, find_package) the README's own. The tar's bin/tolvdmi must bind
no C++ or GCC run-time dynamically (only libc.so.6 and the dynamic loader)
and need no glibc newer than the README names for it; beside each artifact
of dist/ its bill of materials (NAME.cdx.json). The Windows binaries must
import no function the GCC build did not (tests/win32/known_imports.txt), be
stripped (no COFF symbol table, no .debug sections), carry no link time (a
file header time stamp that lld's reproducible-build mark says is a hash of
the contents) and ask for the Windows GNU ld asked for (OS 4.0; subsystem
4.0, 5.2 for x64); no binary may hold SOURCE_DIR (the folder the package was
built in).
"""
import io
import os
import posixpath
import re
import sys
import tarfile
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "package"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "win32"))
from callers_text import callers_text  # noqa: E402
from known_imports import unknown_imports  # noqa: E402
import binaries  # noqa: E402
from python_wheels import elf_needs, newest_glibc  # noqa: E402

WINDOWS = ["CALLERS.txt", "CHANGELOG.md", "LICENSE", "README.txt", "TOLVDMI.def", "bin/", "bin/TOLVDMI.dll", "bin/TolvHwIo.dll",
           "bin/tolvdmi.exe", "include/", "include/tolvdmi.h", "lib/", "lib/TOLVDMI.lib",
           "lib/libTOLVDMI.dll.a"]
WINDOWS_EXECUTABLE = {"bin/", "include/", "lib/", "bin/TOLVDMI.dll", "bin/TolvHwIo.dll",
                      "bin/tolvdmi.exe"}
# The texts a Windows user opens in Notepad: CRLF line ends.
WINDOWS_TEXTS = {"README.txt", "LICENSE", "CHANGELOG.md", "CALLERS.txt"}


def linux_members(version):
    major = version.split(".")[0]
    return {
        "CALLERS.txt": "file", "CHANGELOG.md": "file", "LICENSE": "file", "README.txt": "file", "bin/": "dir", "bin/tolvdmi": "program",
        "include/": "dir", "include/tolvdmi.h": "file", "lib/": "dir",
        f"lib/libtolvdmi.so.{version}": "file", f"lib/libtolvdmi.so.{major}": f"-> libtolvdmi.so.{version}",
        "lib/libtolvdmi.so": f"-> libtolvdmi.so.{major}", "lib/pkgconfig/": "dir",
        "lib/pkgconfig/tolvdmi.pc": "file", "lib/cmake/": "dir", "lib/cmake/TolvDmi/": "dir",
        "lib/cmake/TolvDmi/TolvDmiConfig.cmake": "file",
        "lib/cmake/TolvDmi/TolvDmiConfigVersion.cmake": "file",
        "lib/cmake/TolvDmi/TolvDmiTargets.cmake": "file",
        "lib/cmake/TolvDmi/TolvDmiTargets-release.cmake": "file",
    }


# The PE machine of each Windows package's binaries.
MACHINES = {"win32": 0x14C, "win64": 0x8664}
# The OS and subsystem versions each machine's files ask for: NT 4.0 (for
# x64 the subsystem of its first Windows, 5.2). A later one makes Windows
# refuse the file where an earlier one would run it.
WINDOWS_VERSIONS = {0x14C: ((4, 0), (4, 0)), 0x8664: ((4, 0), (5, 2))}
REPRODUCIBLE_MARK = 16  # IMAGE_DEBUG_TYPE_REPRO


def pe_faults(name, data, machine):
    """Machine, link time, Windows versions, symbol table and debug sections
    of a PE file."""
    try:
        header = binaries.pe_header(data)
    except ValueError:
        return [f"{name}: not a PE file"]
    faults = []
    if header["machine"] != machine:
        faults.append(f"{name}: machine {header['machine']:#x}, wanted {machine:#x}")
    marks = [stamp for kind, stamp, _, _ in binaries.pe_debug_entries(data) if kind == REPRODUCIBLE_MARK]
    if header["stamp"] != 0 and marks != [header["stamp"]]:
        faults.append(f"{name}: link time {header['stamp']} in the file header")
    versions = (header["os_version"], header["subsystem_version"])
    if versions != WINDOWS_VERSIONS.get(machine, versions):
        faults.append(f"{name}: OS and subsystem versions {versions}, wanted {WINDOWS_VERSIONS[machine]}")
    if header["symbols_at"] != 0 or header["symbols"] != 0:
        faults.append(f"{name}: a COFF symbol table of {header['symbols']} symbols")
    for section, *_ in header["sections"]:
        if section.startswith(".debug") or section.startswith("/"):
            faults.append(f"{name}: section {section}")
    return faults


def generated_texts(source, version):
    """{member: bytes} of the texts a package carries as the sources give them."""
    with open(os.path.join(source, "CHANGELOG.md"), "rb") as f:
        changelog = f.read()
    callers = callers_text(source, version)
    # Every row of the failure table, whole, and the README's section by its
    # title: what a caller needs must not be cut on the way.
    with open(os.path.join(source, "docs", "failures.md"), encoding="utf-8") as f:
        rows = [line for line in f.read().splitlines() if line.startswith("|")]
    lines = set(callers.splitlines())
    missing = [row for row in rows if row not in lines]
    if missing or "what every caller must know" not in callers.splitlines()[0] or not rows:
        sys.exit(f"CALLERS.txt leaves out {missing or 'the README section'}")
    return {"CHANGELOG.md": changelog, "CALLERS.txt": callers.encode()}


def text_faults(path, member, data, texts):
    """A generated text that is not what the sources give (line ends aside)."""
    if member in texts and data.replace(b"\r\n", b"\n") != texts[member]:
        return [f"{path}: {member} is not what the sources give (written by scripts/package.sh)"]
    return []


# The lines of the Linux package's README.txt that the README must give too.
BUILD_LINE = re.compile(r"pkg-config --define-prefix|find_package\(TolvDmi|TolvDmi::tolvdmi")


def build_line_faults(path, readme_txt, source):
    """The tar's README.txt and the README give the same build lines."""
    def lines(text):
        return {" ".join(line.split()) for line in text.splitlines() if BUILD_LINE.search(line)}
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = lines(f.read())
    ours = lines(readme_txt.decode())
    if len(ours) < 3:
        return [f"{path}: README.txt lacks the pkg-config or find_package lines: {sorted(ours)}"]
    return [f"{path}: README.txt gives {line!r}, README.md does not" for line in sorted(ours - readme)]


# What the Linux tool may bind: the C library and the loader, nothing more.
TOOL_LIBRARIES = {"libc.so.6", "ld-linux-x86-64.so.2"}
# The README's words for the glibc the tool needs.
TOOL_GLIBC = re.compile(r"`bin/tolvdmi` carries its C\+\+ and GCC run-times .*? needs only "
                        r"`libc\.so\.6`: glibc (\d+)\.(\d+) or later")


def tool_faults(path, data, source):
    """The tar's tool binds only TOOL_LIBRARIES and no glibc newer than the
    README says it needs."""
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        named = TOOL_GLIBC.search(" ".join(f.read().split()))
    if named is None:
        return [f"{path}: README.md names no glibc for bin/tolvdmi"]
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        needed, versions = elf_needs(f.name)
    faults = [f"{path}: bin/tolvdmi binds {name}: its C++ and GCC run-times belong inside it"
              for name in needed if name not in TOOL_LIBRARIES]
    newest = newest_glibc(versions)
    if newest > tuple(int(n) for n in named.groups()):
        faults.append(f"{path}: bin/tolvdmi needs glibc {'.'.join(map(str, newest))}, "
                      f"the README says {'.'.join(named.groups())}")
    return faults


def sorted_names(names):
    return names == sorted(names, key=lambda n: n.rstrip("/").split("/"))


def check_zip(path, folder, epoch, forbidden, texts, faults):
    machine = MACHINES[folder.rsplit("-", 1)[1]]
    stamp = time.gmtime(epoch - epoch % 2)[:6]  # a zip's times have 2-second steps
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        names = [i.filename for i in infos]
        if not sorted_names(names):
            faults.append(f"{path}: members not sorted")
        inner = []
        for info in infos:
            if not info.filename.startswith(folder + "/"):
                faults.append(f"{path}: {info.filename} outside {folder}/")
                continue
            member = info.filename[len(folder) + 1:]
            if member:
                inner.append(member)
            if info.date_time != stamp:
                faults.append(f"{path}: {info.filename} dated {info.date_time}")
            mode = info.external_attr >> 16
            wanted = 0o40755 if info.is_dir() else 0o100755 if member in WINDOWS_EXECUTABLE else 0o100644
            if mode != wanted:
                faults.append(f"{path}: {info.filename} mode {mode:o}, wanted {wanted:o}")
            if info.is_dir():
                continue
            data = archive.read(info)
            if forbidden in data:
                faults.append(f"{path}: {info.filename} holds the build folder's path")
            if member.endswith((".dll", ".exe")):
                faults.extend(pe_faults(f"{path}: {member}", data, machine))
                width = folder.rsplit("-", 1)[1]
                faults.extend(f"{path}: {member} imports {name}, which the GCC build did not"
                              for name in unknown_imports(width, posixpath.basename(member), data))
            if member in WINDOWS_TEXTS and data.count(b"\n") != data.count(b"\r\n"):
                faults.append(f"{path}: {member} has bare LF line ends (Notepad shows one line)")
            faults.extend(text_faults(path, member, data, texts))
    bindings = sorted(m for m in inner if m.startswith("bindings/"))
    rest = sorted(m for m in inner if not m.startswith("bindings/"))
    if rest != sorted(WINDOWS):
        faults.append(f"{path}: members {rest}, wanted {sorted(WINDOWS)}")
    return bindings


def check_tar(path, folder, version, epoch, forbidden, texts, faults):
    wanted = linux_members(version)
    found = {}
    with tarfile.open(path) as archive:
        members = archive.getmembers()
        names = [m.name + ("/" if m.isdir() else "") for m in members]
        if not sorted_names(names):
            faults.append(f"{path}: members not sorted")
        for m in members:
            if m.name != folder and not m.name.startswith(folder + "/"):
                faults.append(f"{path}: {m.name} outside {folder}/")
                continue
            if (m.uid, m.gid, m.uname, m.gname) != (0, 0, "", "") or m.mtime != epoch:
                faults.append(f"{path}: {m.name}: owner {m.uid}/{m.gid} {m.uname!r}/{m.gname!r}, time {m.mtime}")
            member = m.name[len(folder) + 1:] + ("/" if m.isdir() else "")
            if member in ("", "/"):
                continue
            if m.issym():
                found[member] = f"-> {m.linkname}"
            elif m.isdir():
                found[member] = "dir"
            else:
                found[member] = "program" if m.mode & 0o111 else "file"
                data = archive.extractfile(m).read()
                if forbidden in data:
                    faults.append(f"{path}: {member} holds the build folder's path")
                faults.extend(text_faults(path, member, data, texts))
                if member == "README.txt":
                    faults.extend(build_line_faults(path, data, forbidden.decode()))
                if member == "bin/tolvdmi":
                    faults.extend(tool_faults(path, data, forbidden.decode()))
            if m.isdir() and m.mode != 0o755:
                faults.append(f"{path}: {m.name} mode {m.mode:o}")
    bindings = sorted(m for m in found if m.startswith("bindings/"))
    rest = {k: v for k, v in found.items() if not k.startswith("bindings/")}
    if rest != wanted:
        faults.append(f"{path}: members {sorted(rest.items())}, wanted {sorted(wanted.items())}")
    return bindings


def main():
    dist, version, epoch, forbidden = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].encode()
    faults = []
    bindings = {}
    texts = generated_texts(sys.argv[4], version)
    archives = sorted(os.listdir(dist))
    zips = [a for a in archives if re.fullmatch(rf"tolvdmi-{re.escape(version)}-win(32|64)\.zip", a)]
    tars = [a for a in archives if re.fullmatch(rf"tolvdmi-{re.escape(version)}-linux-x86_64\.tar\.gz", a)]
    if len(zips) != 2 or len(tars) != 1:
        faults.append(f"{dist}: {archives}, wanted the win32 and win64 zips and the linux-x86_64 tar")
    # The Debian packages, the wheels, the NuGet package, the signatures, the
    # test kit and the symbols, which their own suites check.
    others = {a for a in archives if a.endswith(".deb") or re.fullmatch(
        rf"tolvdmi-{re.escape(version)}-(signatures|testkit|symbols)\.zip|tolvdmi-{re.escape(version)}-py3-none-[a-z0-9_.]+\.whl|Tolv\.TolvDmi\.{re.escape(version)}\.nupkg|tolvdmi-{re.escape(version)}-linux-x86_64-debug\.tar\.xz", a)}
    # Beside every artifact its bill of materials (checked by check_bom.py).
    artifacts = set(zips) | set(tars) | others
    boms = {re.sub(r"\.(zip|tar\.gz|tar\.xz|whl|nupkg|deb)$", "", a) + ".cdx.json" for a in artifacts}
    if not boms <= set(archives):
        faults.append(f"{dist}: {archives}: a bill of materials missing, wanted {sorted(boms)}")
    if set(archives) - artifacts - boms - {"SHA256SUMS.p7s"} != {"SHA256SUMS"}:
        faults.append(f"{dist}: {archives}: other files than the archives, the Debian packages, the wheels, "
                      "the NuGet package, the signatures, the test kit, the symbols, their bills of "
                      "materials, SHA256SUMS and its signature")
    for a in zips:
        bindings[a] = check_zip(os.path.join(dist, a), a[:-len(".zip")], epoch, forbidden, texts, faults)
    for a in tars:
        bindings[a] = check_tar(os.path.join(dist, a), a[:-len(".tar.gz")], version, epoch, forbidden, texts, faults)
    if len({tuple(b) for b in bindings.values()}) > 1:
        faults.append(f"the archives carry different bindings: {bindings}")
    if faults:
        print("\n".join(faults))
        return 1
    print(f"{dist}: {', '.join(zips + tars)} hold what they should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
