# Sourced by scripts/test.sh: the test kit as an application's tests take
# it. The kit zip's members and doubles, and no double in a release archive
# (check_testkit.py). Under Wine, 32-bit and 64-bit, the packaged release
# TOLVDMI.dll beside the kit's TolvHwIo.dll, called by a caller of all
# eighteen exports: every kit window, every sample, the real tables (as
# dmidecode dumps) and a dump dmidecode itself wrote answer exactly as the
# packaged tool answers the same file, with the double's debugger line
# saying what it served, and the kit's broken BIOSes as each was made to
# answer; each case with nothing to serve gives a machine without a table
# and its debugger line. Each kit window is the case its README line names.
# On Linux, the kit's with-window.sh with the Python binding against the
# packaged libtolvdmi.so, and over a stand-in /dev/mem that holds a table,
# which a machine without tables must not see.
# Takes dist/, the packages 60-package makes (scripts/lib/dist.sh): those of
# this run when no committed file is newer, else made here first, saying so.
require_packages python3 dmidecode g++-mingw-w64-i686 binutils-mingw-w64-i686 \
    g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 cmake
require_i386
require_packages wine wine32:i386 wine64 fonts-wine
source scripts/lib/version.sh
source scripts/lib/wine.sh
source scripts/lib/real_fixtures.sh
source scripts/lib/dist.sh
source scripts/lib/windows_arch.sh

kit_version=$(tolvdmi_version)
kit_test=$PWD/build/testkit-test
kit_epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

kit_dist() {
    dist_of_this_tree testkit
    (cd dist && sha256sum -c --quiet SHA256SUMS)
    python3 tests/package/check_testkit.py dist "$kit_version" "$kit_epoch"
}

kit_unpack() {
    rm -rf "$kit_test"
    mkdir -p "$kit_test"
    local name
    for name in testkit win32 win64 "linux-$(uname -m)"; do
        case $name in
        linux-*) mkdir -p "$kit_test/linux" &&
            tar -xzf "dist/tolvdmi-$kit_version-$name.tar.gz" -C "$kit_test/linux" ;;
        *) python3 -m zipfile -e "dist/tolvdmi-$kit_version-$name.zip" "$kit_test/$name" ;;
        esac
    done
    kit=$kit_test/testkit/tolvdmi-$kit_version-testkit
    kit_tool=$kit_test/linux/tolvdmi-$kit_version-linux-$(uname -m)/bin/tolvdmi
    kit_library=$kit_test/linux/tolvdmi-$kit_version-linux-$(uname -m)/lib/libtolvdmi.so.3
}

# Each kit window is the case its README line names (its chassis, its board
# maker, its processor's numbers, where its table lies, ...), as the
# packaged tool reads it.
kit_windows_are_their_cases() {
    echo "== testkit: each window is the case its line names"
    python3 tests/package/check_kit_windows.py "$kit_tool" "$kit/windows"
}

# A dump that dmidecode wrote, of a sample laid at F0000h of a stand-in for
# /dev/mem.
kit_dmidecode_dump() {
    local mem=$kit_test/dmidecode-mem.bin
    python3 -c 'import sys; open(sys.argv[2], "wb").write(bytes(0xF0000) + open(sys.argv[1], "rb").read())' \
        samples/i440fx-nolt-every-option.bin "$mem"
    dmidecode -q --dev-mem "$mem" --dump-bin "$kit_test/dmidecode.dump" >/dev/null
}

