#!/usr/bin/env bash
# relative_paths.sh SOURCE_DIR COMMAND ARG...: runs COMMAND (a compile or a
# link of the Windows build) in the working folder with every ARG's mention
# of SOURCE_DIR written as that folder relative to the working folder
# (../.. from build/win32), and for a compile the debug information's names
# of the files below SOURCE_DIR made relative to its top (src/api/queries.cpp)
# and the compilation folder ".".
#
# Clang writes each compile's command line into the CodeView information, and
# lld the link's into the PDB; with the absolute paths CMake gives, a PDB
# would hold the folder of the clone it was built in, and so would differ
# between two clones of one commit, and with it the image, whose CodeView
# record carries the PDB's GUID.
set -euo pipefail
source_dir=$1
shift
relative=$(realpath -m --relative-to="$PWD" "$source_dir")
arguments=()
compile=
for argument in "$@"; do
    case $argument in
    -c) compile=1 ;;
    esac
    # The folder as a path's start (followed by / or =, as in a prefix map)
    # or as an argument's end (-I/clone).
    argument=${argument//"$source_dir/"/"$relative/"}
    argument=${argument//"$source_dir="/"$relative="}
    argument=${argument/%"$source_dir"/"$relative"}
    arguments+=("$argument")
done
if [ -n "$compile" ]; then
    arguments+=(-ffile-compilation-dir=. "-ffile-prefix-map=$relative=.")
fi
exec "${arguments[@]}"
