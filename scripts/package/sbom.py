"""Writes the CycloneDX 1.6 bill of materials of one release archive.

    sbom.py ARCHIVE BUILD_DIR VERSION OUT

ARCHIVE is a package's .zip or .tar.gz, BUILD_DIR the CMake build tree its
binaries came from (whose cache names the compiler and the linker). OUT gets:
tolvdmi VERSION under the MIT licence as the subject, the time of
SOURCE_DATE_EPOCH, one `file` component per regular file of the archive
(its path there and its SHA-256), each library a packaged PE or ELF binary
imports by name that the archive does not hold as a `library` component, one
dependency entry per binary naming exactly what it imports, within each
program's component the run-times its link line in BUILD_DIR's build.ninja
takes in statically (-static-libstdc++, -static-libgcc) as `library`
components of their own with the version of the Debian package that holds
them, and the tools that made it with their installed versions. Nothing
depends on the clock or the machine beyond those versions, so the same
archive gives the same bytes.
"""
import glob
import hashlib
import json
import os
import posixpath
import re
import subprocess
import sys
import tarfile
import time
import uuid
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import binaries  # noqa: E402


def archive_files(path):
    """(name, bytes) of each regular file, and {name: target} of each
    symbolic link, with the names as the archive holds them."""
    files, links = [], {}
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            for info in archive.infolist():
                if not info.is_dir():
                    files.append((info.filename, archive.read(info)))
    else:
        with tarfile.open(path) as archive:
            for member in archive.getmembers():
                if member.isfile():
                    files.append((member.name, archive.extractfile(member).read()))
                elif member.issym():
                    links[member.name] = posixpath.normpath(
                        posixpath.join(posixpath.dirname(member.name), member.linkname))
    return sorted(files), links


def resolve(name, links, files):
    """The regular file that NAME is or, through links, points at."""
    for _ in range(len(links) + 1):
        if name in files:
            return name
        if name not in links:
            return None
        name = links[name]
    return None


def tool_version(program):
    """The version a program says it is: the last word of the first line of
    `PROGRAM --version` (GCC, GNU ld, tar and gzip all end it so)."""
    out = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout
    return out.splitlines()[0].split()[-1]


def owning_package(path):
    """(name, version) of the Debian package that installed the file PATH,
    or None. The version is the exact build (e.g. 12.2.0-14+deb12u1+25.2+b1
    of the MinGW-w64 compiler, which says only "12-win32" to --version),
    without an epoch such as clang's and lld's "1:", which only orders
    Debian's own versions."""
    owner = subprocess.run(["dpkg-query", "-S", os.path.realpath(path)], capture_output=True, text=True)
    if owner.returncode == 0:
        package = owner.stdout.splitlines()[0].split(":")[0]
        found = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], capture_output=True, text=True)
        if found.returncode == 0 and found.stdout:
            return package, found.stdout.split(":", 1)[-1]
    return None


def installed_version(program):
    """The version of the Debian package that installed PROGRAM (as
    owning_package gives it), else what the program says."""
    owner = owning_package(program)
    return owner[1] if owner else tool_version(program)


# The run-times a link option takes into the binary: the name they are
# listed by, and the archive the compiler links for them.
STATIC_RUNTIMES = {"-static-libstdc++": ("libstdc++", "libstdc++.a"),
                   "-static-libgcc": ("libgcc", "libgcc.a")}


def link_flags(build_dir):
    """{file name of each program linked in BUILD_DIR: its link options}, from
    the link statements of build.ninja (rules *_EXECUTABLE_LINKER__*, the
    program their first output). A program of C++ code takes in what it
    calls of the run-times so linked; a library given the same options may
    take nothing of them, so libraries are left out. Two programs of one
    name must be linked alike."""
    flags, output = {}, None
    with open(os.path.join(build_dir, "build.ninja")) as f:
        for line in f:
            statement = re.match(r"build ([^:|]+): \S+_EXECUTABLE_LINKER__\S+ ", line)
            if statement:
                output = posixpath.basename(statement.group(1).split()[0])
            elif line.startswith("  LINK_FLAGS = ") and output:
                options = line.split("=", 1)[1].split()
                if flags.setdefault(output, options) != options:
                    raise SystemExit(f"sbom.py: two programs named {output}, linked with other options")
            elif not line.startswith("  "):
                output = None
    return flags