# The files served under Wine: "NAME KIND PATH", KIND image or dump.
kit_served_files() {
    local file
    for file in "$kit"/windows/*.bin; do
        echo "kit/${file##*/} image $file"
    done
    for file in samples/*.bin; do
        echo "$file image $PWD/$file"
    done
    echo "dmidecode/i440fx-nolt-every-option dump $kit_test/dmidecode.dump"
    # The real tables, each as a dump.
    local real
    real=$(tolvdmi_real_fixtures)
    if [ ! -d "$real" ]; then
        echo "== testkit: SKIPPED the real tables: ../shared/fixtures/real is not there" >&2
        return 0
    fi
    mkdir -p "$kit_test/real"
    python3 - "$real" "$kit_test/real" <<'PY'
import sys
sys.path.insert(0, "tests/differential")
from differential import real_dumps
for name, dump in real_dumps(sys.argv[1], sys.argv[2]):
    print(f"real/{name} dump {dump}")
PY
}

# kit_wine_setup WIDTH: a folder with the release TOLVDMI.dll, the kit's
# TolvHwIo.dll, a MinGW caller of all eighteen exports linked against the
# release import library, and invisible_station.exe, in which every run
# goes (a box "Can't find DMI Entry Point" there goes to the debugger); and
# the prefix. Sets kit_run (the folder) and kit_wine (the command).
kit_wine_setup() {
    local width=$1 mingw arch format
    mingw=$(windows_arch "$width" mingw)
    arch=$(windows_arch "$width" wine)
    format=$(windows_arch "$width" format)
    # The packaged double: the real library's module name and exports, and
    # system DLLs only.
    cmake "-DOBJDUMP=$mingw-objdump" "-DFILE=$kit/$width/TolvHwIo.dll" -DMODULE=TolvHwIo.dll \
        "-DFORMAT=$format" -DDEF=src/hwio/tolvhwio.def "-DIMPORTS=KERNEL32.dll;msvcrt.dll" \
        -P tests/win32/check_pe.cmake
    local release=$kit_test/$width/tolvdmi-$kit_version-$width
    kit_run=$kit_test/run-$width
    mkdir -p "$kit_run"
    cp "$release/bin/TOLVDMI.dll" "$kit/$width/TolvHwIo.dll" "$kit_run/"
    $mingw-gcc -std=c99 -O2 -Wall -Wextra -Werror -I "$release/include" tests/package/all_exports.c \
        -L "$release/lib" -lTOLVDMI -Wl,--disable-stdcall-fixup -o "$kit_run/caller.exe"
    $mingw-gcc -std=c99 -O2 -Wall -Wextra -Werror tests/support/invisible_station.c \
        -o "$kit_run/invisible_station.exe"
    $mingw-gcc -std=c99 -O2 -Wall -Wextra -Werror tests/package/testkit_probe.c \
        -o "$kit_run/testkit_probe.exe"
    wine_environment "$arch"
    kit_wine=(env "${wine_env[@]}")
    "${kit_wine[@]}" sh tests/win32/wine_prefix.sh >"$kit_run/wine_prefix.log" 2>&1 || {
        cat "$kit_run/wine_prefix.log"
        return 1
    }
    kit_wine=(env "${wine_env[@]}" WINEDEBUG=warn+debugstr timeout 60 wine invisible_station.exe)
}

# kit_call OUT VALUE...: the caller with TOLVDMI_TESTKIT_WINDOW set to VALUE
# (unset when none is given); its answers in OUT, the double's debugger
# lines in OUT.debug, every debugger line in OUT.all.
kit_call() {
    local out=$1
    shift
    local variable=(-u TOLVDMI_TESTKIT_WINDOW)
    [ $# -eq 0 ] || variable=("TOLVDMI_TESTKIT_WINDOW=$1")
    (cd "$kit_run" && env "${variable[@]}" "${kit_wine[@]}" caller.exe >"$out" 2>"$out.stderr") || {
        echo "== testkit: caller.exe failed (status $?) with ${1:-the variable unset}:"
        cat "$out.stderr"
        return 1
    }
    # Wine shows each line as a C string: a backslash before each backslash
    # and quote.
    sed -n 's/\r$//; s/^.*:warn:debugstr:OutputDebugStringA "\(.*\)"$/\1/; T; s/\\\(["\\]\)/\1/g; p' \
        "$out.stderr" >"$out.all"
    grep '^TolvHwIo.dll test double: ' "$out.all" >"$out.debug" || true
}

# kit_expect_line OUT TEXT: the double wrote exactly one line, containing TEXT.
kit_expect_line() {
    if [ "$(wc -l <"$1.debug")" -ne 1 ] || ! grep -qF -- "$2" "$1.debug"; then
        echo "== testkit: FAILED: wanted one debugger line with \"$2\", got:"
        cat "$1.all"
        return 1
    fi
}

kit_wine_answers() {
    local width=$1 faults=0 name kind path out tool_json
    echo "== testkit: $width: the release TOLVDMI.dll with the kit's TolvHwIo.dll under Wine"
    kit_wine_setup "$width"
    local count=0
    while read -r name kind path; do
        out=$kit_run/$(echo "$name" | tr / _).txt
        "$kit_tool" --"$kind" "$path" query --json >"$out.tool.json" 2>/dev/null
        kit_call "$out" "Z:$(echo "$path" | tr / '\\')" || { faults=1; continue; }
        if [ "$kind" = image ]; then
            kit_expect_line "$out" "serving a 64 KiB image" || faults=1
        else
            kit_expect_line "$out" "built into a window" || faults=1
        fi
        # A kit window made to show a broken BIOS pins what it shows.
        local pins=()
        case $name in
        kit/broken-*) mapfile -t pins < <(python3 scripts/package/testkit/windows.py expect \
            "$(basename "$name" .bin)") ;;
        esac
        python3 tests/package/compare_answers.py "$out.tool.json" "$out" "${pins[@]}" \
            >"$out.compare" || { cat "$out.compare"; faults=1; }
        count=$((count + 1))
    done < <(kit_served_files)
    echo "== testkit: $width: $count files answered as the tool answers them"
    # The window itself, as TOLVDMI.dll gets it.
    cp "$kit/windows/nolt-desktop.bin" "$kit_run/probe.bin"
    (cd "$kit_run" && TOLVDMI_TESTKIT_WINDOW=probe.bin "${kit_wine[@]}" "testkit_probe.exe probe.bin" \
        2>/dev/null | tr -d '\r' >probe.txt) || { cat "$kit_run/probe.txt"; faults=1; }
    # The kit's answers beside each window are the tool's.
    if [ "$width" = win32 ]; then
        for path in "$kit"/windows/*.bin; do
            if ! (cd "$kit/windows" && "$kit_tool" --image "${path##*/}" query | sed 's/$/\r/' |
                cmp -s - "${path%.bin}.txt"); then
                echo "== testkit: FAILED: ${path%.bin}.txt is not what the tool answers"
                faults=1
            fi
        done
    fi
    return $faults
}

