#!/usr/bin/env bash
# Runs a command in a private mount namespace in which the machine's firmware
# tables are ones the caller chose, so that a real library or Wine answers
# from a known table without anything on the machine being touched.
#
#   chosen_table.sh linux SOURCE -- COMMAND [ARG...]
#       /sys/firmware/dmi/tables holds the chosen table, as the Linux kernel
#       shows it (smbios_entry_point and DMI). SOURCE is a 64 KiB image of
#       F0000h-FFFFFh (a sample; its first "_SM_" or "_DMI_" entry point and
#       the table it names), a folder holding smbios_entry_point and DMI, or
#       "none" for a machine without sysfs tables.
#   chosen_table.sh wine DMI_ID_DIR -- COMMAND [ARG...]
#       /sys/class/dmi/id holds the files of DMI_ID_DIR (bios_vendor,
#       board_vendor, chassis_type, ...), from which Wine's firmware-table
#       provider builds its SMBIOS table; an empty folder gives a machine
#       whose files are all missing.
#
# Needs root, or a kernel that lets unprivileged users make user and mount
# namespaces (then the command runs as root of its own user namespace).
# Exits 77 (the usual "skipped" code) when no such namespace can be made.
set -euo pipefail

usage() {
    echo "usage: $0 linux IMAGE|FOLDER|none -- COMMAND... | $0 wine DMI_ID_DIR -- COMMAND..." >&2
    exit 2
}

[ $# -ge 4 ] || usage
kind=$1 source=$2
[ "$3" = "--" ] || usage
shift 3

case $kind in
linux | wine) ;;
*) usage ;;
esac
if [ "$source" != none ] && [ ! -e "$source" ]; then
    echo "$0: $source: no such file or folder" >&2
    exit 2
fi

# The chosen files are laid out first, outside the namespace, in a folder of
# their own; inside, they are copied onto a tmpfs over the system's folder.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

stage_linux() {
    mkdir -p "$stage/dmi/tables"
    if [ "$source" = none ]; then
        rmdir "$stage/dmi/tables" "$stage/dmi"
    elif [ -d "$source" ]; then
        cp "$source/smbios_entry_point" "$source/DMI" "$stage/dmi/tables/"
    else
        python3 - "$source" "$stage/dmi/tables" <<'PY'
import struct, sys

image = open(sys.argv[1], "rb").read()
if len(image) != 0x10000:
    sys.exit(f"{sys.argv[1]}: not a 64 KiB image of F0000h-FFFFFh ({len(image)} bytes)")

def checksum_ok(data):
    return sum(data) & 0xFF == 0

for offset in range(0, len(image) - 15, 16):
    if image[offset:offset + 4] == b"_SM_":
        length = image[offset + 5]
        entry = image[offset:offset + length]
        if len(entry) == length and checksum_ok(entry) and image[offset + 16:offset + 21] == b"_DMI_":
            table_length, table_address = struct.unpack_from("<HI", image, offset + 0x16)
            break
    if image[offset:offset + 5] == b"_DMI_" and checksum_ok(image[offset:offset + 15]):
        entry = image[offset:offset + 15]
        table_length, table_address = struct.unpack_from("<HI", image, offset + 6)
        break
else:
    sys.exit(f"{sys.argv[1]}: no _SM_ or _DMI_ entry point")

start = table_address - 0xF0000
if start < 0 or start + table_length > len(image):
    sys.exit(f"{sys.argv[1]}: the table at {table_address:#x} lies outside the image")
open(sys.argv[2] + "/smbios_entry_point", "wb").write(entry)
open(sys.argv[2] + "/DMI", "wb").write(image[start:start + table_length])
PY
    fi
}

stage_wine() {
    [ -d "$source" ] || { echo "$0: $source: not a folder" >&2; exit 2; }
    mkdir -p "$stage/dmi/id"
    cp -R "$source/." "$stage/dmi/id/"
}

"stage_$kind"

case $kind in
linux) target=/sys/firmware ;;
wine) target=/sys/class ;;
esac

namespace=(unshare --mount --propagation private)
if [ "$(id -u)" -ne 0 ]; then
    namespace=(unshare --map-root-user --mount --propagation private)
fi
# The probe mounts what the command's namespace will, so that a namespace
# in which mounting is refused (a container without the right) skips too.
if ! "${namespace[@]}" mount -t tmpfs tolvdmi-probe "$target" 2>/dev/null; then
    echo "$0: skipped: no private mount namespace with a tmpfs over $target can be made here" \
        "(needs root or user namespaces)" >&2
    exit 77
fi

# The staging folder goes with the trap once the command is done, so the
# command runs as a child, not through exec.
set +e
"${namespace[@]}" bash -c '
    set -e
    mount -t tmpfs -o mode=755 tolvdmi-chosen-table "$1"
    cp -R "$2/." "$1/"
    shift 2
    "$@"
' chosen-table "$target" "$stage" "$@"
status=$?
exit $status
