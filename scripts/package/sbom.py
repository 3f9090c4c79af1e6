"""Writes the CycloneDX 1.6 bill of materials of every release artifact.

    sbom.py DIST VERSION BUILD_DIR...

Each artifact of DIST (a .zip, .whl, .nupkg, .tar.gz, .tar.xz or .deb) gets
NAME.cdx.json beside it, NAME being the artifact's file name without that
ending. BUILD_DIR names the CMake build trees its binaries came from (whose
caches name the compilers and linkers): one for each system and width.

A bill holds: tolvdmi VERSION under the MIT licence as the subject, with the
source commit (its full hash; "uncommitted changes" when the clone had
some), the time of SOURCE_DATE_EPOCH; one `file` component per regular file
of the artifact (its path there, a Debian package's as dpkg-deb -R lays it
out, and its SHA-256); for each linked binary a `library` component for
every part its link put into it (LINKED_IN below) and for every library it
loads by name that the artifact does not hold beside it, each with the
version and the purl of the Debian package it comes from (found with dpkg;
Windows' own DLLs come with Windows and have neither); one dependency
entry per binary naming all of those; and the tools that made it with the
versions of their Debian packages. Nothing depends on the clock or the
clone's path, so the same commit gives the same bytes.
"""
import fnmatch
import glob
import hashlib
import io
import json
import os
import posixpath
import re
import subprocess
import sys
import tarfile
import time
import urllib.parse
import uuid
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import binaries  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The endings of the artifacts, each with the tools that write it.
ARTIFACTS = {".zip": ["python"], ".whl": ["python"], ".nupkg": ["python"],
             ".tar.gz": ["tar", "gzip"], ".tar.xz": ["tar", "xz"], ".deb": ["dpkg-deb"]}

# What each part of a link is: its component's name and description and
# the files it is made of, found as the binary's compiler finds them
# (-print-file-name) or, for a header-only library, in the folder the build
# tree's cache names. "@imports" stands for the import libraries of the
# DLLs the binary imports.
PARTS = {
    "libstdc++": ("libstdc++", "GCC's C++ run-time, linked in statically", ["libstdc++.a"]),
    "libgcc": ("libgcc", "GCC's run-time support, linked in statically", ["libgcc.a", "libgcc_eh.a"]),
    "gcc-startup": ("gcc-startup", "GCC's start-up code, linked in statically", ["crtbegin.o", "crtend.o"]),
    "gcc-startup-pic": ("gcc-startup", "GCC's start-up code of a shared object or position-independent "
                        "program, linked in statically", ["crtbeginS.o", "crtendS.o"]),
    "mingw-w64-crt-dll": ("mingw-w64-crt", "MinGW-w64's run-time: a DLL's start-up code, its additions to "
                          "msvcrt.dll and the import libraries of the DLLs it imports, linked in statically",
                          ["dllcrt2.o", "libmingw32.a", "libmingwex.a", "libmoldname.a", "@imports"]),
    "mingw-w64-crt-exe": ("mingw-w64-crt", "MinGW-w64's run-time: a program's start-up code, its additions "
                          "to msvcrt.dll and the import libraries of the DLLs it imports, linked in statically",
                          ["crt2.o", "libmingw32.a", "libmingwex.a", "libmoldname.a", "@imports"]),
    "glibc-startup-program": ("glibc-startup", "glibc's start-up code of a position-independent program, "
                              "linked in statically", ["Scrt1.o", "crti.o", "crtn.o", "libc_nonshared.a"]),
    "glibc-startup-shared": ("glibc-startup", "glibc's start-up code of a shared object, linked in statically",
                             ["crti.o", "crtn.o", "libc_nonshared.a"]),
    "nlohmann-json": ("nlohmann-json", "JSON for Modern C++, header-only: compiled into the tool's JSON "
                      "output", ["header:nlohmann/json.hpp"]),
}
WINDOWS = ["libstdc++", "libgcc", "gcc-startup"]
LINUX_PROGRAM = ["glibc-startup-program", "gcc-startup-pic"]