def linked_in(build_dir):
    """{file name of a program: the library components of the run-times
    linked into it}, for the programs whose link line takes them in."""
    compiler = cmake_tools(build_dir)["compiler"]
    found = {}
    for binary, options in sorted(link_flags(build_dir).items()):
        components = []
        for option in sorted(set(options) & set(STATIC_RUNTIMES)):
            name, archive = STATIC_RUNTIMES[option]
            path = subprocess.run([compiler, f"-print-file-name={archive}"], capture_output=True,
                                  text=True, check=True).stdout.strip()
            package, version = owning_package(path) or (None, None)
            if package is None:
                raise SystemExit(f"sbom.py: {archive} of {compiler} ({path}) is no installed package's")
            components.append({"type": "library", "name": name, "version": version,
                               "description": f"linked in statically ({option}), from the Debian "
                                              f"package {package}"})
        if components:
            found[binary] = components
    return found


def cmake_tools(build_dir):
    """The C++ compiler and the linker CMake found for BUILD_DIR: the
    compiler as CMake's compiler check recorded it (a toolchain file sets it
    outside the cache), the linker from the cache."""
    found = {}
    checks = glob.glob(os.path.join(build_dir, "CMakeFiles", "*", "CMakeCXXCompiler.cmake"))
    with open(checks[0]) as f:
        found["compiler"] = re.search(r'set\(CMAKE_CXX_COMPILER "([^"]+)"\)', f.read()).group(1)
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        found["linker"] = re.search(r"^CMAKE_LINKER:FILEPATH=(.*)$", f.read(), re.M).group(1)
    return found


def tools(archive, build_dir):
    found = sorted(cmake_tools(build_dir).items())
    if archive.endswith(".zip"):
        made = [{"type": "application", "name": "Python zipfile", "version": "%d.%d.%d" % sys.version_info[:3],
                 "description": "archiver"}]
    else:
        made = [{"type": "application", "name": n, "version": tool_version(n), "description": "archiver"}
                for n in ("tar", "gzip")]
    return [{"type": "application", "name": os.path.basename(os.path.realpath(path)),
             "version": installed_version(path), "description": role} for role, path in found] + made


def bom(archive, build_dir, version):
    files, links = archive_files(archive)
    names = {name for name, _ in files}
    static = linked_in(build_dir)
    components, dependencies, libraries = [], [], {}
    for name, data in files:
        components.append({"type": "file", "bom-ref": f"file:{name}", "name": name,
                           "hashes": [{"alg": "SHA-256", "content": hashlib.sha256(data).hexdigest()}]})
        imported = binaries.imports(data)
        if imported is None:
            continue
        if posixpath.basename(name) in static:
            components[-1]["components"] = [
                dict(c, **{"bom-ref": f"linked:{name}:{c['name']}"}) for c in static[posixpath.basename(name)]]
        refs = []
        for library in imported:
            # A library the archive holds beside the binary (or in a lib/
            # folder next to its bin/) is that file; any other is the system's.
            folder = posixpath.dirname(name)
            beside = [posixpath.join(folder, library),
                      posixpath.normpath(posixpath.join(folder, "..", "lib", library))]
            held = next((r for r in (resolve(b, links, names) for b in beside) if r), None)
            if held:
                refs.append(f"file:{held}")
            else:
                key = library.lower()
                libraries.setdefault(key, {"type": "library", "bom-ref": f"library:{key}", "name": library})
                refs.append(f"library:{key}")
        dependencies.append({"ref": f"file:{name}", "dependsOn": sorted(set(refs))})
    components.extend(libraries[k] for k in sorted(libraries))
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    with open(archive, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    document = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        # Derived from the archive's bytes: the same archive, the same serial.
        "serialNumber": "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, f"tolvdmi:{version}:sha256:{digest}")),
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch)),
            "tools": {"components": tools(archive, build_dir)},
            "component": {"type": "library", "bom-ref": "tolvdmi", "name": "tolvdmi", "version": version,
                          "licenses": [{"license": {"id": "MIT"}}]},
        },
        "components": components,
        "dependencies": dependencies,
    }
    return document


def main():
    archive, build_dir, version, out = sys.argv[1:]
    with open(out, "w") as f:
        json.dump(bom(archive, build_dir, version), f, indent=2, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