# Each case with nothing to serve: no window, so no entry point message and
# every answer as on a machine without a table, and the double's line.
kit_nothing_to_serve() {
    local width=$1 faults=0
    echo "== testkit: $width: nothing to serve"
    local cases=$kit_run/cases
    mkdir -p "$cases/a-folder"
    head -c 65535 /dev/zero >"$cases/short.bin"
    head -c 65537 /dev/zero >"$cases/long.bin"
    python3 - "$cases" <<'PY'
import struct, sys
folder = sys.argv[1]
def dump(name, address, table):
    entry = b"_DMI_\0" + struct.pack("<HIHB", len(table), address, 1, 0x27)
    entry = entry[:5] + bytes([-sum(entry) & 0xFF]) + entry[6:]
    open(f"{folder}/{name}", "wb").write(entry.ljust(0x20, b"\0") + table)
board = bytes([2, 8, 0, 2, 1, 0, 0, 0]) + b"NOLT\0\0"
dump("table-beyond.dump", 0x2000, board)
dump("no-structure.dump", 0x20, bytes([2, 0x40, 0, 2, 1]))
PY
    head -c 65536 /dev/zero >"$kit_run/zero.bin"
    "$kit_tool" --image "$kit_run/zero.bin" query --json >"$cases/no-window.json" 2>/dev/null
    local value text out
    while IFS='|' read -r value text; do
        out=$cases/${value:-unset}
        out=${out//\\/_}
        if [ -n "$value" ]; then
            kit_call "$out" "$value" || { faults=1; continue; }
        else
            kit_call "$out" || { faults=1; continue; }
        fi
        kit_expect_line "$out" "$text" || faults=1
        if grep -q "Can't find DMI Entry Point" "$out.all"; then
            echo "== testkit: FAILED: ${value:-unset}: TOLVDMI.dll was handed a window"
            faults=1
        fi
        python3 tests/package/compare_answers.py "$cases/no-window.json" "$out" \
            --expect DMI_IsNOLTMB=0 --expect DMI_IsDMI20BIOS=0 >"$out.compare" ||
            { cat "$out.compare"; faults=1; }
    done <<'CASES'
|TOLVDMI_TESTKIT_WINDOW is not set
""|TOLVDMI_TESTKIT_WINDOW is not set (or empty)
"|" (TOLVDMI_TESTKIT_WINDOW): cannot be opened (Windows error
cases\missing.bin|cases\missing.bin (TOLVDMI_TESTKIT_WINDOW): cannot be opened (Windows error
cases\a-folder|cases\a-folder (TOLVDMI_TESTKIT_WINDOW): cannot be opened (Windows error
cases\short.bin|this file has 65535) nor a dmidecode dump
cases\long.bin|this file has 65537) nor a dmidecode dump
cases\table-beyond.dump|a dmidecode dump whose entry point names a table beyond the file's 46 bytes
cases\no-structure.dump|a dmidecode dump whose table holds no whole structure
CASES
    # A window without an entry point is served: TOLVDMI.dll says so, here
    # to the debugger, as it would on such a machine.
    kit_call "$cases/no-entry-point" "Z:$(echo "$kit/windows/no-entry-point.bin" | tr / '\\')"
    if ! grep -qx "Can't find DMI Entry Point" "$cases/no-entry-point.all"; then
        echo "== testkit: FAILED: no-entry-point.bin did not give \"Can't find DMI Entry Point\""
        faults=1
    fi
    [ $faults -eq 0 ] && echo "== testkit: $width: every case answered as without a table, with its line"
    return $faults
}

# A window whose path has spaces is served whether the variable holds the
# path bare or in the quotes a batch file's `set NAME="PATH"` keeps.
kit_quoted_names() {
    local width=$1 faults=0 value out
    local folder="$kit_run/a kit folder"
    mkdir -p "$folder"
    cp "$kit/windows/nolt-desktop.bin" "$folder/the window.bin"
    "$kit_tool" --image "$folder/the window.bin" query --json >"$folder/tool.json" 2>/dev/null
    while IFS='|' read -r value out; do
        kit_call "$folder/$out" "$value" || { faults=1; continue; }
        kit_expect_line "$folder/$out" \
            'a kit folder\the window.bin (TOLVDMI_TESTKIT_WINDOW): serving a 64 KiB image' || faults=1
        python3 tests/package/compare_answers.py "$folder/tool.json" "$folder/$out" \
            --expect DMI_IsNOLTMB=1 >"$folder/$out.compare" || { cat "$folder/$out.compare"; faults=1; }
    done <<'NAMES'
a kit folder\the window.bin|bare
"a kit folder\the window.bin"|quoted
NAMES
    [ $faults -eq 0 ] && echo "== testkit: $width: a path with spaces served, bare and in quotes"
    return $faults
}

# with-window.sh of the kit with the Python binding and the packaged
# libtolvdmi.so: every kit window with a table, and a dmidecode dump, as the
# packaged tool answers the window. The windows without a table give a
# machine without tables: the gate stays closed.
kit_linux() {
    local window status name
    echo "== testkit: linux/with-window.sh with the Python binding"
    for window in "$kit"/windows/*.bin; do
        name=${window##*/}
        case $name in
        no-entry-point.bin | table-outside-window.bin)
            status=0
            bash "$kit/linux/with-window.sh" "$window" python3 -c 'import sys
sys.path.insert(0, "bindings/python")
import tolvdmi
sys.exit(0 if not tolvdmi.load(sys.argv[1]).DMI_IsNOLTMB() else 1)' "$kit_library" \
                2>"$kit_test/$name.stderr" || status=$?
            [ $status -ne 77 ] || { cat "$kit_test/$name.stderr"; skip_suite "no private mount namespace here"; }
            if [ $status -ne 0 ] || ! grep -q "machine without DMI tables" "$kit_test/$name.stderr"; then
                echo "== testkit: FAILED: with-window.sh $name (status $status):"
                cat "$kit_test/$name.stderr"
                return 1
            fi
            ;;
        *)
            status=0
            TOLVDMI_LIBRARY=$kit_library TOLVDMI_TOOL=$kit_tool TOLVDMI_IMAGE=$window \
                bash "$kit/linux/with-window.sh" "$window" python3 -B -m unittest -q tests/bindings/test_python.py \
                >"$kit_test/$name.python" 2>&1 || status=$?
            [ $status -ne 77 ] || { cat "$kit_test/$name.python"; skip_suite "no private mount namespace here"; }
            if [ $status -ne 0 ]; then
                echo "== testkit: FAILED: with-window.sh $name with the Python binding:"
                cat "$kit_test/$name.python"
                return 1
            fi
            ;;
        esac
    done
    # A dump, with the binding's answers against the tool's for the dump.
    local answers
    answers=$(bash "$kit/linux/with-window.sh" "$kit_test/dmidecode.dump" python3 -c 'import sys
sys.path.insert(0, "bindings/python")
import tolvdmi
lib = tolvdmi.load(sys.argv[1])
print(int(lib.DMI_IsNOLTMB()), lib.DMI_GetBIOSVersion(), lib.DMI_GetMBClock())' "$kit_library")
    if [ "$answers" != "1 3.1.0.1 2800" ]; then
        echo "== testkit: FAILED: with-window.sh on a dmidecode dump: the binding answered $answers"
        return 1
    fi
    echo "== testkit: with-window.sh: every window with a table answered as the tool; a dump too"
    kit_linux_hides_mem
    kit_linux_cannot
}

