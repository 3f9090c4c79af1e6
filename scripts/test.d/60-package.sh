# Sourced by scripts/test.sh: the release packages of scripts/package.sh, as
# their users take them. Each Windows zip (win32 and win64): its members, stripped binaries
# without link time, the export definitions against each other and the
# header, TOLVDMI.lib's import symbols, the header in every dialect and in a
# Visual C++ 6 stand-in, and two callers of all eighteen exports (one for the
# MSVC ABI without a C run-time through TOLVDMI.lib, one MinGW through
# libTOLVDMI.dll.a) under Wine beside the packaged DLLs, answering as the
# packaged tolvdmi.exe from a sample's BIOS area and from Wine's firmware
# table, and the README's C example. The Linux tar: callers built through
# pkg-config and through find_package, answering from a chosen table as the
# packaged tool reads it. And the win32 preset configured and built where
# there is no Wine. Makes dist/, which 64-testkit, 68-wheels-nuget and
# 69-debian then take.
# clang, lld and llvm: the caller for the MSVC ABI (clang's MSVC target,
# lld-link, llvm-dlltool); pkg-config: the caller of the Linux tar.
require_packages clang lld llvm python3 pkg-config g++-mingw-w64-i686 binutils-mingw-w64-i686 \
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
require_i386
require_packages wine wine32:i386 wine64 fonts-wine

bash scripts/package.sh

source scripts/lib/version.sh
source scripts/lib/wine.sh
source scripts/lib/windows_arch.sh
package_version=$(tolvdmi_version)
package_test=$PWD/build/package-test
rm -rf "$package_test"
mkdir -p "$package_test"

package_contents() {
    echo "== package: checksums and members"
    (cd dist && sha256sum -c SHA256SUMS)
    python3 tests/package/check_package.py dist "$package_version" \
        "${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}" "$PWD"
}

# Unpacks the zip NAME (win32, win64) into the test folder; prints the
# package's folder.
unpack_windows() {
    python3 -m zipfile -e "dist/tolvdmi-$package_version-$1.zip" "$package_test/$1"
    echo "$package_test/$1/tolvdmi-$package_version-$1"
}

package_definitions() {
    local win=$1 name=$2 lib_kind
    lib_kind=$(windows_arch "$name" lib)
    echo "== package: $name: export definitions, header and TOLVDMI.lib"
    python3 tests/package/check_definitions.py "$win/include/tolvdmi.h" "$win/TOLVDMI.def" \
        src/api/tolvdmi_stdcall.def "$win/lib/TOLVDMI.lib" $lib_kind
    cmp src/api/tolvdmi.def "$win/TOLVDMI.def"
    [ "$name" = win32 ] || return 0
    # The check sees a wrong byte count.
    sed 's/DMI_GetCPUID@4 /DMI_GetCPUID@8 /' src/api/tolvdmi_stdcall.def >"$package_test/wrong.def"
    if python3 tests/package/check_definitions.py include/tolvdmi.h src/api/tolvdmi.def \
        "$package_test/wrong.def" >/dev/null; then
        echo "check_definitions.py took DMI_GetCPUID@8"
        return 1
    fi
}

# header_compiles COMPILER ARGS...: the header check compiles with warnings
# as errors.
header_compiles() {
    if ! "$@" -Wall -Wextra -Werror -fsyntax-only tests/package/header_check.c; then
        echo "the packaged header fails: $*"
        return 1
    fi
}

package_header() {
    local include=$1/include
    echo "== package: the header in every dialect"
    local std cc
    for std in c89 c99 c11; do
        for cc in gcc clang i686-w64-mingw32-gcc x86_64-w64-mingw32-gcc; do
            header_compiles "$cc" -std=$std -pedantic-errors -I "$include" -x c
        done
    done
    for std in c++98 c++11 c++17; do
        for cc in g++ clang++ i686-w64-mingw32-g++ x86_64-w64-mingw32-g++; do
            header_compiles "$cc" -std=$std -pedantic-errors -I "$include" -x c++
        done
    done
    # Visual C++ 6 as the header sees it: _MSC_VER 1200 and no <stdint.h>.
    local vc6=$package_test/vc6-include
    mkdir -p "$vc6"
    echo '#error "Visual C++ 6 has no <stdint.h>"' >"$vc6/stdint.h"
    local stand_in=(clang --target=i686-pc-windows-msvc -fms-compatibility-version=12.00 -I "$vc6")
    local extensions
    for extensions in -fno-ms-extensions -fms-extensions; do
        header_compiles "${stand_in[@]}" $extensions -I "$include" -x c -std=c89
        header_compiles "${stand_in[@]}" $extensions -I "$include" -x c++ -std=c++98
    done
    # Visual C++ 2005 and 2008 for x64 have no <stdint.h> either.
    local x64=(clang --target=x86_64-pc-windows-msvc -fms-compatibility-version=14.00 -I "$vc6")
    header_compiles "${x64[@]}" -I "$include" -x c -std=c89
    header_compiles "${x64[@]}" -I "$include" -x c++ -std=c++98
    # The stand-in and C++98 reject what the header must not use.
    if echo '#include <stdint.h>' | "${stand_in[@]}" -fsyntax-only -x c - 2>/dev/null; then
        echo "the Visual C++ 6 stand-in takes <stdint.h>"
        return 1
    fi
    if echo 'static_assert(1, "");' | g++ -std=c++98 -Wall -Werror -fsyntax-only -x c++ - 2>/dev/null; then
        echo "C++98 takes static_assert"
        return 1
    fi
}

