# Differential suite: tolvdmi against dmidecode, the most trusted reader of
# DMI tables, on the sample windows, on the windows tolvdmi builds from the
# real tables (when ../shared/fixtures/real is present) and on the window
# tolvdmi.exe saves under Wine (when the win32 build has it). Needs the
# native build, which test.sh made before this file runs.
require_packages python3 dmidecode

source scripts/lib/real_fixtures.sh
source scripts/lib/wine.sh
differential_args=(--tool build/native/bin/tolvdmi --real "$(tolvdmi_real_fixtures)")
if [ -f build/win32/bin/tolvdmi.exe ]; then
    differential_args+=(--exe build/win32/bin/tolvdmi.exe --wineprefix "$(wine_prefix_of win32)")
fi
/usr/bin/python3 -B tests/differential/differential.py "${differential_args[@]}"
