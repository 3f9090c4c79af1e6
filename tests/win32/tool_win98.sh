#!/usr/bin/env bash
# tool_win98.sh TOOL FOLDER TREE: tolvdmi.exe, copied into FOLDER as
# tolvdmi_win98.exe (which the prefix makes see Windows 98, with nothing
# readable at F0000h) with the TolvHwIo.dll beside TOOL, must still reach the
# table through TolvHwIo.dll, here the one Wine's provider makes from the
# dmi-id tree TREE (its base board "NOLT Computers"). Exits 77 when no private
# mount namespace can be made.
set -euo pipefail
tool=$1 folder=$2 tree=$3
mkdir -p "$folder"
cp "$tool" "$folder/tolvdmi_win98.exe"
cp "$(dirname "$tool")/TolvHwIo.dll" "$folder/TolvHwIo.dll"
status=0
printed=$(bash "$(dirname "$0")/../support/chosen_table.sh" wine "$tree" -- \
    wine "$folder/tolvdmi_win98.exe" query | tr -d '\r') || status=$?
[ $status -eq 0 ] || exit $status
if ! grep -q "NOLT Computers" <<<"$printed"; then
    echo "tolvdmi_win98.exe did not answer from the table:"
    echo "$printed"
    exit 1
fi
