"""Zip archives of the same bytes from any clone: members sorted, every time
SOURCE_DATE_EPOCH's (the last commit's), Unix modes 755 (folders, programs)
or 644, deflated at level 9.

    archive.py FOLDER... ZIP  each FOLDER's tree under its own name, the
                              folders side by side (the release zips, the
                              signatures)

The wheel and NuGet writers import write_zip and give it their members.
"""
import os
import sys
import time
import zipfile


def epoch_stamp():
    """SOURCE_DATE_EPOCH as a zip time (which cannot be before 1980)."""
    return time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]


def write_zip(target, members):
    """members: (name, bytes or None for a folder, executable) in any order;
    a folder's name ends with "/". Written sorted by path."""
    stamp = epoch_stamp()
    with zipfile.ZipFile(target, "w") as archive:
        for name, data, executable in sorted(members, key=lambda m: m[0].rstrip("/").split("/")):
            is_dir = data is None
            info = zipfile.ZipInfo(name, stamp)
            info.create_system = 3
            info.external_attr = ((0o40755 if is_dir else 0o100755 if executable else 0o100644) << 16
                                  | (0x10 if is_dir else 0))
            if is_dir:
                archive.writestr(info, b"")
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                archive.writestr(info, data, compresslevel=9)


def folder_members(root):
    """FOLDER's tree as members named from FOLDER's own name down."""
    base = os.path.dirname(root)
    members = []
    for folder, dirs, files in os.walk(root):
        members.append((os.path.relpath(folder, base).replace(os.sep, "/") + "/", None, True))
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as stream:
                data = stream.read()
            members.append((os.path.relpath(path, base).replace(os.sep, "/"), data,
                            bool(os.stat(path).st_mode & 0o100)))
    return members


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: archive.py FOLDER... ZIP")
    write_zip(sys.argv[-1], [m for root in sys.argv[1:-1] for m in folder_members(root)])
