"""Writes the NuGet package Tolv.TolvDmi.VERSION.nupkg, in two steps so that
the assemblies can be signed before the package is written:

    nuget_package.py assemblies VERSION BUILD_DIR
    nuget_package.py package DIST VERSION WIN32_STAGE WIN64_STAGE LINUX_STAGE BUILD_DIR

The first compiles the class of bindings/dotnet into BUILD_DIR/lib/net45/ and
BUILD_DIR/lib/netstandard2.0/ (Tolv.TolvDmi.dll, by mcs); the second writes
the package into DIST from those and the stage folders of the release
packages:

lib/net45/ and lib/netstandard2.0/       Tolv.TolvDmi.dll from BUILD_DIR
runtimes/win-x86/native/, win-x64/       each width's TOLVDMI.dll and
                                         TolvHwIo.dll (SDK-style projects)
runtimes/linux-x64/native/               libtolvdmi.so.3, the tar's library
build/net45/Tolv.TolvDmi.targets         copies the pairs into x86\\ and x64\\
                                         below a .NET Framework project's
                                         output folder, where the class
                                         looks first, and for Mono on Linux
                                         libtolvdmi.so.3 into x64/ and
build/net45/Tolv.TolvDmi.dll.config      beside the assembly: its dllmap
                                         sends TOLVDMI.dll there
Tolv.TolvDmi.nuspec, README.md (scripts/package/README-nuget.md: what each
platform needs), LICENSE.txt, and the package's own parts.
Written without `nuget pack`, which names a part at random: the assembly's
module id is made from its bytes, the core-properties part has a fixed
name, and the zip is archive.write_zip's, so the same commit gives the same
bytes.

The assembly is named Tolv.TolvDmi.dll, never TolvDmi.dll: Windows' file
names ignore case, and TolvDmi.dll would overwrite TOLVDMI.dll in the same
folder. Mono ships netstandard.dll only as a facade that forwards its types,
which mcs cannot compile against; so the netstandard2.0 assembly is built
like the net45 one, against .NET Framework 4.5, and its one assembly
reference, to mscorlib 4.0.0.0, is then made one to netstandard 2.0.0.0.
The class uses nothing that .NET Standard 2.0 lacks (the package suite runs
that assembly under Mono, whose netstandard facade forwards exactly the
types of .NET Standard 2.0).
"""
import hashlib
import os
import struct
import subprocess
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from archive import write_zip  # noqa: E402
import binaries  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGE_ID = "Tolv.TolvDmi"
AUTHORS = "NOLT"
DESCRIPTION = ("TOLVDMI.dll for C#: the BIOS, base board and processor facts of the DMI (SMBIOS) "
               "table through the class Tolv.TolvDmi, with the 32- and 64-bit TOLVDMI.dll and "
               "TolvHwIo.dll and the x86-64 Linux libtolvdmi.so.3. A .NET Framework project gets each "
               "width's pair in x86\\ and x64\\ of its output folder, and the class loads the one of "
               "the process's width; under Mono on Linux it takes x64/libtolvdmi.so.3.")
TAGS = "dmi smbios bios motherboard"
WIDTHS = (("x86", "win-x86"), ("x64", "win-x64"))
NATIVE = ("TOLVDMI.dll", "TolvHwIo.dll")
FRAMEWORKS = ("net45", "netstandard2.0")
# The Linux library: where the package holds it, and the width folder of the
# output the targets put it in.
LINUX = ("runtimes/linux-x64/native/libtolvdmi.so.3", "x64")
MONO_CONFIG = f"{PACKAGE_ID}.dll.config"

TARGETS = r"""<?xml version="1.0" encoding="utf-8"?>
<!-- Puts TOLVDMI.dll and TolvHwIo.dll of each width into x86\ and x64\ below
     the output folder of a .NET Framework project (packages.config), where
     the class Tolv.TolvDmi loads the pair of the process's width from; for
     Mono on Linux also libtolvdmi.so.3 into x64\ and @CONFIG@
     beside the assembly, whose dllmap sends TOLVDMI.dll to it. -->
<Project ToolsVersion="4.0" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <ItemGroup>
@ITEMS@    <TolvDmiConfig Include="$(MSBuildThisFileDirectory)@CONFIG@" />
  </ItemGroup>
  <Target Name="TolvDmiCopyNative" AfterTargets="Build">
    <Copy SourceFiles="@(TolvDmiNative)" DestinationFolder="$(OutDir)%(TolvDmiNative.Width)"
          SkipUnchangedFiles="true" />
    <Copy SourceFiles="@(TolvDmiConfig)" DestinationFolder="$(OutDir)" SkipUnchangedFiles="true" />
  </Target>
  <Target Name="TolvDmiCleanNative" AfterTargets="Clean">
    <Delete Files="@(TolvDmiNative->'$(OutDir)%(Width)\%(Filename)%(Extension)')" />
    <Delete Files="@(TolvDmiConfig->'$(OutDir)%(Filename)%(Extension)')" />
  </Target>
</Project>
"""