# A machine without tables has no table in /dev/mem either. Under a stand-in
# /dev/mem that holds a sample's BIOS area, which the packaged tool reads
# there on its own, with-window.sh given "none" or a window without a usable
# table hides it: the tool then reads no table. Needs root (the stand-in).
kit_linux_hides_mem() {
    local source out=$kit_test/hidden status has
    for source in "" none "$kit/windows/no-entry-point.bin" "$kit/windows/table-outside-window.bin"; do
        local run=()
        [ -z "$source" ] || run=(bash "$kit/linux/with-window.sh" "$source")
        status=0
        bash tests/support/stand_in_mem.sh "$kit_test/dmidecode-mem.bin" root -- "${run[@]}" \
            "$kit_tool" records --json >"$out.json" 2>"$out.err" || status=$?
        if [ $status -eq 77 ]; then
            echo "== testkit: SKIPPED the stand-in /dev/mem: $(tail -n 1 "$out.err")"
            return 0
        fi
        has=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["entry_point"] is not None)' \
            "$out.json") || { cat "$out.err"; return 1; }
        if [ "$has" != "$([ -z "$source" ] && echo True || echo False)" ]; then
            echo "== testkit: FAILED: with-window.sh ${source:-(not used)} over a /dev/mem with a table:" \
                "the tool read a table: $has"
            cat "$out.err"
            return 1
        fi
    done
    echo "== testkit: with-window.sh hides a /dev/mem that holds a table from a machine without tables"
}

