"""Checks the test kit in dist/ and that no release archive carries it.

    check_testkit.py DIST VERSION EPOCH

tolvdmi-VERSION-testkit.zip must hold exactly its README.txt (CRLF line
ends), linux/with-window.sh (mode 755), win32/ and win64/TolvHwIo.dll (PE of
their machine, stripped, no link time, no import the GCC build lacked: the
doubles, whose version resource's FileDescription says "test double" and
whose version is the release TolvHwIo.dll's) and the windows/ of WINDOWS,
each NAME.bin of 65536 bytes with NAME.txt (CRLF) beside it; members sorted,
every time EPOCH. The release zips' TolvHwIo.dll must be the real one, and
no release archive may hold a file that names the double's variable.
"""
import gzip
import io
import os
import struct
import subprocess
import sys
import tarfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_package import MACHINES, pe_faults, sorted_names, unknown_imports  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
WINDOWS_SCRIPT = os.path.join(HERE, "..", "..", "scripts", "package", "testkit", "windows.py")
VARIABLE = b"TOLVDMI_TESTKIT_WINDOW"


def version_string(data, key):
    """The value of one String of a PE file's version resource, or None."""
    needle = key.encode("utf-16-le") + b"\0\0"
    at = data.find(needle)
    if at < 6:
        return None
    value_length = struct.unpack_from("<H", data, at - 4)[0]  # in WCHARs, NUL included
    start = at + len(needle)
    start += -start % 4
    return data[start:start + 2 * value_length].decode("utf-16-le").rstrip("\0")


def fixed_version(data):
    """FILEVERSION and PRODUCTVERSION of VS_FIXEDFILEINFO, as four numbers each."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None
    ms, ls, pms, pls = struct.unpack_from("<IIII", data, at + 8)
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF), (pms >> 16, pms & 0xFFFF, pls >> 16,
                                                           pls & 0xFFFF)


def release_members(dist, version):
    """(archive, member name, bytes) of every file of the release archives."""
    for name in sorted(os.listdir(dist)):
        path = os.path.join(dist, name)
        if name.endswith(".zip") and "testkit" not in name:
            with zipfile.ZipFile(path) as archive:
                for info in archive.infolist():
                    if not info.is_dir():
                        yield name, info.filename, archive.read(info)
        elif name.endswith(".tar.gz"):
            with tarfile.open(path) as archive:
                for info in archive.getmembers():
                    if info.isfile():
                        yield name, info.name, archive.extractfile(info).read()


def main():
    dist, version, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
    faults = []
    folder = f"tolvdmi-{version}-testkit"
    cases = subprocess.run([sys.executable, WINDOWS_SCRIPT, "list"], check=True,
                           capture_output=True, text=True).stdout.split()
    wanted = {"README.txt", "linux/", "linux/with-window.sh", "win32/", "win32/TolvHwIo.dll",
              "win64/", "win64/TolvHwIo.dll", "windows/"}
    for case in cases:
        wanted |= {f"windows/{case}.bin", f"windows/{case}.txt"}
    stamp = time.gmtime(epoch - epoch % 2)[:6]

    release_hwio = {}
    for archive, member, data in release_members(dist, version):
        if VARIABLE in data or VARIABLE.decode().encode("utf-16-le") in data:
            faults.append(f"{archive}: {member} names {VARIABLE.decode()}: the test double "
                          "(or part of it) is in a release archive")
        if member.endswith("/bin/TolvHwIo.dll"):
            width = archive.rsplit("-", 1)[1][:-len(".zip")]
            release_hwio[width] = data
            description = version_string(data, "FileDescription")
            if description != "TolvHwIo":
                faults.append(f"{archive}: {member}: FileDescription {description!r}, wanted "
                              "'TolvHwIo' (the release library)")

    with zipfile.ZipFile(os.path.join(dist, folder + ".zip")) as kit:
        infos = kit.infolist()
        names = [i.filename for i in infos]
        if not sorted_names(names):
            faults.append(f"{folder}.zip: members not sorted")
        got = {n[len(folder) + 1:] for n in names if n != folder + "/"}
        if any(not n.startswith(folder + "/") for n in names):
            faults.append(f"{folder}.zip: members outside {folder}/")
        if got != wanted:
            faults.append(f"{folder}.zip: missing {sorted(wanted - got)}, extra {sorted(got - wanted)}")
        for info in infos:
            name = info.filename[len(folder) + 1:]
            if info.date_time != stamp:
                faults.append(f"{info.filename}: time {info.date_time}, wanted {stamp}")
            mode = info.external_attr >> 16
            want = 0o40755 if info.is_dir() else 0o100755 if name.endswith((".sh", ".dll")) else 0o100644
            if mode != want:
                faults.append(f"{info.filename}: mode {mode:o}, wanted {want:o}")
            if info.is_dir():
                continue
            data = kit.read(info)
            if name.endswith(".txt") and (b"\n" in data.replace(b"\r\n", b"") or not data.endswith(b"\r\n")):
                faults.append(f"{info.filename}: not CRLF line ends")
            if name.endswith(".bin") and len(data) != 0x10000:
                faults.append(f"{info.filename}: {len(data)} bytes, not a 64 KiB window")
            if name.endswith(".dll"):
                width = name.split("/")[0]
                faults += pe_faults(info.filename, data, MACHINES[width])
                faults += [f"{info.filename} imports {name}, which the GCC build did not"
                           for name in unknown_imports(width, "testkit/TolvHwIo.dll", data)]
                description = version_string(data, "FileDescription") or ""
                if not description.startswith("TolvHwIo test double"):
                    faults.append(f"{info.filename}: FileDescription {description!r} does not say "
                                  "it is a test double")
                for key in ("OriginalFilename", "InternalName", "ProductName", "FileVersion",
                            "CompanyName"):
                    real = version_string(release_hwio.get(width, b""), key)
                    if version_string(data, key) != real:
                        faults.append(f"{info.filename}: {key} {version_string(data, key)!r}, the "
                                      f"release TolvHwIo.dll's is {real!r}")
                if fixed_version(data) != fixed_version(release_hwio.get(width, b"")) or \
                        fixed_version(data)[0] != tuple(int(p) for p in version.split(".")):
                    faults.append(f"{info.filename}: version {fixed_version(data)}, wanted {version}")
    if faults:
        print("\n".join(faults))
        return 1
    print(f"{dist}: {folder}.zip holds the kit ({len(cases)} windows); the release archives "
          "hold no test double")
    return 0


if __name__ == "__main__":
    sys.exit(main())