# Mono reads the dllmaps of an assembly from ASSEMBLY.config beside it, before
# any call binds; a relative target is looked for below the assembly's folder.
MONO_DLLMAP = """<?xml version="1.0" encoding="utf-8"?>
<!-- For Mono on Linux: TOLVDMI.dll, which the class Tolv.TolvDmi calls, is
     the libtolvdmi.so.3 that the package's targets put into x64/ below this
     folder. -->
<configuration>
  <dllmap dll="TOLVDMI.dll" os="linux" cpu="x86-64" target="@TARGET@" />
</configuration>
"""

CONTENT_TYPES = """<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />
  <Default Extension="psmdcp" ContentType="application/vnd.openxmlformats-package.core-properties+xml" />
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
  <Default Extension="targets" ContentType="application/octet" />
  <Default Extension="md" ContentType="application/octet" />
  <Default Extension="txt" ContentType="application/octet" />
  <Default Extension="config" ContentType="application/octet" />
  <Default Extension="3" ContentType="application/octet" />
</Types>
"""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def metadata_streams(data, path):
    """The metadata streams of an assembly: name -> (file offset, size)."""
    try:
        return binaries.pe_metadata_streams(bytes(data))
    except ValueError as error:
        sys.exit(f"package: {path}: {error}")


def only_match(haystack, needle, what, path):
    at = haystack.find(needle)
    if at < 0 or haystack.find(needle, at + 1) >= 0:
        sys.exit(f"package: {path}: not exactly one {what}")
    return at


def retarget_to_netstandard(data, path):
    """Makes the assembly's one reference, to mscorlib 4.0.0.0, a reference to
    netstandard 2.0.0.0: the version and the public key token in place, the
    name pointed at the string "netstandard", which the assembly holds as
    the name of an internal class compiled in for that purpose."""
    streams = metadata_streams(data, path)
    strings_at, strings_size = streams["#Strings"]
    blob_at, blob_size = streams["#Blob"]
    tables_at, tables_size = streams["#~"]
    strings = bytes(data[strings_at:strings_at + strings_size])
    blob = bytes(data[blob_at:blob_at + blob_size])
    if data[tables_at + 6] & 0x05:
        sys.exit(f"package: {path}: string or blob heap too large for two-byte indexes")
    old_name = only_match(strings, b"\0mscorlib\0", "string mscorlib", path) + 1
    new_name = only_match(strings, b"\0netstandard\0", "string netstandard", path) + 1
    token = only_match(blob, bytes.fromhex("08b77a5c561934e089"), "mscorlib key token", path)
    # The AssemblyRef row: version 4.0.0.0, no flags, the token, the name, no
    # culture, no hash.
    row = struct.pack("<4HI4H", 4, 0, 0, 0, 0, token, old_name, 0, 0)
    tables = bytes(data[tables_at:tables_at + tables_size])
    at = tables_at + only_match(tables, row, "reference to mscorlib 4.0.0.0", path)
    data[at:at + len(row)] = struct.pack("<4HI4H", 2, 0, 0, 0, 0, token, new_name, 0, 0)
    data[blob_at + token + 1:blob_at + token + 9] = bytes.fromhex("cc7b13ffcd2ddd51")


def fix_module_id(data, path):
    """Sets the assembly's module id (the #GUID heap's first entry, which mcs
    makes at random) to one made from the assembly's other bytes."""
    guid = metadata_streams(data, path)["#GUID"][0]
    data[guid:guid + 16] = bytes(16)
    data[guid:guid + 16] = hashlib.sha256(data).digest()[:16]


