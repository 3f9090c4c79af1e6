"""Writes the Python wheels of TolvDmi into DIST from the stage folders of the
release packages:

    python_wheels.py DIST VERSION WIN32_STAGE WIN64_STAGE LINUX_STAGE

tolvdmi-VERSION-py3-none-win32.whl      TOLVDMI.dll, TolvHwIo.dll (32-bit)
tolvdmi-VERSION-py3-none-win_amd64.whl  the same, 64-bit
tolvdmi-VERSION-py3-none-manylinux_2_17_x86_64.manylinux2014_x86_64.whl
                                        libtolvdmi.so.3
Each holds the package tolvdmi/: bindings/python/tolvdmi.py as its
__init__.py (the same bytes in all three) and the library beside it, which
tolvdmi.load() takes when given no path. The manylinux tag is checked, not
assumed: the library may need no shared library outside the manylinux2014
set and no symbol version newer than it allows (glibc 2.17), or no wheel is
written. Written with archive.write_zip, so the same commit gives the same
bytes.
"""
import base64
import hashlib
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from archive import write_zip  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

SUMMARY = ("The BIOS, base board and processor facts of the DMI (SMBIOS) table, "
           "through TOLVDMI.dll or libtolvdmi.so.3")
REQUIRES_PYTHON = ">=3.6"  # the module's f-strings

# The manylinux2014 policy: the libraries a wheel may take from the system,
# and the newest version of each symbol-version family it may need.
MANYLINUX_TAGS = ["manylinux_2_17_x86_64", "manylinux2014_x86_64"]
MANYLINUX_LIBRARIES = {"libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libpthread.so.0",
                       "libgcc_s.so.1", "libstdc++.so.6", "libutil.so.1", "libresolv.so.2",
                       "libnsl.so.1", "libcrypt.so.1"}
MANYLINUX_NEWEST = {"GLIBC": (2, 17), "CXXABI": (1, 3, 7), "GLIBCXX": (3, 4, 19), "GCC": (4, 8, 0)}


def elf_needs(path):
    """What the ELF file PATH needs of the system, as objdump reads it: the
    libraries it names (DT_NEEDED), and each symbol version it asks of them
    as (family, version), e.g. ("GLIBC", (2, 14))."""
    dump = subprocess.run(["objdump", "-p", path], check=True, stdout=subprocess.PIPE,
                          universal_newlines=True).stdout
    needed = re.findall(r"^\s+NEEDED\s+(\S+)$", dump, re.M)
    versions = [(family, tuple(int(part) for part in number.split(".")))
                for family, number in re.findall(r"\s0x[0-9a-f]+ 0x\d+ \d+ ([A-Z]+)_([0-9.]+)$", dump, re.M)]
    return needed, versions


def newest_glibc(versions):
    """The newest GLIBC_ version among VERSIONS (as elf_needs gives them)."""
    return max([found for family, found in versions if family == "GLIBC"] + [(2, 2, 5)])


def manylinux_faults(library):
    """What keeps LIBRARY from the manylinux2014 policy, and the newest
    GLIBC_ version it needs."""
    needed, versions = elf_needs(library)
    faults = [f"needs {name}, which the policy does not let a wheel take from the system"
              for name in needed if name not in MANYLINUX_LIBRARIES]
    for family, found in versions:
        newest = MANYLINUX_NEWEST.get(family)
        if newest is None or found > newest:
            faults.append(f"needs {family}_{'.'.join(map(str, found))}, newer than the policy allows")
    return faults, ".".join(map(str, newest_glibc(versions)))


def readme_first_part():
    """README.md from its top to its first second-level heading."""
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        text = f.read()
    return text.split("\n## ", 1)[0].rstrip("\n") + "\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def metadata(version, operating_system):
    return "".join([
        "Metadata-Version: 2.1\n",
        "Name: tolvdmi\n",
        f"Version: {version}\n",
        f"Summary: {SUMMARY}\n",
        "License: MIT\n",
        "Classifier: License :: OSI Approved :: MIT License\n",
        f"Classifier: Operating System :: {operating_system}\n",
        "Classifier: Programming Language :: Python :: 3\n",
        f"Requires-Python: {REQUIRES_PYTHON}\n",
        "Description-Content-Type: text/markdown\n",
        "\n",
        readme_first_part(),
    ])


def write_wheel(dist, version, platform_tags, operating_system, libraries):
    """libraries: (name in tolvdmi/, path)."""
    info = f"tolvdmi-{version}.dist-info"
    wheel = "".join(["Wheel-Version: 1.0\n", "Generator: TolvDmi scripts/package/python_wheels.py\n",
                     "Root-Is-Purelib: false\n"] + [f"Tag: py3-none-{tag}\n" for tag in platform_tags])
    files = [("tolvdmi/__init__.py", read(os.path.join(SOURCE_DIR, "bindings/python/tolvdmi.py")), False)]
    files += [(f"tolvdmi/{name}", read(path), True) for name, path in libraries]
    files += [(f"{info}/METADATA", metadata(version, operating_system).encode(), False),
              (f"{info}/WHEEL", wheel.encode(), False),
              (f"{info}/LICENSE", read(os.path.join(SOURCE_DIR, "LICENSE")), False),
              (f"{info}/top_level.txt", b"tolvdmi\n", False)]
    record = "".join(record_line(name, data) + "\n" for name, data, _ in files) + f"{info}/RECORD,,\n"
    files.append((f"{info}/RECORD", record.encode(), False))
    target = os.path.join(dist, f"tolvdmi-{version}-py3-none-{'.'.join(platform_tags)}.whl")
    write_zip(target, files)
    return target


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    dist, version, win32, win64, linux = sys.argv[1:]
    shared_object = os.path.join(linux, "lib", "libtolvdmi.so.3")
    faults, glibc = manylinux_faults(shared_object)
    if faults:
        sys.exit("package: libtolvdmi.so.3 does not meet manylinux2014, so its wheel cannot carry "
                 "that tag: " + "; ".join(faults))
    for stage, tag in ((win32, "win32"), (win64, "win_amd64")):
        bin_dir = os.path.join(stage, "bin")
        write_wheel(dist, version, [tag], "Microsoft :: Windows",
                    [(name, os.path.join(bin_dir, name)) for name in ("TOLVDMI.dll", "TolvHwIo.dll")])
    write_wheel(dist, version, MANYLINUX_TAGS, "POSIX :: Linux", [("libtolvdmi.so.3", shared_object)])
    print(f"== package: Python wheels (libtolvdmi.so.3 needs glibc {glibc} or later)")


if __name__ == "__main__":
    main()
