#!/usr/bin/env bash
# Makes the sample windows of samples/ from SeaBIOS under QEMU: installs what
# is missing, builds the tool, then runs scripts/samples/make_samples.py.
#
#   scripts/make-samples.sh                 all machines, samples/ and its index
#   scripts/make-samples.sh --list          the machines and their QEMU settings
#   scripts/make-samples.sh --out DIR NAME  only these machines, into DIR
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

require_packages build-essential cmake ninja-build libgtest-dev nlohmann-json3-dev \
    python3 qemu-system-x86 seabios

cmake --preset native >/dev/null
cmake --build --preset native --target tolvdmi_tool >/dev/null
python3 scripts/samples/make_samples.py --tool build/native/bin/tolvdmi "$@"
