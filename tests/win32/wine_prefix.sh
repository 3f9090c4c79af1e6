#!/bin/sh
# Makes the Wine prefix the win32 tests run in, once per build: a prefix of
# the architecture WINEARCH names (win32, or win64, where 32-bit programs
# run under WoW64), the null graphics driver (message boxes need no display)
# and Windows 98 for the programs that test that path. WINEPREFIX and
# WINEARCH come from the test's environment.
set -eu
: "${WINEPREFIX:?}"

# The tests' session: a server that stays for a while after the last
# program, started here with its output elsewhere, so that no test's output
# waits for it to end (CTest waits for every holder of a test's output).
start_session() {
    wineserver -p30 </dev/null >/dev/null 2>&1 || true # one may be running already
    wine cmd /c exit </dev/null >/dev/null 2>&1
}
ready="$WINEPREFIX/.tolvdmi-ready"
# A prefix of another architecture than WINEARCH asks for, or one that an
# earlier version of this script made, is made afresh.
of_the_architecture() {
    grep -qx "#arch=${WINEARCH:-win32}" "$WINEPREFIX/system.reg" 2>/dev/null
}
made_by=$(cksum <"$0")
if [ "$(cat "$ready" 2>/dev/null)" = "$made_by" ] && of_the_architecture; then
    start_session
    exit 0
fi
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
wineboot --init
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
wine reg add 'HKCU\Software\Wine\AppDefaults\win98_tests.exe' /v Version /d win98 /f
wine reg add 'HKCU\Software\Wine\AppDefaults\win98_compat_tests.exe' /v Version /d win98 /f
wine reg add 'HKCU\Software\Wine\AppDefaults\tolvdmi_win98.exe' /v Version /d win98 /f
# The desktop process of this first session chose its driver before the
# setting existed; the next session starts afresh with it.
wineserver -w
if ! of_the_architecture; then
    echo "wine made no ${WINEARCH:-win32} prefix in $WINEPREFIX" >&2
    exit 1
fi
echo "$made_by" >"$ready"
start_session
