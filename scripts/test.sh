#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, then configures, builds and
# runs every test suite of every preset, then the further suites of
# scripts/test.d/ in name order. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

require_packages build-essential cmake ninja-build libgtest-dev nlohmann-json3-dev libcli11-dev

# run_preset NAME: configure, build and run the CTest suite of one preset.
run_preset() {
    local preset=$1
    echo "== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    echo "== $preset: tests"
    ctest --preset "$preset" -j "$(nproc)"
}

run_preset native
run_preset native-asan

# Further suites (other toolchains, Wine, fuzzing, memcheck, ...): each file
# installs what it needs and may call run_preset.
shopt -s nullglob
for step in scripts/test.d/*.sh; do
    echo "== ${step#scripts/test.d/}"
    source "$step"
done
echo "== all suites passed"