# What the link of each binary puts into it besides its own code, as the
# build links it: what the compiler driver adds to every link of its kind,
# what cmake/mingw-toolchain.cmake and tools/tolvdmi/CMakeLists.txt ask for
# (-static-libgcc -static-libstdc++ for every Windows binary and for the
# tar's Linux tool, TOLVDMI_TOOL_STATIC_RUNTIME; -static for tolvdmi.exe)
# and nlohmann-json, which the tool's sinks compile in. A row:
# the binary's kind (binaries.linked_kind), a pattern of its path in the
# artifact, its parts. The first row that matches is the binary's; a binary
# no row matches stops the run. A run-time that a binary loads instead
# (libstdc++.so.6) is no part: its imports name it.
LINKED_IN = [
    ("managed", "*", []),  # written whole by mcs
    ("pe-dll", "*.dll", WINDOWS + ["mingw-w64-crt-dll"]),
    ("pe-exe", "*tolvdmi.exe", WINDOWS + ["mingw-w64-crt-exe", "nlohmann-json"]),
    # The Debian package's tool, then the tar's.
    ("elf", "usr/bin/tolvdmi", LINUX_PROGRAM + ["nlohmann-json"]),
    ("elf", "*/bin/tolvdmi", LINUX_PROGRAM + ["nlohmann-json", "libstdc++", "libgcc"]),
    ("elf", "*libtolvdmi.so.*", ["glibc-startup-shared", "gcc-startup-pic"]),
]


def fail(text):
    sys.exit(f"package: sbom.py: {text}")


def artifact_ending(name):
    return next((e for e in ARTIFACTS if name.endswith(e)), None)


def tar_members(archive, prefix=""):
    """(name, bytes) of each regular file and {name: target} of each
    symbolic link of an open tar, names without a leading "./"."""
    files, links = [], {}
    for member in archive.getmembers():
        name = posixpath.normpath(member.name)
        if name == ".":
            continue
        name = prefix + name
        if member.isfile():
            files.append((name, archive.extractfile(member).read()))
        elif member.issym():
            links[name] = posixpath.normpath(posixpath.join(posixpath.dirname(name), member.linkname))
    return files, links


def ar_members(data):
    """name -> bytes of the members of an ar archive (a Debian package),
    every read within the data."""
    if data[:8] != b"!<arch>\n":
        raise ValueError("not an ar archive")
    members, at = {}, 8
    while at + 60 <= len(data):
        header = data[at:at + 60]
        if header[58:60] != b"`\n":
            raise ValueError("damaged ar member header")
        name = header[:16].decode("latin-1").rstrip().rstrip("/")
        size = int(header[48:58].decode("latin-1").strip() or "0")
        if at + 60 + size > len(data):
            raise ValueError(f"ar member {name} past the end")
        members[name] = data[at + 60:at + 60 + size]
        at += 60 + size + size % 2
    return members


def artifact_files(path):
    """(name, bytes) of each regular file, sorted, and {name: target} of each
    symbolic link, with the names as the artifact holds them; a Debian
    package's control files as DEBIAN/NAME."""
    files, links = [], {}
    if artifact_ending(path) in (".zip", ".whl", ".nupkg"):
        with zipfile.ZipFile(path) as archive:
            files = [(i.filename, archive.read(i)) for i in archive.infolist() if not i.is_dir()]
    elif path.endswith(".deb"):
        with open(path, "rb") as f:
            try:
                members = ar_members(f.read())
            except ValueError as error:
                fail(f"{path}: {error}")
        for name, data in sorted(members.items()):
            part = {"control": "DEBIAN/", "data": ""}.get(name.split(".")[0])
            if part is None:
                continue
            try:
                with tarfile.open(fileobj=io.BytesIO(data)) as archive:
                    more, more_links = tar_members(archive, part)
            except tarfile.TarError as error:
                fail(f"{path}: {name}: {error}")
            files += more
            links.update(more_links)
    else:
        with tarfile.open(path) as archive:
            files, links = tar_members(archive)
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


