#!/usr/bin/env bash
# Installs what is missing, builds the benchmark suite in Release (build/bench)
# and runs it. The suite ends with a summary of the figures against their
# goals; the full results also go to build/bench/results.json. Then the
# released tool's whole process is counted in instructions against
# dmidecode's (scripts/bench-process.sh), with its goals.
#
# Arguments are passed to the benchmark, e.g.
#   scripts/bench.sh --benchmark_filter=Query
#   scripts/bench.sh --benchmark_repetitions=1 --benchmark_min_time=0.05
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

require_packages build-essential cmake ninja-build libbenchmark-dev

echo "== bench: configure and build (Release, build/bench)"
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTOLVDMI_BUILD_TESTS=OFF -DTOLVDMI_BUILD_BENCH=ON >/dev/null
cmake --build build/bench --target tolvdmi_bench

echo "== bench: machine"
echo "nproc: $(nproc)"
grep -m1 'model name' /proc/cpuinfo || true

echo "== bench: run"
build/bench/bench/tolvdmi_bench \
    --benchmark_repetitions=5 \
    --benchmark_min_time=0.1 \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out=build/bench/results.json \
    --benchmark_out_format=json \
    "$@"

bash scripts/bench-process.sh
