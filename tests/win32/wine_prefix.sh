#!/bin/sh
# Makes the Wine prefix the win32 tests run in, once per build: a 32-bit
# prefix, the null graphics driver (message boxes need no display) and
# Windows 98 for the program that tests that path. WINEPREFIX comes from the
# test's environment.
set -eu
: "${WINEPREFIX:?}"
ready="$WINEPREFIX/.tolvdmi-ready"
[ -f "$ready" ] && exit 0
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
wineboot --init
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
wine reg add 'HKCU\Software\Wine\AppDefaults\win98_tests.exe' /v Version /d win98 /f
# The desktop process of this first session chose its driver before the
# setting existed; the next session starts afresh with it.
wineserver -w
touch "$ready"
