#!/usr/bin/env bash
# Runs a command in a private mount namespace in which the machine has no
# /sys/firmware/dmi and its /dev/mem is a stand-in file, so that the tool's
# and the library's way to physical memory can be tried without sysfs
# tables and without touching the machine.
#
#   stand_in_mem.sh MEM AS -- COMMAND [ARG...]
#       MEM   a file that becomes /dev/mem (physical address k at offset k),
#             "unreadable" for a /dev/mem of mode 000, or "none" for no
#             /dev/mem at all
#       AS    how COMMAND runs: "root"; "root-refused", root without the
#             capabilities that pass over file permissions (so a mode-000
#             /dev/mem refuses it as a locked-down kernel refuses root);
#             "nobody", user and group 65534
#
# Needs root and a kernel that lets it make mount namespaces. Exits 77 (the
# usual "skipped" code), saying why on standard error, when either is
# missing.
set -euo pipefail

usage() {
    echo "usage: $0 FILE|unreadable|none root|root-refused|nobody -- COMMAND..." >&2
    exit 2
}

[ $# -ge 4 ] && [ "$3" = "--" ] || usage
mem=$1 as=$2
shift 3
case $as in
root) run=() ;;
root-refused)
    run=(setpriv --inh-caps=-dac_override,-dac_read_search
        --bounding-set=-dac_override,-dac_read_search --)
    ;;
nobody) run=(setpriv --reuid=65534 --regid=65534 --clear-groups --) ;;
*) usage ;;
esac
case $mem in
unreadable | none) ;;
*) [ -f "$mem" ] || { echo "$0: $mem: no such file" >&2; exit 2; } ;;
esac

if [ "$(id -u)" -ne 0 ]; then
    echo "$0: skipped: a stand-in /dev/mem needs root (this is uid $(id -u))" >&2
    exit 77
fi
if ! unshare --mount --propagation private true 2>/dev/null; then
    echo "$0: skipped: this kernel or container does not let root make a mount namespace" >&2
    exit 77
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/dev"

# Inside: an empty tmpfs over /sys/firmware (so no dmi), and a tmpfs over
# /dev holding the stand-in and the few devices programs expect, bound from
# the machine's /dev.
set +e
unshare --mount --propagation private bash -c '
    set -e
    stage=$1 mem=$2
    shift 2
    mount -t tmpfs -o mode=755 tolvdmi-no-firmware /sys/firmware
    mount --bind /dev "$stage/dev"
    mount -t tmpfs -o mode=755 tolvdmi-stand-in-dev /dev
    for device in null zero full random urandom; do
        if [ -e "$stage/dev/$device" ]; then
            touch "/dev/$device"
            mount --bind "$stage/dev/$device" "/dev/$device"
        fi
    done
    ln -s /proc/self/fd /dev/fd
    case $mem in
    none) ;;
    unreadable) : >/dev/mem; chmod 000 /dev/mem ;;
    *) cp "$mem" /dev/mem; chmod 640 /dev/mem ;;
    esac
    exec "$@"
' stand-in-mem "$stage" "$mem" "${run[@]}" "$@"
status=$?
exit $status