# The callers of all eighteen exports, put beside the packaged DLLs of the
# Windows package NAME.
build_windows_callers() {
    local win=$1 name=$2 out=$package_test/callers-$2 mingw msvc machine
    mingw=$(windows_arch "$name" mingw)
    msvc=$(windows_arch "$name" msvc)
    machine=$(windows_arch "$name" machine)
    echo "== package: $name: callers for the MSVC ABI (TOLVDMI.lib) and MinGW (libTOLVDMI.dll.a)"
    mkdir -p "$out"
    if [ "$name" = win32 ]; then
        cp tests/package/kernel32.def "$out/kernel32.def"
    else
        sed 's/@[0-9]*$//' tests/package/kernel32.def >"$out/kernel32.def" # x64 decorates nothing
    fi
    llvm-dlltool -m "$machine" -d "$out/kernel32.def" -k -l "$out/kernel32.lib"
    clang --target=$msvc -ffreestanding -fno-builtin -O2 -Wall -Wextra -Werror \
        -DTOLVDMI_NO_CRT -I "$win/include" -c tests/package/all_exports.c -o "$out/msvc_caller.obj"
    lld-link /nologo /nodefaultlib /entry:ProgramStart /subsystem:console \
        "/out:$win/bin/msvc_caller.exe" "$out/msvc_caller.obj" "$win/lib/TOLVDMI.lib" "$out/kernel32.lib"
    $mingw-gcc -std=c99 -O2 -Wall -Wextra -Werror -I "$win/include" \
        tests/package/all_exports.c -L "$win/lib" -lTOLVDMI -Wl,--disable-stdcall-fixup \
        -o "$win/bin/mingw_caller.exe"
    # What puts a chosen BIOS area behind TolvHwIo.dll under Wine.
    $mingw-gcc -std=c99 -O2 -Wall -Wextra -Werror tests/support/physical_memory_host.c \
        -o "$out/physical_memory_host.exe"
    # The README's (first) C example, as C89, as its reader would build it.
    awk '/^```c$/ && !seen { seen = 1; inside = 1; next } inside && /^```$/ { exit } inside' \
        README.md >"$out/readme_example.c"
    $mingw-gcc -std=c89 -pedantic-errors -Wall -Wextra -Werror -I "$win/include" \
        "$out/readme_example.c" -L "$win/lib" -lTOLVDMI -o "$win/bin/readme_example.exe"
}