def run(command):
    try:
        return subprocess.run(command, capture_output=True, text=True)
    except FileNotFoundError:
        return subprocess.CompletedProcess(command, 127, "", "")


OWNERS = {}


def dpkg_owner(path):
    """(package, version, architecture, the path as dpkg names it) of the
    Debian package that installed PATH, found under each name merged /usr
    gives it; None when none did."""
    if path in OWNERS:
        return OWNERS[path]
    names = []
    for name in (os.path.normpath(path), os.path.realpath(path)):
        names.append(name)
        merged = re.match(r"/usr(/(?:bin|sbin|lib|lib32|lib64|libx32)/.*)$", name)
        if merged:
            names.append(merged.group(1))
    found = None
    for name in names:
        out = run(["dpkg-query", "-S", name])
        lines = [line for line in out.stdout.splitlines()
                 if line.endswith(": " + name) and not line.startswith("diversion ")]
        if out.returncode == 0 and lines:
            package = lines[0].split(": ")[0].split(",")[0].strip()
            info = run(["dpkg-query", "-W", "-f", "${Package} ${Version} ${Architecture}", package])
            if info.returncode == 0 and info.stdout:
                found = tuple(info.stdout.split()) + (name,)
                break
    OWNERS[path] = found
    return found


def purl(package, version, arch):
    quote = lambda text: urllib.parse.quote(text, safe=".-_~")  # noqa: E731
    return f"pkg:deb/debian/{quote(package)}@{quote(version)}?arch={quote(arch)}"


def tool_version(program):
    """The version a program says it is: the last word of the first line of
    `PROGRAM --version`."""
    out = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout
    return out.splitlines()[0].split()[-1]


def installed_version(program):
    """The version of the Debian package that installed PROGRAM (the exact
    build, e.g. 12.2.0-14+deb12u1+25.2+b1 of the MinGW-w64 compiler, which
    says only "12-win32" to --version), else what the program says. The
    package is the one of the file itself, not of a link to it (clang-14,
    not the clang package whose /usr/bin/clang points at it), and its
    version is given without an epoch such as clang's "1:", which only
    orders Debian's own versions."""
    path = program if os.path.isabs(program) else subprocess.run(
        ["sh", "-c", 'command -v "$1"', "sh", program], capture_output=True, text=True).stdout.strip()
    owner = dpkg_owner(os.path.realpath(path)) if path else None
    return owner[1].split(":", 1)[-1] if owner else tool_version(program)


def tool(path, role):
    return {"type": "application", "name": os.path.basename(os.path.realpath(path)),
            "version": installed_version(path), "description": role}


def cmake_value(text, name):
    found = re.search(r'set\(%s "([^"]*)"\)' % re.escape(name), text)
    return found.group(1) if found else ""


def build_tree(build_dir):
    """What the bills need of one CMake build tree: the kind of binaries it
    makes (the key into trees), its C++ compiler as CMake's compiler check
    recorded it (a toolchain file sets it outside the cache) and the
    arguments that give its target, its linker, and the folder it takes
    nlohmann-json from."""
    def read(pattern):
        found = glob.glob(os.path.join(build_dir, pattern))
        if not found:
            fail(f"{build_dir}: no {pattern}: not a configured CMake build tree")
        with open(found[0]) as f:
            return f.read()
    compiler_text = read("CMakeFiles/*/CMakeCXXCompiler.cmake")
    system = cmake_value(read("CMakeFiles/*/CMakeSystem.cmake"), "CMAKE_SYSTEM_NAME")
    cache = read("CMakeCache.txt")
    width = cmake_value(compiler_text, "CMAKE_CXX_SIZEOF_DATA_PTR")
    target = cmake_value(compiler_text, "CMAKE_CXX_COMPILER_TARGET")
    json_include = re.search(r"^TOLVDMI_JSON_INCLUDE:PATH=(.*)$", cache, re.M)
    return {
        "key": ("pe" if system == "Windows" else "elf", {"4": "i386", "8": "amd64"}.get(width, width)),
        "compiler": [cmake_value(compiler_text, "CMAKE_CXX_COMPILER")] + ([f"--target={target}"] if target else []),
        "linker": re.search(r"^CMAKE_LINKER:FILEPATH=(.*)$", cache, re.M).group(1),
        "json": json_include.group(1) if json_include else None,
    }


