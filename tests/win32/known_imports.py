"""Checks that a shipped PE file imports only functions known_imports.txt
lists for it.

    known_imports.py WIDTH NAME FILE

WIDTH is win32 or win64, NAME the file's name in the list (TOLVDMI.dll,
TolvHwIo.dll, testkit/TolvHwIo.dll, tolvdmi.exe). Fails naming each function
the file imports that the list does not give for it (DLL names compared
without regard to case, as Windows loads them).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts", "package"))
import binaries  # noqa: E402


def known(width, name):
    """{(DLL in lower case, function)} the list gives for NAME of WIDTH."""
    found = set()
    with open(os.path.join(HERE, "known_imports.txt")) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 4 and not line.startswith("#") and fields[:2] == [width, name]:
                found.add((fields[2].lower(), fields[3]))
    return found


def unknown_imports(width, name, data):
    """The imports of DATA (the file NAME of WIDTH) the list does not give,
    as "DLL!function"."""
    allowed = known(width, name)
    if not allowed:
        return [f"known_imports.txt lists nothing for {width} {name}"]
    return [f"{dll}!{function}" for dll, function in binaries.pe_imported_functions(data)
            if (dll.lower(), function) not in allowed]


def main():
    width, name, path = sys.argv[1:]
    with open(path, "rb") as f:
        unknown = unknown_imports(width, name, f.read())
    if unknown:
        print(f"{path} imports what the GCC build of {width} {name} did not: {', '.join(unknown)}")
        return 1
    print(f"{path}: every import is one the GCC build of {width} {name} had")
    return 0


if __name__ == "__main__":
    sys.exit(main())
