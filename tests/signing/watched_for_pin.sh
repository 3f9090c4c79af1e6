#!/usr/bin/env bash
# The PIN of a signing run seen nowhere:
#
#   watched_for_pin.sh PIN_FILE WORK NAME COMMAND...
#
# Runs COMMAND (from the top of the repository), its output in WORK/NAME.log,
# with a wrapper first on PATH for each signing program that records the
# arguments of every call in WORK/calls.log, and watch_processes.py over the
# arguments and environment of every process. Then the PIN (the first line
# of PIN_FILE) must be on no command line, in no environment, in no call's
# arguments, in COMMAND's output and in no file under build/ or dist/, and
# the PIN file must have reached osslsigncode by -readpass and openssl on
# its standard input. Exits 1, saying what, when COMMAND or a check fails.
set -euo pipefail
pin_file=$1 work=$2 name=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
log=$work/$name.log calls=$work/calls.log
stop=$work/$name.stop report=$work/$name.report

# The wrappers: each records its call's arguments, then runs the real program.
wrappers=$work/wrappers
mkdir -p "$wrappers"
for program in osslsigncode openssl softhsm2-util pkcs11-tool; do
    real=$(command -v "$program") || continue
    printf '#!/bin/sh\nprintf "%%s\\n" "%s $*" >>"%s"\nexec "%s" "$@"\n' \
        "$program" "$calls" "$real" >"$wrappers/$program"
    chmod +x "$wrappers/$program"
done
: >"$calls"
rm -f "$stop"
python3 "$here/watch_processes.py" "$pin_file" "$stop" "$report" &
watch_pid=$!
status=0
PATH=$wrappers:$PATH "$@" >"$log" 2>&1 || status=$?
: >"$stop"
wait $watch_pid
if [ $status -ne 0 ]; then
    tail -n 30 "$log"
    exit 1
fi

echo "== signing: $name: the PIN on no command line, in no environment, output or file"
faults=0
grep -q "^osslsigncode sign .*-readpass $pin_file" "$calls" || {
    echo "the wrapper saw no osslsigncode sign with -readpass"
    faults=1
}
grep -q "^openssl cms -sign .*-passin stdin" "$calls" || {
    echo "the wrapper saw no openssl cms -sign taking the PIN on standard input"
    faults=1
}
grep -q "^seen [1-9]" "$report" || {
    echo "the watch saw no osslsigncode process: $(head -n 1 "$report")"
    faults=1
}
if [ "$(wc -l <"$report")" -gt 1 ]; then
    echo "the PIN was seen in processes:"
    tail -n +2 "$report"
    faults=1
fi
# The PIN as a pattern, in a file outside build/ and dist/.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
head -n 1 "$pin_file" >"$scratch/pin-pattern"
if grep -F -f "$scratch/pin-pattern" "$calls" "$log"; then
    echo "the PIN is in the calls' arguments or the run's output"
    faults=1
fi
if grep -rlF -f "$scratch/pin-pattern" build dist; then
    echo "the PIN is in files under build/ or dist/"
    faults=1
fi
exit $faults
