#!/usr/bin/env bash
# Builds TolvDmi on a Debian 12 machine (installing what is missing): the
# Linux library and tool, and the 32-bit Windows DLLs and tool (no Wine
# needed). Then shows what it reads: first from a bundled sample window of
# real firmware, then from this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

require_packages --for "building TolvDmi, its tool and the 32-bit Windows DLLs" \
    build-essential cmake ninja-build libgtest-dev nlohmann-json3-dev \
    clang lld llvm python3 g++-mingw-w64-i686 binutils-mingw-w64-i686

echo "== build"
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 >/dev/null
echo "== built"
echo "  Linux:   build/native/src/libtolvdmi.so, build/native/bin/tolvdmi"
echo "  Windows: build/win32/bin/TOLVDMI.dll, build/win32/bin/TolvHwIo.dll, build/win32/bin/tolvdmi.exe"
echo "           (MinGW import library build/win32/src/libTOLVDMI.dll.a; scripts/package.sh makes the release packages)"
tool=build/native/bin/tolvdmi
sample=samples/i440fx-nolt-every-option.bin

echo "== tolvdmi --image $sample   (SeaBIOS under QEMU, see samples/README.md)"
"$tool" --image "$sample"
echo
echo "== tolvdmi   (this machine)"
"$tool"
