#!/usr/bin/env bash
# Builds TolvDmi on a Debian 12 machine (installing what is missing), then
# shows what it reads: first from a bundled sample window of real firmware,
# then from this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

require_packages --for "building TolvDmi and its tool" \
    build-essential cmake ninja-build libgtest-dev nlohmann-json3-dev

echo "== build"
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
tool=build/native/bin/tolvdmi
sample=samples/i440fx-nolt-every-option.bin

echo "== tolvdmi --image $sample   (SeaBIOS under QEMU, see samples/README.md)"
"$tool" --image "$sample"
echo
echo "== tolvdmi   (this machine)"
"$tool"