# Both callers, the README's example and tolvdmi.exe under Wine, in the
# shared prefix of their width (wine_environment), over the two ways
# TolvHwIo.dll reaches the table: a stand-in for \Device\PhysicalMemory
# holding a sample's BIOS area, and Wine's firmware-table provider over a
# chosen /sys/class/dmi/id (a NOLT notebook; Wine's table has no processor
# there). A missing import makes Wine start its debugger and wait: the time
# limit ends that.
run_windows_callers() {
    local win=$1 name=$2 out=$package_test/callers-$2
    echo "== package: $name: the callers under Wine, answering as tolvdmi.exe query"
    wine_environment "$(windows_arch "$name" wine)"
    local wine=(env "${wine_env[@]}")
    "${wine[@]}" sh tests/win32/wine_prefix.sh >"$out/wine_prefix.log" 2>&1 || {
        cat "$out/wine_prefix.log"
        return 1
    }
    wine+=(timeout 120 wine)
    cp samples/i440fx-nolt-every-option.bin "$out/sample.bin"
    local program host=("${wine[@]}" "$out/physical_memory_host.exe" "Z:$out/sample.bin")
    (
        cd "$win/bin"
        "${host[@]}" "tolvdmi.exe query --json" >"$out/physical-tool.json"
        for program in msvc_caller mingw_caller; do
            "${host[@]}" "$program.exe" >"$out/physical-$program.txt"
        done
    )
    python3 tests/package/compare_answers.py "$out/physical-tool.json" \
        "$out/physical-msvc_caller.txt" "$out/physical-mingw_caller.txt" \
        --expect DMI_IsNOLTMB=1 --expect DMI_GetBIOSVersion=3.1.0.1 \
        "--expect=DMI_GetMBManufacturer=NOLT Computer Corp." --expect DMI_GetCPUVendor=GenuineNOLT \
        --expect DMI_GetMBClock=2800 --expect DMI_GetCPUInfo.MaxSpeed=3200

    local status=0
    (cd "$win/bin" && "$OLDPWD/tests/support/chosen_table.sh" wine \
        "$OLDPWD/tests/fixtures/dmi-id/nolt-notebook" -- sh -c '
            out=$1
            shift
            "$@" tolvdmi.exe query --json >"$out/provider-tool.json" &&
            "$@" msvc_caller.exe >"$out/provider-msvc_caller.txt" &&
            "$@" mingw_caller.exe >"$out/provider-mingw_caller.txt" &&
            "$@" readme_example.exe >"$out/readme_example.txt"' callers "$out" "${wine[@]}") ||
        status=$?
    if [ $status -eq 77 ]; then
        echo "== package: Wine's firmware table skipped: no private mount namespace here"
        return 0
    fi
    [ $status -eq 0 ]
    python3 tests/package/compare_answers.py "$out/provider-tool.json" \
        "$out/provider-msvc_caller.txt" "$out/provider-mingw_caller.txt" \
        --expect DMI_IsNOLTMB=1 "--expect=DMI_GetMBManufacturer=NOLT Computers" \
        --expect=DMI_GetBIOSVersion=3.1.0.1-NB --expect DMI_IsNoteBook=1
    if ! tr -d '\r' <"$out/readme_example.txt" | grep -qx "BIOS 3.1.0.1-NB"; then
        echo "the README's example printed:"
        cat "$out/readme_example.txt"
        return 1
    fi
}

# The Linux tar, unpacked elsewhere than it was built, used through
# pkg-config and through find_package; both callers and the packaged tool
# read the table of a sample from the Linux kernel's tables in a private
# mount namespace.
package_linux_consumers() {
    local out=$package_test/linux
    mkdir -p "$out"
    tar -xzf "dist/tolvdmi-$package_version-linux-x86_64.tar.gz" -C "$out"
    local tree=$out/tolvdmi-$package_version-linux-x86_64
    echo "== package: callers built against the Linux tar (pkg-config, find_package)"
    local pc=(env "PKG_CONFIG_PATH=$tree/lib/pkgconfig" pkg-config --define-prefix)
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Werror tests/package/all_exports.c $("${pc[@]}" --cflags --libs tolvdmi) \
        "-Wl,-rpath,$("${pc[@]}" --variable=libdir tolvdmi)" -o "$out/pkgconfig_caller"
    # The pkg-config line of the tar's README.txt as it stands, DIR the tree.
    local line
    line=$(grep -o 'cc app\.c \$(.*' "$tree/README.txt")
    cp tests/package/all_exports.c "$out/app.c"
    (cd "$out" && eval "${line//DIR/$tree}") || {
        echo "the README.txt's line failed: $line"
        return 1
    }
    cmake -S tests/package/consumer -B "$out/cmake-build" -G Ninja "-DCMAKE_PREFIX_PATH=$tree" >/dev/null
    cmake --build "$out/cmake-build" >/dev/null
    local sample=samples/i440fx-nolt-every-option.bin status=0
    "$tree/bin/tolvdmi" --image "$sample" query --json >"$out/tool.json"
    tests/support/chosen_table.sh linux "$sample" -- sh -c '
        "$1/pkgconfig_caller" >"$1/pkgconfig.txt" &&
        "$1/cmake-build/consumer" >"$1/cmake.txt"' callers "$out" || status=$?
    if [ $status -eq 77 ]; then
        echo "== package: Linux callers skipped: no private mount namespace here"
        return 0
    fi
    [ $status -eq 0 ]
    python3 tests/package/compare_answers.py "$out/tool.json" "$out/pkgconfig.txt" "$out/cmake.txt" \
        --expect DMI_IsNOLTMB=1 --expect DMI_GetBIOSVersion=3.1.0.1 \
        "--expect=DMI_GetMBManufacturer=NOLT Computer Corp." --expect DMI_GetCPUVendor=GenuineNOLT \
        --expect DMI_GetMBClock=2800
}

# The win32 preset where wine cannot be found (a private mount namespace
# puts /dev/null over it): it configures and builds, and only the checks of
# the binaries are left as tests.
win32_without_wine() {
    local build=$package_test/win32-without-wine
    echo "== package: the win32 preset on a machine without Wine"
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "== package: skipped: no private mount namespace here"
        return 0
    fi
    unshare --mount --propagation private sh -c '
        mount --bind /dev/null "$(command -v wine)"
        cmake --preset win32 -B "$1" "-DCMAKE_RUNTIME_OUTPUT_DIRECTORY=$1/bin" >"$1.log" &&
        cmake --build "$1" -j 6 >>"$1.log" &&
        ctest --test-dir "$1" --output-on-failure >>"$1.log"' without-wine "$build" || {
        cat "$build.log"
        return 1
    }
    grep -q "Wine not found" "$build.log"
    if ctest --test-dir "$build" -N | grep -q wine_prefix; then
        echo "the win32 build without Wine still has its Wine tests"
        return 1
    fi
}

package_contents
for name in win32 win64; do
    package_windows=$(unpack_windows $name)
    package_definitions "$package_windows" $name
    [ $name = win64 ] || package_header "$package_windows"
    build_windows_callers "$package_windows" $name
    run_windows_callers "$package_windows" $name
done
package_linux_consumers
win32_without_wine
