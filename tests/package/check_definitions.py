"""Checks the export definitions against each other and against the header,
and an MSVC import library against the decorated definition.

    check_definitions.py HEADER PLAIN_DEF DECORATED_DEF [IMPORT_LIB [x64]]

PLAIN_DEF lists the exports by plain name and ordinal, DECORATED_DEF the same
names with the @N of a 32-bit __stdcall function (the bytes of its
arguments); both must name the same functions at the same ordinals, 1 to N
without a gap, and exactly the functions the header declares, with @N as
the header's prototypes give it. IMPORT_LIB, when given, must hold for each
export one import by name, of type code, with the "undecorate" name type and
the symbol _NAME@N (read with llvm-readobj). With "x64" after it, IMPORT_LIB
is the 64-bit one, where nothing is decorated: the symbol is NAME and the
name type "name".
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from public_header import exports  # noqa: E402

# Bytes on the 32-bit x86 stack per parameter: every type narrower than 32
# bits is widened to a 4-byte slot, pointers are 4 bytes.
SLOT = 4


def header_functions(path):
    """{name: bytes of arguments on the 32-bit stack} for each export of the header."""
    functions = {}
    for name, (_, arguments) in exports(path).items():
        for argument in arguments:
            if re.search(r"\b(double|int64_t|uint64_t|long long)\b", argument) and "*" not in argument:
                raise SystemExit(f"{path}: {name}: a parameter wider than 32 bits: {argument}")
        functions[name] = SLOT * len(arguments)
    return functions


def def_exports(path):
    """(library name, {ordinal: (name, decoration or None)})."""
    library = None
    exports = {}
    in_exports = False
    for line in open(path, encoding="ascii"):
        line = line.split(";", 1)[0].strip()
        if not line:
            continue
        m = re.fullmatch(r'LIBRARY\s+"?([^"\s]+)"?', line)
        if m:
            library = m.group(1)
            continue
        if line == "EXPORTS":
            in_exports = True
            continue
        m = re.fullmatch(r"(\w+)(?:@(\d+))?\s+@(\d+)", line)
        if not in_exports or not m:
            raise SystemExit(f"{path}: unexpected line: {line}")
        ordinal = int(m.group(3))
        if ordinal in exports:
            raise SystemExit(f"{path}: ordinal {ordinal} given twice")
        exports[ordinal] = (m.group(1), None if m.group(2) is None else int(m.group(2)))
    return library, exports


def import_library_symbols(path):
    """{symbol: (type, name type)} of the short import members of an import library."""
    dump = subprocess.run(["llvm-readobj", path], check=True, capture_output=True, text=True).stdout
    imports = {}
    for block in dump.split("\n\n"):
        if "Format: COFF-import-file" not in block:
            continue
        kind = re.search(r"^Type: (\S+)", block, re.M)
        name_type = re.search(r"^Name type: (\S+)", block, re.M)
        symbols = re.findall(r"^Symbol: (\S+)", block, re.M)
        thunk = [s for s in symbols if not s.startswith("__imp_")]
        if len(thunk) != 1 or f"__imp_{thunk[0]}" not in symbols:
            raise SystemExit(f"{path}: an import member with symbols {symbols}")
        imports[thunk[0]] = (kind and kind.group(1), name_type and name_type.group(1))
    return imports


def main():
    if len(sys.argv) not in (4, 5, 6) or sys.argv[5:] not in ([], ["x64"]):
        raise SystemExit(__doc__)
    header, plain_def, decorated_def = sys.argv[1:4]
    faults = []
    declared = header_functions(header)
    plain_library, plain = def_exports(plain_def)
    decorated_library, decorated = def_exports(decorated_def)

    if plain_library != decorated_library:
        faults.append(f"LIBRARY {plain_library} in {plain_def}, {decorated_library} in {decorated_def}")
    for path, exports in ((plain_def, plain), (decorated_def, decorated)):
        if sorted(exports) != list(range(1, len(exports) + 1)):
            faults.append(f"{path}: ordinals {sorted(exports)} are not 1 to {len(exports)}")
    for ordinal, (name, decoration) in sorted(plain.items()):
        if decoration is not None:
            faults.append(f"{plain_def}: {name}@{decoration}: the plain definition has a decoration")
    for ordinal in sorted(set(plain) | set(decorated)):
        p = plain.get(ordinal, (None, None))[0]
        d, n = decorated.get(ordinal, (None, None))
        if p != d:
            faults.append(f"ordinal {ordinal}: {p} in {plain_def}, {d} in {decorated_def}")
        elif p not in declared:
            faults.append(f"ordinal {ordinal}: {p} is not declared in {header}")
        elif n != declared[p]:
            faults.append(f"{decorated_def}: {d}@{n}, but {header} gives {declared[p]} bytes of arguments")
    missing = set(declared) - {name for name, _ in plain.values()}
    if missing:
        faults.append(f"declared in {header} but not exported: {sorted(missing)}")

    if len(sys.argv) >= 5:
        library = sys.argv[4]
        x64 = sys.argv[5:] == ["x64"]
        if x64:
            wanted = {name for name, _ in plain.values()}
            wanted_type = ("code", "name")
        else:
            wanted = {f"_{name}@{n}" for name, n in decorated.values()}
            wanted_type = ("code", "undecorate")
        found = import_library_symbols(library)
        if set(found) != wanted:
            faults.append(f"{library}: symbols {sorted(found)}, wanted {sorted(wanted)}")
        for symbol, (kind, name_type) in sorted(found.items()):
            if (kind, name_type) != wanted_type:
                faults.append(f"{library}: {symbol} is of type {kind}, name type {name_type}")

    if faults:
        print("\n".join(faults))
        return 1
    print(f"{len(plain)} exports: {plain_def} and {decorated_def} agree with {header}"
          + (f" and {sys.argv[4]}" if len(sys.argv) >= 5 else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
