# 64-bit Windows: the 64-bit build (MinGW-w64 x86-64) tested in a 64-bit Wine
# prefix, and the 32-bit build tested again in a 64-bit prefix, where its
# programs run under WoW64. Then a C caller of each width, beside the DLLs of
# its width, and tolvdmi.exe of each width must give the same answers and
# records on every chosen firmware table: the 32-bit ones in a 32-bit prefix
# and under WoW64, the 64-bit ones natively.
require_packages clang lld llvm python3 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
require_i386
require_packages wine wine32:i386 wine64 fonts-wine
source scripts/lib/wine.sh
run_preset win32-wow64
run_preset win64

# answers_of BUILD ARCH TREE: what BUILD's C caller and its tolvdmi.exe
# (every record) print in the shared Wine prefix of ARCH while the firmware-table
# provider sees TREE. Fails with 77 when no private mount namespace can be
# made, and after two minutes (a message box would wait for ever).
answers_of() {
    wine_environment "$2"
    env "${wine_env[@]}" timeout 120 tests/support/chosen_table.sh wine "$3" -- \
        sh -c 'wine "$1/bin/c_caller.exe" && wine "$1/bin/tolvdmi.exe" records' sh "$1" \
        </dev/null | tr -d '\r'
}

echo "== win32 and win64: the same answers on every chosen table"
callers=("build/win32-wow64 win64" "build/win64 win64")
if [ -f build/win32/bin/c_caller.exe ]; then
    callers=("build/win32 win32" "${callers[@]}")
fi
# In each prefix a session that outlives the callers, started apart from
# their output: Wine's server and its helper programs would otherwise hold
# that output open until they end.
for caller in "${callers[@]}"; do
    wine_environment "${caller#* }"
    env "${wine_env[@]}" wineserver -p30 </dev/null >/dev/null 2>&1 || true # one may be running already
    env "${wine_env[@]}" wine cmd /c exit </dev/null >/dev/null 2>&1
done
for tree in tests/fixtures/dmi-id/*/; do
    tree=${tree%/}
    first=""
    for caller in "${callers[@]}"; do
        read -r build arch <<<"$caller"
        status=0
        printed=$(answers_of "$build" "$arch" "$tree") || status=$?
        if [ $status -eq 77 ]; then
            echo "skipped: no private mount namespace can be made here"
            break 2
        fi
        [ $status -eq 0 ] || { echo "$build: a caller failed on $tree (exit $status)"; exit 1; }
        if [ -z "$first" ]; then
            first=$printed
        elif [ "$printed" != "$first" ]; then
            echo "${tree##*/}: $build in the $arch prefix answers otherwise than ${callers[0]%% *}:"
            diff <(printf '%s\n' "$first") <(printf '%s\n' "$printed") || true
            exit 1
        fi
    done
    echo "${tree##*/}: the same answers from ${#callers[@]} callers"
done
