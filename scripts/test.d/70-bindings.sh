# The language bindings of bindings/, each taken by a real compiler or
# interpreter and called against a real library with a chosen table:
#   Python  ctypes module, unittest against libtolvdmi.so.3 (native build);
#   Pascal  unit compiled by a FreePascal i386-win32 cross compiler into a
#           test program run under Wine beside the win32 build's DLLs;
#   C#      class compiled by mcs, a Mono program against libtolvdmi.so.3;
#   VB6     module's declarations checked against include/tolvdmi.h.
# Needs the native build, which test.sh made before this file runs; builds
# the win32 preset itself when it is not there yet.
source scripts/lib/fpc-win32.sh
source scripts/lib/wine.sh

bindings_source=$PWD
bindings_dir=$PWD/build/bindings

# bindings_chosen KIND SOURCE -- COMMAND...: runs COMMAND with a chosen table;
# says so when no private mount namespace can be made here.
bindings_chosen() {
    local status=0
    "$bindings_source/tests/support/chosen_table.sh" "$@" || status=$?
    if [ $status -eq 77 ]; then
        echo "== bindings: SKIPPED a run with a chosen table: no private mount namespace here"
        return 0
    fi
    return $status
}

# bindings_failed WHAT: says what failed, and fails.
bindings_failed() {
    echo "== bindings: FAILED: $1"
    return 1
}

# The chosen tables of the Linux runs: a hand-built window of unsigned edge
# values, one with texts of every kind, one without a central processor, one
# whose board is not NOLT's (gate closed).
bindings_linux_tables() {
    mkdir -p "$bindings_dir"
    python3 tests/bindings/make_edge_window.py "$bindings_dir/edge-values.bin"
    echo "$bindings_dir/edge-values.bin" samples/q35-odd-texts.bin \
        samples/q35-no-central-processor.bin samples/i440fx-default.bin
}

bindings_python() {
    require_packages python3
    local table
    for table in $(bindings_linux_tables); do
        echo "== bindings: Python, table $(basename "$table")"
        TOLVDMI_LIBRARY=build/native/src/libtolvdmi.so.3 TOLVDMI_TOOL=build/native/bin/tolvdmi \
            TOLVDMI_IMAGE="$table" bindings_chosen linux "$table" -- \
            python3 -B -m unittest tests/bindings/test_python.py
    done
}

# The win32 tests' Wine prefix and settings.
wine_environment win32
bindings_wine_environment=("${wine_env[@]}")

# bindings_win32_build: the win32 preset's DLLs and tool, and its Wine prefix.
bindings_win32_build() {
    require_packages clang lld llvm python3 g++-mingw-w64-i686 binutils-mingw-w64-i686
    require_i386
    require_packages wine wine32:i386 fonts-wine
    [ -f build/win32/build.ninja ] || cmake --preset win32 >/dev/null
    cmake --build --preset win32
    env "${bindings_wine_environment[@]}" sh tests/win32/wine_prefix.sh >/dev/null 2>&1
}

bindings_pascal() {
    local dir=$bindings_dir/pascal
    fpc_win32
    bindings_win32_build
    rm -rf "$dir"
    echo "== bindings: Pascal, compiling the unit and its test program for i386-win32"
    fpc_win32_quiet fpc_win32_compile tests/bindings/pascal_test.pas "$dir" \
        -Fubindings/pascal -vwn -Sew
    cp build/win32/bin/TOLVDMI.dll build/win32/bin/TolvHwIo.dll build/win32/bin/tolvdmi.exe "$dir/"
    i686-w64-mingw32-gcc -std=c99 -O2 -Wall -Wextra -Werror tests/support/physical_memory_host.c \
        -o "$dir/physical_memory_host.exe"
    cp "$bindings_dir/edge-values.bin" samples/q35-odd-texts.bin "$dir/"

    # Wine's firmware-table provider, from chosen /sys/class/dmi/id files.
    local fixture=$PWD/tests/fixtures/dmi-id/nolt-notebook
    echo "== bindings: Pascal under Wine, firmware table from $(basename "$fixture")"
    (cd "$dir" && bindings_chosen wine "$fixture" -- env "${bindings_wine_environment[@]}" sh -c \
        'wine pascal_test.exe firmware.json && wine tolvdmi.exe query --json >firmware-tool.json') ||
        bindings_failed "pascal_test.exe or tolvdmi.exe under Wine's firmware table"
    if [ -f "$dir/firmware.json" ]; then
        python3 -B tests/bindings/check_answers.py --stack --dmi-id "$fixture" \
            "$dir/firmware.json" "$dir/firmware-tool.json"
    fi

    # A stand-in for \Device\PhysicalMemory holding a chosen window (which
    # TolvHwIo.dll tries before the firmware-table provider), held by
    # physical_memory_host.exe while the test program runs: a table with a
    # processor structure, which Wine's own table may lack (Wine 8 has none).
    local image
    for image in edge-values.bin q35-odd-texts.bin; do
        echo "== bindings: Pascal under Wine, $image through a stand-in physical memory"
        (cd "$dir" && env "${bindings_wine_environment[@]}" sh -c \
            'wine physical_memory_host.exe "$1" "pascal_test.exe $1.json" &&
             wine tolvdmi.exe query --json --image "$1" >"$1-tool.json"' stand-in "$image") ||
            bindings_failed "pascal_test.exe or tolvdmi.exe with $image"
        python3 -B tests/bindings/check_answers.py --stack "$dir/$image.json" "$dir/$image-tool.json"
    done
}

bindings_dotnet() {
    require_packages mono-mcs mono-runtime
    local dir=$bindings_dir/dotnet table output
    rm -rf "$dir"
    mkdir -p "$dir"
    echo "== bindings: C#, compiling the class (warnings as errors) and its test program"
    mcs -target:library -warnaserror -out:"$dir/TolvDmi.dll" bindings/dotnet/TolvDmi.cs
    mcs -warnaserror -r:"$dir/TolvDmi.dll" -out:"$dir/dotnet_test.exe" tests/bindings/dotnet_test.cs
    # Mono reads the map of the assembly that holds the declarations.
    printf '<configuration>\n  <dllmap dll="TOLVDMI.dll" target="%s"/>\n</configuration>\n' \
        "$PWD/build/native/src/libtolvdmi.so.3" >"$dir/TolvDmi.dll.config"
    for table in $(bindings_linux_tables); do
        echo "== bindings: C# under Mono, table $(basename "$table")"
        output=$dir/$(basename "$table").json
        bindings_chosen linux "$table" -- mono "$dir/dotnet_test.exe" "$output" ||
            bindings_failed "dotnet_test.exe under Mono with $(basename "$table")"
        if [ -f "$output" ]; then
            build/native/bin/tolvdmi query --json --image "$table" >"$output.tool"
            python3 -B tests/bindings/check_answers.py "$output" "$output.tool"
        fi
    done
}

bindings_vb6() {
    require_packages python3
    echo "== bindings: VB6, the module's Declares against the header"
    python3 -B -m unittest tests/bindings/test_vb6.py
}

bindings_python
bindings_pascal
bindings_dotnet
bindings_vb6
