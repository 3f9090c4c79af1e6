"""Checks the archives of dist/ member by member.

    check_package.py DIST VERSION EPOCH FORBIDDEN_PATH

Each Windows zip (tolvdmi-VERSION-win32.zip and -win64.zip, whose binaries
must be of their own machine, x86 or x64) and the Linux tar must hold
exactly the files a package is made of (bindings/ aside, which both must
carry alike when present), all under one folder named as the archive, with
every time EPOCH, owners 0 and the usual modes; a zip's README.txt and
LICENSE with CRLF line ends. The Windows binaries must be
stripped (no COFF symbol table, no .debug sections) and carry no link time;
no binary may hold FORBIDDEN_PATH (the folder the package was built in).
"""
import io
import os
import re
import struct
import sys
import tarfile
import time
import zipfile

WINDOWS = ["LICENSE", "README.txt", "TOLVDMI.def", "bin/", "bin/TOLVDMI.dll", "bin/TolvHwIo.dll",
           "bin/tolvdmi.exe", "include/", "include/tolvdmi.h", "lib/", "lib/TOLVDMI.lib",
           "lib/libTOLVDMI.dll.a"]
WINDOWS_EXECUTABLE = {"bin/", "include/", "lib/", "bin/TOLVDMI.dll", "bin/TolvHwIo.dll",
                      "bin/tolvdmi.exe"}
# The texts a Windows user opens in Notepad: CRLF line ends.
WINDOWS_TEXTS = {"README.txt", "LICENSE"}


def linux_members(version):
    major = version.split(".")[0]
    return {
        "LICENSE": "file", "README.txt": "file", "bin/": "dir", "bin/tolvdmi": "program",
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


def pe_faults(name, data, machine):
    """Machine, link time, symbol table and debug sections of a PE file."""
    if data[:2] != b"MZ":
        return [f"{name}: not a PE file"]
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return [f"{name}: not a PE file"]
    found, sections, stamp, symbols_at, symbols, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    faults = []
    if found != machine:
        faults.append(f"{name}: machine {found:#x}, wanted {machine:#x}")
    if stamp != 0:
        faults.append(f"{name}: link time {stamp} in the file header")
    if symbols_at != 0 or symbols != 0:
        faults.append(f"{name}: a COFF symbol table of {symbols} symbols")
    table = pe + 24 + optional_size
    for i in range(sections):
        section = data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0").decode("latin-1")
        if section.startswith(".debug") or section.startswith("/"):
            faults.append(f"{name}: section {section}")
    return faults


def sorted_names(names):
    return names == sorted(names, key=lambda n: n.rstrip("/").split("/"))


def check_zip(path, folder, epoch, forbidden, faults):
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
            if member in WINDOWS_TEXTS and data.count(b"\n") != data.count(b"\r\n"):
                faults.append(f"{path}: {member} has bare LF line ends (Notepad shows one line)")
    bindings = sorted(m for m in inner if m.startswith("bindings/"))
    rest = sorted(m for m in inner if not m.startswith("bindings/"))
    if rest != sorted(WINDOWS):
        faults.append(f"{path}: members {rest}, wanted {sorted(WINDOWS)}")
    return bindings


def check_tar(path, folder, version, epoch, forbidden, faults):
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
    archives = sorted(os.listdir(dist))
    zips = [a for a in archives if re.fullmatch(rf"tolvdmi-{re.escape(version)}-win(32|64)\.zip", a)]
    tars = [a for a in archives if re.fullmatch(rf"tolvdmi-{re.escape(version)}-linux-x86_64\.tar\.gz", a)]
    if len(zips) != 2 or len(tars) != 1:
        faults.append(f"{dist}: {archives}, wanted the win32 and win64 zips and the linux-x86_64 tar")
    # The test kit (checked by check_testkit.py) is in dist/, apart from the packages.
    others = set(archives) - set(zips) - set(tars) - {f"tolvdmi-{version}-testkit.zip"}
    if others != {"SHA256SUMS"}:
        faults.append(f"{dist}: {archives}: other files than the archives and SHA256SUMS")
    for a in zips:
        bindings[a] = check_zip(os.path.join(dist, a), a[:-len(".zip")], epoch, forbidden, faults)
    for a in tars:
        bindings[a] = check_tar(os.path.join(dist, a), a[:-len(".tar.gz")], version, epoch, forbidden, faults)
    if len({tuple(b) for b in bindings.values()}) > 1:
        faults.append(f"the archives carry different bindings: {bindings}")
    if faults:
        print("\n".join(faults))
        return 1
    print(f"{dist}: {', '.join(zips + tars)} hold what they should")
    return 0


if __name__ == "__main__":
    sys.exit(main())
