#!/usr/bin/env bash
# chosen_answers.sh EXPECTED DMI_ID_DIR -- COMMAND [ARG...]
# Runs COMMAND (a Wine program) while Wine's firmware-table provider sees
# DMI_ID_DIR's files as /sys/class/dmi/id, and compares what it prints with
# the file EXPECTED, line by line (Wine's \r\n taken as \n). Exits 77 when no
# private mount namespace can be made.
set -euo pipefail
[ $# -ge 4 ] && [ "$3" = "--" ] || { echo "usage: $0 EXPECTED DMI_ID_DIR -- COMMAND..." >&2; exit 2; }
expected=$1 chosen=$2
shift 3
set +e
printed=$(bash "$(dirname "$0")/../support/chosen_table.sh" wine "$chosen" -- "$@")
status=$?
set -e
if [ $status -ne 0 ]; then
    [ $status -eq 77 ] || echo "$0: $1 exited with $status" >&2
    exit $status
fi
printf '%s\n' "$printed" | tr -d '\r' | diff -u "$expected" -
