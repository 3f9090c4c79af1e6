"""Writes the NuGet package Tolv.TolvDmi.VERSION.nupkg into DIST from the
C# class and the stage folders of the Windows packages:

    nuget_package.py DIST VERSION WIN32_STAGE WIN64_STAGE BUILD_DIR

lib/net45/ and lib/netstandard2.0/       Tolv.TolvDmi.dll, the class of
                                         bindings/dotnet compiled by mcs
runtimes/win-x86/native/, win-x64/       each width's TOLVDMI.dll and
                                         TolvHwIo.dll (SDK-style projects)
build/net45/Tolv.TolvDmi.targets         copies the pairs into x86\\ and x64\\
                                         below a .NET Framework project's
                                         output folder, where the class
                                         looks first
Tolv.TolvDmi.nuspec, README.md, LICENSE.txt, and the package's own parts.
Written without `nuget pack`, which names a part at random: the assembly's
module id is made from its bytes, the core-properties part has a fixed
name, and the zip is archive.write_zip's, so the same commit gives the same
bytes.

The assembly is named Tolv.TolvDmi.dll, never TolvDmi.dll: Windows' file
names ignore case, and TolvDmi.dll would overwrite TOLVDMI.dll in the same
folder. Mono's netstandard.dll only forwards types, which mcs cannot
compile against, so both lib folders hold the same assembly, built against
.NET Framework 4.5's mscorlib and using only what .NET Standard 2.0 has
(.NET Core and .NET resolve mscorlib through their own facade).
"""
import hashlib
import os
import struct
import subprocess
import sys
from xml.sax.saxutils import escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from archive import write_zip  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGE_ID = "Tolv.TolvDmi"
AUTHORS = "NOLT"
DESCRIPTION = ("TOLVDMI.dll for C#: the BIOS, base board and processor facts of the DMI (SMBIOS) "
               "table through the class Tolv.TolvDmi, with the 32- and 64-bit TOLVDMI.dll and "
               "TolvHwIo.dll. A .NET Framework project gets each width's pair in x86\\ and x64\\ "
               "of its output folder, and the class loads the one of the process's width.")
TAGS = "dmi smbios bios motherboard"
WIDTHS = (("x86", "win-x86"), ("x64", "win-x64"))
NATIVE = ("TOLVDMI.dll", "TolvHwIo.dll")

TARGETS = r"""<?xml version="1.0" encoding="utf-8"?>
<!-- Puts TOLVDMI.dll and TolvHwIo.dll of each width into x86\ and x64\ below
     the output folder of a .NET Framework project (packages.config), where
     the class Tolv.TolvDmi loads the pair of the process's width from. -->
<Project ToolsVersion="4.0" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <ItemGroup>
@ITEMS@  </ItemGroup>
  <Target Name="TolvDmiCopyNative" AfterTargets="Build">
    <Copy SourceFiles="@(TolvDmiNative)" DestinationFolder="$(OutDir)%(TolvDmiNative.Width)"
          SkipUnchangedFiles="true" />
  </Target>
  <Target Name="TolvDmiCleanNative" AfterTargets="Clean">
    <Delete Files="@(TolvDmiNative->'$(OutDir)%(Width)\%(Filename)%(Extension)')" />
  </Target>
</Project>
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
</Types>
"""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def fix_module_id(path):
    """Sets the assembly's module id (the #GUID heap's first entry, which mcs
    makes at random) to one made from the assembly's other bytes."""
    data = bytearray(read(path))
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    directories = optional + (96 if struct.unpack_from("<H", data, optional)[0] == 0x10B else 112)
    table = optional + optional_size

    def file_offset(rva):
        for i in range(sections):
            size, address, _, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            if address <= rva < address + size:
                return rva - address + raw
        raise SystemExit(f"package: {path}: RVA {rva:#x} in no section")

    cli = file_offset(struct.unpack_from("<I", data, directories + 14 * 8)[0])
    root = file_offset(struct.unpack_from("<I", data, cli + 8)[0])
    version_length = struct.unpack_from("<I", data, root + 12)[0]
    streams = struct.unpack_from("<H", data, root + 16 + version_length + 2)[0]
    at = root + 16 + version_length + 4
    for _ in range(streams):
        offset, _size = struct.unpack_from("<II", data, at)
        name = bytes(data[at + 8:data.index(0, at + 8)])
        at += 8 + (len(name) + 4) // 4 * 4
        if name == b"#GUID":
            guid = root + offset
            data[guid:guid + 16] = bytes(16)
            data[guid:guid + 16] = hashlib.sha256(data).digest()[:16]
            with open(path, "wb") as f:
                f.write(data)
            return
    raise SystemExit(f"package: {path}: no #GUID stream")


def compile_assembly(version, build):
    os.makedirs(build, exist_ok=True)
    info = os.path.join(build, "AssemblyInfo.cs")
    with open(info, "w") as f:
        f.write("// Written by scripts/package/nuget_package.py.\n"
                f'[assembly: System.Reflection.AssemblyVersion("{version}")]\n'
                f'[assembly: System.Reflection.AssemblyFileVersion("{version}")]\n'
                '[assembly: System.Reflection.AssemblyProduct("TolvDmi")]\n')
    target = os.path.join(build, f"{PACKAGE_ID}.dll")
    subprocess.run(["mcs", "-target:library", "-sdk:4.5", "-optimize+", "-warnaserror", "-nologo",
                    f"-out:{target}", os.path.join(SOURCE_DIR, "bindings/dotnet/TolvDmi.cs"), info],
                   check=True)
    fix_module_id(target)
    return read(target)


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
        f'    <TolvDmiNative Include="$(MSBuildThisFileDirectory)..\\..\\runtimes\\{runtime}\\native\\{name}">\n'
        f"      <Width>{width}</Width>\n    </TolvDmiNative>\n"
        for width, runtime in WIDTHS for name in NATIVE)
    return TARGETS.replace("@ITEMS@", items)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    dist, version, win32, win64, build = sys.argv[1:]
    assembly = compile_assembly(version, build)
    # A fixed name for the part `nuget pack` names at random.
    core = ("package/services/metadata/core-properties/"
            + hashlib.sha256(f"{PACKAGE_ID} {version}".encode()).hexdigest()[:32] + ".psmdcp")
    files = [(f"{PACKAGE_ID}.nuspec", nuspec(version).encode()),
             ("[Content_Types].xml", CONTENT_TYPES.encode()),
             ("_rels/.rels", relationships(core).encode()),
             (core, core_properties(version).encode()),
             ("README.md", read(os.path.join(SOURCE_DIR, "README.md"))),
             ("LICENSE.txt", read(os.path.join(SOURCE_DIR, "LICENSE"))),
             (f"lib/net45/{PACKAGE_ID}.dll", assembly),
             (f"lib/netstandard2.0/{PACKAGE_ID}.dll", assembly),
             (f"build/net45/{PACKAGE_ID}.targets", targets().encode())]
    for stage, (_, runtime) in zip((win32, win64), WIDTHS):
        files += [(f"runtimes/{runtime}/native/{name}", read(os.path.join(stage, "bin", name)))
                  for name in NATIVE]
    write_zip(os.path.join(dist, f"{PACKAGE_ID}.{version}.nupkg"),
              [(name, data, False) for name, data in files])
    print(f"== package: NuGet package {PACKAGE_ID}.{version}.nupkg")


if __name__ == "__main__":
    main()