# Where no private mount namespace can be made (unshare refused, as for a
# user without user namespaces, or for root in a locked-down container),
# with-window.sh says why and exits 77 without running the command.
kit_linux_cannot() {
    local fake=$kit_test/no-namespaces uid status
    mkdir -p "$fake"
    printf '#!/bin/sh\nexit 1\n' >"$fake/unshare"
    for uid in 0 1000; do
        printf '#!/bin/sh\necho %s\n' "$uid" >"$fake/id"
        chmod +x "$fake/unshare" "$fake/id"
        status=0
        PATH=$fake:$PATH bash "$kit/linux/with-window.sh" "$kit/windows/nolt-desktop.bin" \
            sh -c 'echo the command ran' >"$fake/out" 2>"$fake/err" || status=$?
        if [ $status -ne 77 ] || [ -s "$fake/out" ] || ! grep -q "cannot run the command here" "$fake/err"; then
            echo "== testkit: FAILED: with-window.sh without namespaces (uid $uid): status $status"
            cat "$fake/out" "$fake/err"
            return 1
        fi
        sed 's/^/   /' "$fake/err"
    done
}

kit_dist
kit_unpack
kit_windows_are_their_cases
kit_dmidecode_dump
kit_wine_answers win32
kit_nothing_to_serve win32
kit_quoted_names win32
kit_wine_answers win64
kit_nothing_to_serve win64
kit_quoted_names win64
kit_linux