# MinGW-w64's GCC driver of each Windows target: where the run-times and
# start-up code are that a link by another compiler of the same target
# (clang with lld) takes as well.
MINGW_DRIVERS = {("pe", "i386"): "i686-w64-mingw32-g++-win32", ("pe", "amd64"): "x86_64-w64-mingw32-g++-win32"}


def find_file(tree, name):
    """The file NAME as the tree's compiler finds it for a link, else as
    MinGW-w64's GCC driver of the same target does; None when neither does."""
    drivers = [tree["compiler"]] + ([[MINGW_DRIVERS[tree["key"]]]] if tree["key"] in MINGW_DRIVERS else [])
    for driver in drivers:
        path = run(driver + [f"-print-file-name={name}"]).stdout.strip()
        if os.path.isfile(path):
            return os.path.normpath(path)
    return None


def part_files(part, tree, imported):
    """The files of the system a part of a link is made of, for a binary of
    TREE that imports IMPORTED."""
    names = []
    for name in PARTS[part][2]:
        if name == "@imports":
            names += [f"lib{os.path.splitext(dll)[0].lower()}.a" for dll in imported]
        else:
            names.append(name)
    paths = []
    for name in names:
        if name.startswith("header:"):
            if not tree["json"]:
                fail(f"the build tree names no folder of {name[7:]} (TOLVDMI_JSON_INCLUDE)")
            path = os.path.join(tree["json"], name[7:])
        else:
            path = find_file(tree, name)
        if not path or not os.path.isfile(path):
            fail(f"{' '.join(tree['compiler'])} finds no {name} of the part {part}: correct LINKED_IN or PARTS")
        paths.append(os.path.normpath(path))
    return paths


def library_component(kind, name, description, files):
    """A library component from the Debian package of FILES (all of one
    package): KIND "linked" (a part of the link) or "loaded" (at run time).
    Its bom-ref tells apart the same part made of other files (the import
    libraries of another binary's imports)."""
    owners = [dpkg_owner(path) for path in files]
    if None in owners or len({owner[:3] for owner in owners}) != 1:
        fail(f"{name}: {files} come from {sorted(map(str, owners))}, not from one Debian package")
    package, version, arch = owners[0][:3]
    known = [owner[3] for owner in owners]
    digest = hashlib.sha256("\n".join(known).encode()).hexdigest()[:12]
    return {"type": "library", "bom-ref": f"{kind}:{package}:{name}:{digest}", "name": name, "version": version,
            "purl": purl(package, version, arch), "description": description,
            "properties": [{"name": "tolvdmi:link", "value": "static" if kind == "linked" else "dynamic"}]
            + [{"name": "tolvdmi:file", "value": path} for path in known]}


def system_dll(name):
    key = name.lower()
    return {"type": "library", "bom-ref": f"loaded:windows:{key}", "name": name,
            "description": "Windows' own DLL, loaded at run time: part of every Windows, never shipped",
            "properties": [{"name": "tolvdmi:link", "value": "dynamic"}]}


def linked_parts(kind, name):
    for row_kind, pattern, parts in LINKED_IN:
        if row_kind == kind and fnmatch.fnmatchcase(name, pattern):
            return parts
    fail(f"{name}: a binary ({kind}) that no row of LINKED_IN names: say what its link puts into it")


