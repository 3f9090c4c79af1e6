#!/bin/sh
# split_debug.sh FILE ROOT: moves the debug information of the ELF file FILE
# into ROOT/.build-id/XX/REST.debug, XX and REST its GNU build-id's first two
# hexadecimal digits and the rest, where gdb and Debian's debug packages look
# for it (/usr/lib/debug/.build-id/); FILE is left stripped, naming its debug
# file in .gnu_debuglink, as Debian's dh_strip leaves it. The debug file's
# sections are compressed.
set -eu
file=$1 root=$2
id=$(readelf --notes "$file" | sed -n 's/^ *Build ID: *\([0-9a-f]*\)$/\1/p')
case $id in
??????*) ;;
*)
    echo "split_debug.sh: $file carries no GNU build-id" >&2
    exit 1
    ;;
esac
folder=$root/.build-id/$(echo "$id" | cut -c1-2)
debug=$folder/$(echo "$id" | cut -c3-).debug
mkdir -p "$folder"
objcopy --only-keep-debug --compress-debug-sections=zlib "$file" "$debug"
chmod 644 "$debug"
objcopy --strip-all --add-gnu-debuglink="$debug" "$file"
