#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine, then configures, builds and
# runs every test suite of every preset, then the further suites of
# scripts/test.d/ in name order. Every suite runs, also after one failed; the
# run ends with one line per suite (passed, failed or skipped) and a count,
# and exits non-zero when any suite failed.
#
# scripts/test.sh NAME... runs only the suites named (native, native-asan, or
# a scripts/test.d/ file's name without .sh, such as 62-signing).
#
# A suite is each run_preset of this file and each scripts/test.d/NN-*.sh
# file, which is sourced in a subshell of its own with "set -e" and may call
#   require_packages [--for WHAT] PKG...   install what it needs (lib/deps.sh)
#   run_preset NAME                        configure, build and test a preset
#   skip_suite REASON                      end the suite as skipped, saying why
#
# Some suites take what an earlier one leaves, and say so at their head:
#   30-memcheck, 50-differential, 70-bindings   the native preset's build
#   25-win64, 50-differential                   the win32 preset's build, when it is
#                                               there (70-bindings builds it itself)
#   64-testkit, 68-wheels-nuget, 69-debian      dist/, the packages 60-package makes;
#                                               run without them, each makes them
#                                               first with scripts/package.sh and
#                                               says so (scripts/lib/dist.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The package lists are updated once for the whole run, not once per suite.
export TOLVDMI_APT_MARK=$scratch/apt-updated

# run_preset NAME: configure, build and run the CTest suite of one preset;
# then lists the tests that skipped, each with its reason. A skip without a
# reason fails the preset.
run_preset() {
    local preset=$1
    echo "== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
    echo "== $preset: tests"
    local log=$scratch/ctest-$preset.log status=0
    ctest --preset "$preset" -j "$(nproc)" 2>&1 | tee "$log" || status=$?
    local total skipped
    total=$(sed -nE 's/.* tests failed out of ([0-9]+)$/\1/p' "$log" | tail -n 1)
    skipped=$(_skipped_tests "build/$preset/Testing/Temporary/LastTest.log")
    if [ -n "$skipped" ]; then
        echo "== $preset: skipped tests, and why:"
        sed 's/^/   /' <<<"$skipped"
    fi
    local count
    count=$(grep -c . <<<"$skipped" || true)
    _suite_detail "$preset: ${total:-?} tests, $count skipped"
    if grep -q ': (no reason given)$' <<<"$skipped"; then
        echo "== $preset: a skipped test must say why it skipped (GTEST_SKIP() << \"...\")"
        return 1
    fi
    return "$status"
}

# The GoogleTest skips in a CTest log: "TEST: REASON", one a line (the first
# line of the skip's message; programs under Wine end their lines with CR LF).
_skipped_tests() {
    [ -f "$1" ] || return 0
    awk '
        { sub(/\r$/, "") }
        /^[0-9]+\/[0-9]+ Testing: / { name = $3 }
        /: Skipped$/ {
            reason = ""
            if ((getline reason) > 0) sub(/\r$/, "", reason)
            if (reason ~ /^[[:space:]]*$/) reason = "(no reason given)"
            print name ": " reason
        }' "$1"
}

skip_suite() {
    echo "== $TOLVDMI_SUITE: skipped: $*"
    _suite_detail "skipped: $*"
    exit 77
}

_suite_detail() {
    echo "$*" >>"$scratch/suite-$TOLVDMI_SUITE.detail"
}

# run_suite NAME COMMAND...: runs one suite in a subshell and records how it
# ended.
suites=()
results=()
chosen=("$@")
# Every name is checked before anything runs: a misspelt one would
# otherwise be found only at the end of the run.
known=(native native-asan)
for step in scripts/test.d/*.sh; do
    [ ! -e "$step" ] || known+=("$(basename "$step" .sh)")
done
for name in "${chosen[@]}"; do
    if ! printf '%s\n' "${known[@]}" | grep -qxF -- "$name"; then
        echo "== no such suite: $name (the suites: ${known[*]})"
        exit 2
    fi
done
run_suite() {
    local name=$1 status=0 start=$SECONDS
    shift
    if [ ${#chosen[@]} -gt 0 ] && ! printf '%s\n' "${chosen[@]}" | grep -qxF -- "$name"; then
        return 0
    fi
    echo
    echo "==== suite $name"
    set +e
    (
        set -e
        export TOLVDMI_SUITE=$name
        "$@"
    )
    status=$?
    set -e
    local result=passed
    if [ "$status" -eq 77 ]; then
        result=skipped
    elif [ "$status" -ne 0 ]; then
        result="failed (status $status)"
    fi
    local detail=""
    if [ -f "$scratch/suite-$name.detail" ]; then
        detail=$(paste -sd ';' "$scratch/suite-$name.detail" | sed 's/;/; /g')
    fi
    suites+=("$name")
    results+=("$result, $((SECONDS - start)) s${detail:+; $detail}")
    echo "==== suite $name: $result"
}

# The space the run has and takes: a full disk fails suites in ways that
# name some other cause (Wine's "could not load kernel32.dll", say).
_disk_free() {
    df -Pm . | awk 'NR == 2 { print $4 " MB free" }'
}
echo "== disk: $(_disk_free) here at the start (the full run takes about 3 GB in build/)"

require_packages --for "the native build and its tests" \
    build-essential cmake ninja-build libgtest-dev nlohmann-json3-dev dmidecode

run_suite native run_preset native
run_suite native-asan run_preset native-asan

# Further suites (other toolchains, Wine, fuzzing, memcheck, ...): each file
# installs what it needs and may call run_preset.
shopt -s nullglob
for step in scripts/test.d/*.sh; do
    name=${step#scripts/test.d/}
    run_suite "${name%.sh}" source "$step"
done

echo
echo "== suites"
passed=0 failed=0 skipped=0
for i in "${!suites[@]}"; do
    printf '   %-16s %s\n' "${suites[$i]}" "${results[$i]}"
    case ${results[$i]} in
    passed*) passed=$((passed + 1)) ;;
    skipped*) skipped=$((skipped + 1)) ;;
    *) failed=$((failed + 1)) ;;
    esac
done
echo "== disk: build/ holds $(du -sm build 2>/dev/null | cut -f1) MB; $(_disk_free) at the end"
echo "suites: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
