#!/usr/bin/env bash
# Runs a command in a private mount namespace in which the machine's firmware
# tables are ones the caller chose, so that a real library or Wine answers
# from a known table without anything on the machine being touched.
#
#   chosen_table.sh linux SOURCE -- COMMAND [ARG...]
#       /sys/firmware/dmi/tables holds the chosen table, as the Linux kernel
#       shows it (smbios_entry_point and DMI). SOURCE is a 64 KiB image of
#       F0000h-FFFFFh (a sample; its first "_SM_" or "_DMI_" entry point and
#       the table it names), a dmidecode --dump-bin file, a folder holding
#       smbios_entry_point and DMI, or "none" for a machine without sysfs
#       tables (then /dev/mem is hidden too). This is the test kit's
#       with-window.sh (scripts/package/testkit/), whose functions it uses.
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
    echo "usage: $0 linux IMAGE|DUMP|FOLDER|none -- COMMAND... | $0 wine DMI_ID_DIR -- COMMAND..." >&2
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

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/package/testkit/with-window.sh"

if [ "$kind" = linux ]; then
    with_window_main "$source" "$@"
    exit
fi

# The chosen files are laid out first, outside the namespace, in a folder of
# their own; inside, they are copied onto a tmpfs over /sys/class.
[ -d "$source" ] || { echo "$0: $source: not a folder" >&2; exit 2; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/dmi/id"
cp -R "$source/." "$stage/dmi/id/"

# The staging folder goes with the trap once the command is done, so the
# command runs as a child, not through exec.
window_run_over /sys/class "$stage" no "$@"
