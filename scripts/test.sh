#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, then configures, builds and
# runs every test suite of every preset. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

require_packages build-essential cmake ninja-build libgtest-dev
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
echo "== all suites passed"
