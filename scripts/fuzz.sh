#!/usr/bin/env bash
# Builds the window fuzzer (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for SECONDS seconds.
#
#   scripts/fuzz.sh [SECONDS [LIBFUZZER-OPTION...]]     default 60 seconds
#
# Seeds: fuzz/corpus (hand-built), plus samples/*.bin and the real tables of
# ../shared/fixtures/real when present, converted at run time. The growing
# corpus stays in build/fuzz/corpus; a finding is saved in build/fuzz/findings
# and fails the run. TOLVDMI_FUZZ_WORKERS sets the number of parallel
# processes (default: the cores, at most 4).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
source scripts/lib/real_fixtures.sh

require_packages clang libclang-rt-14-dev cmake ninja-build python3

seconds=${1:-60}
shift || true
out=build/fuzz
fuzzer=$out/build/fuzz/window_fuzzer
cores=$(nproc)
workers=${TOLVDMI_FUZZ_WORKERS:-$((cores < 4 ? cores : 4))}

echo "== fuzz: build"
mkdir -p "$out/corpus" "$out/findings"
# The fuzzer's sources are the library's core as the build lists it
# (fuzz/CMakeLists.txt), built by clang with the sanitizers.
cmake -S . -B "$out/build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-g -O1" -DCMAKE_C_FLAGS="-g -O1" \
    -DTOLVDMI_BUILD_FUZZER=ON -DTOLVDMI_SANITIZE=ON -DTOLVDMI_BUILD_TESTS=OFF \
    -DTOLVDMI_BUILD_BENCH=OFF >"$out/configure.log"
cmake --build "$out/build" --target window_fuzzer

# Findings of earlier runs must pass now; those that do are dropped.
shopt -s nullglob
for finding in "$out"/findings/*; do
    if ! "$fuzzer" "$finding" >"$out/finding.log" 2>&1; then
        grep -E 'ERROR|SUMMARY|check failed|runtime error' "$out/finding.log" | head -n 5 || true
        echo "fuzz: FAILED: $finding still fails (log: $out/finding.log)"
        exit 1
    fi
    rm -f "$finding"
done

# Seeds from sample windows and real tables, never copied into the project.
rm -rf "$out/seeds"
mkdir -p "$out/seeds"
inputs=(samples/*.bin)
real=$(tolvdmi_real_fixtures)
if [ -d "$real" ]; then
    inputs+=("$real"/*.bin)
else
    echo "== fuzz: no real tables in $real; seeds from the samples only"
fi
if [ ${#inputs[@]} -gt 0 ]; then
    python3 fuzz/make_seeds.py convert "$out/seeds" "${inputs[@]}"
fi

seeds=$(find fuzz/corpus "$out/seeds" -type f | wc -l)
echo "== fuzz: $seconds s, $workers workers, $seeds seeds"
log="$out/last-run.log"
status=0
# The largest input is a whole window image behind the 10-byte header.
"$fuzzer" -fork="$workers" -max_total_time="$seconds" -max_len=65546 -timeout=10 \
    -artifact_prefix="$out/findings/" "$@" "$out/corpus" fuzz/corpus "$out/seeds" \
    >"$log" 2>&1 || status=$?

# The last statistics line of fork mode: "#EXECS: cov: .. corp: .. job: N ..".
stats=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
executions=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$stats")
jobs=$(sed -nE 's/.* job: ([0-9]+).*/\1/p' <<<"$stats")
echo "fuzz: ${executions:-0} executions in ${jobs:-0} runs of $workers workers over $seconds s"
echo "fuzz: ${stats:-no statistics}"
printf '%s seconds=%s workers=%s runs=%s executions=%s status=%s\n' "$(date -u +%FT%TZ)" \
    "$seconds" "$workers" "${jobs:-0}" "${executions:-0}" "$status" >>"$out/history.log"

findings=("$out"/findings/*)
if [ "$status" -ne 0 ] || [ ${#findings[@]} -gt 0 ]; then
    grep -E 'ERROR|SUMMARY|check failed|runtime error' "$log" | head -n 20 || true
    echo "fuzz: FAILED (status $status; findings: ${findings[*]:-none}; log: $log)"
    exit 1
fi
