#!/usr/bin/env bash
# with-window.sh WINDOW COMMAND [ARG...]
#
# Runs COMMAND so that libtolvdmi.so (and anything else that reads the Linux
# kernel's /sys/firmware/dmi/tables) sees the table of WINDOW instead of this
# machine's. Nothing on the machine changes: COMMAND runs in a private mount
# namespace in which a tmpfs over /sys/firmware holds the chosen files.
#
# WINDOW is one of
#   - a 64 KiB image of F0000h-FFFFFh (a sample of the kit's windows/, or
#     what `tolvdmi save-window` writes): the table its first "_DMI_" entry
#     point names, as TOLVDMI.dll reads it (whatever its checksum);
#   - a `dmidecode --dump-bin` file: its entry point and its table;
#   - a folder holding smbios_entry_point and DMI (another machine's
#     /sys/firmware/dmi/tables);
#   - "none": a machine without tables.
# An image without such an entry point, or whose table lies outside it, gives
# a machine without tables, and says so on standard error. Without tables,
# /dev/mem is hidden as well (an empty file over it), so that the library
# never falls back to this machine's own memory.
#
# Needs root, or a kernel that lets unprivileged users make user and mount
# namespaces (COMMAND then runs as root of its own user namespace). Where
# neither is at hand it says so and exits 77, without running COMMAND.
#
# Sourced (by the project's tests), it only defines the functions below.

# window_stage_tables SOURCE FOLDER: writes FOLDER/dmi/tables/ with
# smbios_entry_point and DMI from SOURCE (as above); returns 3, leaving no
# dmi/ there, when SOURCE gives no table.
window_stage_tables() {
    local source=$1 stage=$2
    if [ "$source" = none ]; then
        return 3
    fi
    mkdir -p "$stage/dmi/tables"
    if [ -d "$source" ]; then
        cp "$source/smbios_entry_point" "$source/DMI" "$stage/dmi/tables/"
        return 0
    fi
    local status=0
    python3 - "$source" "$stage/dmi/tables" <<'PY' || status=$?
import struct, sys

path, out = sys.argv[1:]
data = open(path, "rb").read()
WINDOW = 0x10000


def no_table(why):
    print(f"with-window.sh: note: {path}: {why}, so the command sees a machine without "
          "DMI tables", file=sys.stderr)
    sys.exit(3)


def from_image(image):
    """The first "_DMI_" entry point, taken as TOLVDMI.dll takes it, whatever
    its checksum (with the "_SM_" one it is the legacy part of, which gives
    the version), and its table in the image."""
    for offset in range(0, WINDOW - 15, 16):
        if image[offset:offset + 5] == b"_DMI_":
            break
    else:
        no_table('the image holds no "_DMI_" entry point')
    entry = image[offset:offset + 15]
    length, address = struct.unpack_from("<HI", image, offset + 6)
    if offset >= 16 and image[offset - 16:offset - 12] == b"_SM_":
        entry = image[offset - 16:offset + 15]
    start = address - 0xF0000
    if start < 0 or start + length > WINDOW:
        no_table(f"the table at {address:#x} lies outside the image")
    return entry, image[start:start + length]


def from_dump(dump):
    """dmidecode --dump-bin: the entry point at 0, the table at the offset it names."""
    if dump.startswith(b"_SM3_") and len(dump) >= 0x18:
        entry = dump[:max(0x18, dump[6])]
        length, address = struct.unpack_from("<IQ", dump, 0x0C)
    elif dump.startswith(b"_SM_") and len(dump) >= 0x1C:
        entry = dump[:dump[5]]
        length, address = struct.unpack_from("<HI", dump, 0x16)
    elif dump.startswith(b"_DMI_") and len(dump) >= 15:
        entry = dump[:15]
        length, address = struct.unpack_from("<HI", dump, 6)
    else:
        sys.exit(f"with-window.sh: {path}: neither a 64 KiB image of F0000h-FFFFFh nor a "
                 f"dmidecode --dump-bin file ({len(dump)} bytes, no entry point at its start)")
    if address >= len(dump):
        sys.exit(f"with-window.sh: {path}: the dump's table at offset {address:#x} lies beyond "
                 f"its {len(dump)} bytes")
    return entry, dump[address:address + length]


entry, table = from_image(data) if len(data) == WINDOW else from_dump(data)
open(out + "/smbios_entry_point", "wb").write(entry)
open(out + "/DMI", "wb").write(table)
PY
    if [ $status -eq 3 ]; then
        rm -rf "$stage/dmi"
    fi
    return $status
}

# window_run_over TARGET STAGE HIDE_MEM COMMAND...: runs COMMAND in a private
# mount namespace in which a tmpfs over TARGET holds the files of STAGE, and,
# with HIDE_MEM "yes", an empty file lies over /dev/mem. Returns COMMAND's
# status, or 77 (saying why) when no such namespace can be made here.
window_run_over() {
    local target=$1 stage=$2 hide=$3
    shift 3
    local namespace=(unshare --mount --propagation private)
    if [ "$(id -u)" -ne 0 ]; then
        namespace=(unshare --map-root-user --mount --propagation private)
    fi
    # The probe mounts what the command's namespace will, so that a namespace
    # in which mounting is refused (a container without the right) is told
    # apart from a command that fails.
    if ! "${namespace[@]}" mount -t tmpfs tolvdmi-probe "$target" 2>/dev/null; then
        if [ "$(id -u)" -ne 0 ]; then
            echo "${0##*/}: cannot run the command here: a private mount namespace needs root" \
                "or unprivileged user namespaces, which this kernel or container does not" \
                "allow (uid $(id -u))" >&2
        else
            echo "${0##*/}: cannot run the command here: this kernel or container does not" \
                "let root mount a tmpfs over $target in a private mount namespace" >&2
        fi
        return 77
    fi
    local status=0
    "${namespace[@]}" bash -c '
        set -e
        target=$1 stage=$2 hide=$3
        shift 3
        mount -t tmpfs -o mode=755 tolvdmi-chosen-table "$target"
        cp -R "$stage/." "$target/"
        if [ "$hide" = yes ] && [ -e /dev/mem ]; then
            mount --bind /dev/null /dev/mem
        fi
        "$@"
    ' with-window "$target" "$stage" "$hide" "$@" || status=$?
    return $status
}

with_window_main() {
    set -euo pipefail
    if [ $# -lt 2 ]; then
        echo "usage: ${0##*/} WINDOW|DUMP|FOLDER|none COMMAND [ARG...]" >&2
        return 2
    fi
    local source=$1
    shift
    if [ "$source" != none ] && [ ! -e "$source" ]; then
        echo "${0##*/}: $source: no such file or folder" >&2
        return 2
    fi
    local stage status=0 hide=no
    stage=$(mktemp -d)
    window_stage_tables "$source" "$stage" || status=$?
    if [ $status -eq 3 ]; then
        hide=yes
    elif [ $status -ne 0 ]; then
        rm -rf "$stage"
        return 2
    fi
    status=0
    window_run_over /sys/firmware "$stage" "$hide" "$@" || status=$?
    rm -rf "$stage"
    return $status
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    with_window_main "$@"
    exit $?
fi
