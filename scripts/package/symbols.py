"""The release's debug symbols, from what scripts/package.sh built.

    symbols.py store STORE STAGE PDBS [STAGE PDBS]...
        Lays out in the folder STORE, as symstore does and Visual Studio and
        WinDbg look them up, each PE file of STAGE/bin (a Windows package's
        folder, as zipped) as NAME/STAMPSIZE/NAME and the PDB its CodeView
        record names, from the folder PDBS, as PDB/GUIDAGE/PDB
        (binaries.symbol_store_keys).

    symbols.py debug-files ROOT DEBUG ELF...
        Copies the debug file of each ELF file, by its GNU build-id XXREST
        from the folder DEBUG (a build tree's debug/, as split_debug.sh
        wrote it), to ROOT/usr/lib/debug/.build-id/XX/REST.debug, and
        prints the build-ids, one a line.

Either fails, naming the file, when one lacks its record, its build-id or
its symbols.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import binaries  # noqa: E402


def read(path):
    with open(path, "rb") as f:
        return f.read()


def place(source, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if os.path.exists(target):
        sys.exit(f"symbols.py: {target} twice")
    shutil.copyfile(source, target)


def store(root, pairs):
    for stage, pdbs in pairs:
        folder = os.path.join(stage, "bin")
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            data = read(path)
            if not binaries.is_pe(data):
                continue
            try:
                image, pdb = binaries.symbol_store_keys(name, data)
            except ValueError as error:
                sys.exit(f"symbols.py: {path}: {error}")
            pdb_file = os.path.join(pdbs, os.path.basename(pdb))
            if not os.path.isfile(pdb_file):
                sys.exit(f"symbols.py: {path} names {os.path.basename(pdb)}, which {pdbs} lacks")
            place(path, os.path.join(root, image))
            place(pdb_file, os.path.join(root, pdb))


def debug_path(build_id):
    """Where debuggers look for the debug file of BUILD_ID."""
    return f"usr/lib/debug/.build-id/{build_id[:2]}/{build_id[2:]}.debug"


def debug_files(root, debug, elves):
    for path in elves:
        build_id = binaries.elf_build_id(read(path))
        if not build_id:
            sys.exit(f"symbols.py: {path} carries no GNU build-id")
        source = os.path.join(debug, ".build-id", build_id[:2], build_id[2:] + ".debug")
        if not os.path.isfile(source):
            sys.exit(f"symbols.py: no debug file of {path} ({source})")
        place(source, os.path.join(root, debug_path(build_id)))
        print(build_id)


def main(argv):
    if len(argv) >= 5 and argv[1] == "store" and len(argv) % 2 == 1:
        store(argv[2], list(zip(argv[3::2], argv[4::2])))
    elif len(argv) >= 5 and argv[1] == "debug-files":
        debug_files(argv[2], argv[3], argv[4:])
    else:
        sys.exit("usage: symbols.py store STORE STAGE PDBS... | symbols.py debug-files ROOT DEBUG ELF...")


if __name__ == "__main__":
    main(sys.argv)