def compile_assembly(version, build, framework):
    """BUILD/lib/FRAMEWORK/Tolv.TolvDmi.dll for FRAMEWORK (net45 or
    netstandard2.0), built by mcs against .NET Framework 4.5; for
    netstandard2.0 its reference to mscorlib is made one to netstandard."""
    source = os.path.join(build, "src", framework)
    folder = os.path.join(build, "lib", framework)
    os.makedirs(source, exist_ok=True)
    os.makedirs(folder, exist_ok=True)
    info = os.path.join(source, "AssemblyInfo.cs")
    moniker = ".NETStandard,Version=v2.0" if framework == "netstandard2.0" else ".NETFramework,Version=v4.5"
    with open(info, "w") as f:
        f.write("// Written by scripts/package/nuget_package.py.\n"
                f'[assembly: System.Reflection.AssemblyVersion("{version}")]\n'
                f'[assembly: System.Reflection.AssemblyFileVersion("{version}")]\n'
                '[assembly: System.Reflection.AssemblyProduct("TolvDmi")]\n'
                f'[assembly: System.Runtime.Versioning.TargetFramework("{moniker}")]\n')
        if framework == "netstandard2.0":
            f.write("// Its name is the string the reference to netstandard takes.\n"
                    "internal static class netstandard { }\n")
    target = os.path.join(folder, f"{PACKAGE_ID}.dll")
    subprocess.run(["mcs", "-target:library", "-sdk:4.5", "-optimize+", "-warnaserror", "-nologo",
                    f"-out:{target}", os.path.join(SOURCE_DIR, "bindings/dotnet/TolvDmi.cs"), info],
                   check=True)
    data = bytearray(read(target))
    if framework == "netstandard2.0":
        retarget_to_netstandard(data, target)
    fix_module_id(data, target)
    with open(target, "wb") as f:
        f.write(data)


def nuspec(version):
    return f"""<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd">
  <metadata>
    <id>{PACKAGE_ID}</id>
    <version>{version}</version>
    <title>TolvDmi</title>
    <authors>{AUTHORS}</authors>
    <license type="expression">MIT</license>
    <readme>README.md</readme>
    <requireLicenseAcceptance>false</requireLicenseAcceptance>
    <description>{escape(DESCRIPTION)}</description>
    <tags>{TAGS}</tags>
  </metadata>
</package>
"""


def core_properties(version):
    return f"""<?xml version="1.0" encoding="utf-8"?>
<coreProperties xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xmlns="http://schemas.openxmlformats.org/package/2006/metadata/core-properties">
  <dc:creator>{AUTHORS}</dc:creator>
  <dc:description>{escape(DESCRIPTION)}</dc:description>
  <dc:identifier>{PACKAGE_ID}</dc:identifier>
  <version>{version}</version>
  <keywords>{TAGS}</keywords>
  <lastModifiedBy>TolvDmi scripts/package/nuget_package.py</lastModifiedBy>
</coreProperties>
"""


def relationships(core):
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/{PACKAGE_ID}.nuspec" Id="Rmanifest" />
  <Relationship Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="/{core}" Id="Rcore" />
</Relationships>
"""


def targets():
    items = "".join(
        f'    <TolvDmiNative Include="$(MSBuildThisFileDirectory)..\\..\\{path.replace("/", chr(92))}">\n'
        f"      <Width>{width}</Width>\n    </TolvDmiNative>\n"
        for width, path in [(w, f"runtimes/{r}/native/{n}") for w, r in WIDTHS for n in NATIVE]
        + [(LINUX[1], LINUX[0])])
    return TARGETS.replace("@ITEMS@", items).replace("@CONFIG@", MONO_CONFIG)


def package(dist, version, win32, win64, linux, build):
    # A fixed name for the part `nuget pack` names at random.
    core = ("package/services/metadata/core-properties/"
            + hashlib.sha256(f"{PACKAGE_ID} {version}".encode()).hexdigest()[:32] + ".psmdcp")
    files = [(f"{PACKAGE_ID}.nuspec", nuspec(version).encode()),
             ("[Content_Types].xml", CONTENT_TYPES.encode()),
             ("_rels/.rels", relationships(core).encode()),
             (core, core_properties(version).encode()),
             ("README.md", read(os.path.join(SOURCE_DIR, "scripts/package/README-nuget.md"))),
             ("LICENSE.txt", read(os.path.join(SOURCE_DIR, "LICENSE"))),
             (f"build/net45/{PACKAGE_ID}.targets", targets().encode()),
             (f"build/net45/{MONO_CONFIG}", MONO_DLLMAP.replace("@TARGET@", f"{LINUX[1]}/libtolvdmi.so.3").encode()),
             (LINUX[0], read(os.path.join(linux, "lib", "libtolvdmi.so.3")))]
    files += [(f"lib/{framework}/{PACKAGE_ID}.dll", read(os.path.join(build, "lib", framework, f"{PACKAGE_ID}.dll")))
              for framework in FRAMEWORKS]
    for stage, (_, runtime) in zip((win32, win64), WIDTHS):
        files += [(f"runtimes/{runtime}/native/{name}", read(os.path.join(stage, "bin", name)))
                  for name in NATIVE]
    write_zip(os.path.join(dist, f"{PACKAGE_ID}.{version}.nupkg"),
              [(name, data, False) for name, data in files])
    print(f"== package: NuGet package {PACKAGE_ID}.{version}.nupkg")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "assemblies":
        for framework in FRAMEWORKS:
            compile_assembly(sys.argv[2], sys.argv[3], framework)
    elif len(sys.argv) == 8 and sys.argv[1] == "package":
        package(*sys.argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
