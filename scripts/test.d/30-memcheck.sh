# Sourced by scripts/test.sh after the native preset: runs every GoogleTest
# executable of that preset once under valgrind's memcheck. Any memory error
# or leak fails the suite.
require_packages valgrind python3

memcheck_native() {
    local dir=build/native log binary
    # The executables behind CTest's discovered test cases, each once.
    local binaries
    binaries=$(ctest --test-dir "$dir" --show-only=json-v1 | python3 -c '
import json, sys
seen = []
for test in json.load(sys.stdin).get("tests", []):
    command = test.get("command", [])
    if any(arg.startswith("--gtest_filter") for arg in command[1:]) and command[0] not in seen:
        seen.append(command[0])
print("\n".join(seen))')
    mkdir -p "$dir/memcheck"
    for binary in $binaries; do
        log="$dir/memcheck/$(basename "$binary").log"
        if ! valgrind -q --error-exitcode=1 --leak-check=full --track-origins=yes \
            --suppressions=tests/valgrind.supp --log-file="$log" \
            "$binary" --gtest_brief=1 >"$log.out" 2>&1; then
            cat "$log" "$log.out" | tail -n 60
            echo "== memcheck: $(basename "$binary") FAILED (logs: $log, $log.out)"
            return 1
        fi
        echo "memcheck: $(basename "$binary") clean"
    done
}
memcheck_native