def binary_parts(name, data, kind, trees, links, names, libraries):
    """The refs of what the binary NAME depends on, adding each library
    component it needs to LIBRARIES; and the tools that made it."""
    kind, machine = kind
    imported = binaries.imports(data)
    refs = []
    if kind == "managed":
        made = [tool("mcs", "compiler")]
        tree = None
    else:
        tree = trees.get(("pe" if kind.startswith("pe") else "elf", machine))
        if tree is None:
            fail(f"{name}: no build tree given for {kind} binaries of {machine}")
        made = [tool(tree["compiler"][0], "compiler"), tool(tree["linker"], "linker")]
        for part in linked_parts(kind, name):
            name_of, description, _ = PARTS[part]
            component = library_component("linked", name_of, description, part_files(part, tree, imported))
            libraries.setdefault(component["bom-ref"], component)
            refs.append(component["bom-ref"])
    for library in imported:
        # A library the artifact holds beside the binary (or in a lib/
        # folder next to its bin/) is that file; any other is the system's.
        folder = posixpath.dirname(name)
        beside = [posixpath.join(folder, library), posixpath.normpath(posixpath.join(folder, "..", "lib", library))]
        held = next((r for r in (resolve(b, links, names) for b in beside) if r), None)
        if held:
            refs.append(f"file:{held}")
            continue
        if kind == "elf":
            path = find_file(tree, library)
            if not path:
                fail(f"{name} loads {library}, which {tree['compiler'][0]} does not find")
            component = library_component("loaded", library, "loaded at run time; the version the build linked "
                                          "against", [path])
        else:
            component = system_dll(library)
        libraries.setdefault(component["bom-ref"], component)
        refs.append(component["bom-ref"])
    return sorted(set(refs)), made


def source_commit():
    commit = subprocess.run(["git", "-C", SOURCE_DIR, "rev-parse", "HEAD"], capture_output=True, text=True,
                            check=True).stdout.strip()
    changed = subprocess.run(["git", "-C", SOURCE_DIR, "status", "--porcelain", "--untracked-files=no"],
                             capture_output=True, text=True, check=True).stdout.strip()
    entry = {"uid": commit}
    if changed:
        entry["message"] = "built with uncommitted changes"
    return entry


def bom(path, version, trees, commit):
    files, links = artifact_files(path)
    names = {name for name, _ in files}
    components, dependencies, libraries = [], [], {}
    made = []
    for name, data in files:
        components.append({"type": "file", "bom-ref": f"file:{name}", "name": name,
                           "hashes": [{"alg": "SHA-256", "content": hashlib.sha256(data).hexdigest()}]})
        try:
            kind = binaries.linked_kind(data)
        except ValueError as error:
            fail(f"{path}: {name}: {error}")
        if kind is None:
            continue
        refs, tools = binary_parts(name, data, kind, trees, links, names, libraries)
        made += tools
        dependencies.append({"ref": f"file:{name}", "dependsOn": refs})
    components.extend(libraries[k] for k in sorted(libraries))
    for program in ARTIFACTS[artifact_ending(path)]:
        if program == "python":
            made.append({"type": "application", "name": "Python zipfile",
                         "version": "%d.%d.%d" % sys.version_info[:3], "description": "archiver"})
        else:
            made.append(tool(program, "archiver"))
    unique = {json.dumps(t, sort_keys=True): t for t in made}
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    return {
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        # Derived from the artifact's bytes: the same artifact, the same serial.
        "serialNumber": "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, f"tolvdmi:{version}:sha256:{digest}")),
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch)),
            "tools": {"components": [unique[k] for k in sorted(unique)]},
            "component": {"type": "library", "bom-ref": "tolvdmi", "name": "tolvdmi", "version": version,
                          "licenses": [{"license": {"id": "MIT"}}], "pedigree": {"commits": [commit]}},
        },
        "components": components,
        "dependencies": dependencies,
    }


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    dist, version = sys.argv[1:3]
    trees = {}
    for build_dir in sys.argv[3:]:
        tree = build_tree(build_dir)
        if tree["key"] in trees:
            fail(f"two build trees for {tree['key']}: give one for each system and width")
        trees[tree["key"]] = tree
    commit = source_commit()
    for name in sorted(os.listdir(dist)):
        ending = artifact_ending(name)
        if ending is None:
            continue
        document = bom(os.path.join(dist, name), version, trees, commit)
        with open(os.path.join(dist, name[:-len(ending)] + ".cdx.json"), "w") as f:
            json.dump(document, f, indent=2, sort_keys=True)
            f.write("\n")


if __name__ == "__main__":
    main()
