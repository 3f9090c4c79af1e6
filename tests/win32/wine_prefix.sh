#!/bin/sh
# Makes the Wine prefix the win32 tests run in, once per build: a 32-bit
# prefix, the null graphics driver (message boxes need no display) and
# Windows 98 for the programs that test that path. WINEPREFIX comes from the
# test's environment.
set -eu
: "${WINEPREFIX:?}"

# The tests' session: a server that stays for a while after the last
# program, started here with its output elsewhere, so that no test's output
# waits for it to end (CTest waits for every holder of a test's output).
start_session() {
    wineserver -p30 </dev/null >/dev/null 2>&1 || true # one may be running already
    wine cmd /c exit </dev/null >/dev/null 2>&1
}
ready="$WINEPREFIX/.tolvdmi-ready-2" # -2: with win98_compat_tests.exe
if [ -f "$ready" ]; then
    start_session
    exit 0
fi
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
wineboot --init
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
wine reg add 'HKCU\Software\Wine\AppDefaults\win98_tests.exe' /v Version /d win98 /f
wine reg add 'HKCU\Software\Wine\AppDefaults\win98_compat_tests.exe' /v Version /d win98 /f
# The desktop process of this first session chose its driver before the
# setting existed; the next session starts afresh with it.
wineserver -w
touch "$ready"
start_session
