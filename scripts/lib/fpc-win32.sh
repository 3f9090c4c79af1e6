# Shared by the scripts: a FreePascal cross compiler for i386-win32, built
# from Debian's fp-compiler and fpc-source into build/fpc-win32/ (kept there
# and reused while the sources and this script are the same). Only the
# compiler and the few run-time units a console program needs are built:
# system, objpas (Delphi mode), sysinitpas (the start-up code) and fpintres
# (resources), the last three side by side: about 5 seconds, the compiler
# being most of it. A program for it may use only those units: no SysUtils,
# no Windows. Sourced, it needs scripts/lib/deps.sh:
#
#   fpc_win32_compile SOURCE OUTPUT_DIR [OPTION...]
#       compiles a program for i386-win32, its .exe in OUTPUT_DIR.
#
# Run by itself, it does the same from the command line:
#
#   bash scripts/lib/fpc-win32.sh                builds the cross compiler and
#                                                says where it is
#   bash scripts/lib/fpc-win32.sh SOURCE OUTPUT_DIR [OPTION...]
#                                                compiles SOURCE as above

fpc_win32_dir=${fpc_win32_dir:-$(realpath "$(dirname "${BASH_SOURCE[0]}")/../..")/build/fpc-win32}
fpc_win32_script=$(realpath "${BASH_SOURCE[0]}")

# fpc_win32_source: the versioned folder under /usr/share/fpcsrc.
fpc_win32_source() {
    local version
    version=$(fpc -iV)
    echo "/usr/share/fpcsrc/$version"
}

# fpc_win32_quiet COMMAND...: runs a build step, its output shown only when
# it fails (the compilers print their errors on standard output).
fpc_win32_quiet() {
    local log
    log=$(mktemp)
    if ! "$@" >"$log" 2>&1; then
        tail -n 30 "$log"
        rm -f "$log"
        return 1
    fi
    rm -f "$log"
}

# fpc_win32_build_compiler SOURCE: ppcross386 from the compiler's sources,
# with the message texts generated from the installed message file.
fpc_win32_build_compiler() {
    local source=$1 version messages
    version=$(fpc -iV)
    messages=$(echo /usr/lib/*/fpc/"$version"/msg/errore.msg)
    mkdir -p "$fpc_win32_dir/msg" "$fpc_win32_dir/compiler-units"
    fpc_win32_quiet fpc -FU"$fpc_win32_dir/msg" -FE"$fpc_win32_dir/msg" "$source/compiler/utils/msg2inc.pp"
    (cd "$fpc_win32_dir/msg" && fpc_win32_quiet ./msg2inc "$messages" msg msg)
    local c=$source/compiler
    fpc_win32_quiet fpc -O2 -Xs -Sg -di386 -dGDB -dRELEASE -Fi"$fpc_win32_dir/msg" \
        -Fu"$c" -Fu"$c/i386" -Fu"$c/x86" -Fu"$c/systems" -Fi"$c" -Fi"$c/i386" -Fi"$c/x86" \
        -FU"$fpc_win32_dir/compiler-units" -FE"$fpc_win32_dir" -o"$fpc_win32_dir/ppcross386" \
        "$c/pp.pas"
}

# fpc_win32_build_rtl SOURCE: the run-time units, compiled by the new compiler.
fpc_win32_build_rtl() {
    local r=$1/rtl units=$fpc_win32_dir/units
    mkdir -p "$units"
    local compile=(fpc_win32_quiet "$fpc_win32_dir/ppcross386" -n -Twin32 -Pi386 -O2 -Xs -FU"$units" -Fu"$units"
        -Fi"$r/inc" -Fi"$r/i386" -Fi"$r/x86" -Fi"$r/win" -Fi"$r/win32" -Fi"$r/objpas"
        -Fu"$r/inc" -Fu"$r/win" -Fu"$r/win32" -Fu"$r/i386" -Fu"$r/x86" -Fu"$r/objpas")
    # The system unit first: every other unit needs it.
    "${compile[@]}" -Us -Sg "$r/win32/system.pp"
    local unit pids=() pid status=0
    for unit in objpas/objpas.pp win32/sysinitpas.pp inc/fpintres.pp; do
        "${compile[@]}" "$r/$unit" &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || status=1
    done
    return $status
}

# fpc_win32: makes sure the cross compiler and its units are in place,
# built from the installed sources by this script as it is now.
fpc_win32() {
    require_packages fp-compiler fpc-source
    local source stamp built_from
    source=$(fpc_win32_source)
    stamp="$fpc_win32_dir/.built-from"
    built_from="$source $(sha256sum <"$fpc_win32_script" | cut -c1-16)"
    if [ -x "$fpc_win32_dir/ppcross386" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$built_from" ]; then
        return 0
    fi
    echo "== building the FreePascal i386-win32 cross compiler from $source"
    local started=$SECONDS
    rm -rf "$fpc_win32_dir"
    fpc_win32_build_compiler "$source"
    fpc_win32_build_rtl "$source"
    echo "$built_from" >"$stamp"
    echo "== FreePascal i386-win32 cross compiler built in $((SECONDS - started)) s"
}

fpc_win32_compile() {
    local source=$1 output=$2
    shift 2
    fpc_win32
    mkdir -p "$output"
    "$fpc_win32_dir/ppcross386" -n -Twin32 -Pi386 -Fu"$fpc_win32_dir/units" \
        -FU"$output" -FE"$output" "$@" "$source"
}

# fpc_win32_usage: how the script is meant to be used, and what it builds.
fpc_win32_usage() {
    cat <<EOF
usage: bash scripts/lib/fpc-win32.sh [SOURCE OUTPUT_DIR [OPTION...]]
  Builds a FreePascal i386-win32 cross compiler from Debian's fp-compiler and
  fpc-source into $fpc_win32_dir/ (about 5 seconds; kept and reused), with the
  run-time units system, objpas, sysinitpas and fpintres only. Without
  arguments it builds it and says where it is; with SOURCE and OUTPUT_DIR it
  also compiles SOURCE (a program using only those units, such as one using
  bindings/pascal/TolvDmi.pas) into OUTPUT_DIR, passing each OPTION to the
  compiler (-Fubindings/pascal finds the unit). The scripts source this file
  and call fpc_win32_compile SOURCE OUTPUT_DIR [OPTION...].
EOF
}

# Run by itself rather than sourced.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    if [ $# -eq 1 ]; then
        fpc_win32_usage
        [[ $1 == -h || $1 == --help ]] && exit 0
        exit 2
    fi
    source "$(dirname "$fpc_win32_script")/deps.sh"
    if [ $# -eq 0 ]; then
        fpc_win32
        echo "fpc-win32: the cross compiler is $fpc_win32_dir/ppcross386, its units are in"
        echo "$fpc_win32_dir/units (system, objpas, sysinitpas, fpintres); compile with"
        echo "  bash scripts/lib/fpc-win32.sh SOURCE OUTPUT_DIR [OPTION...]"
    else
        fpc_win32_compile "$@"
        echo "fpc-win32: compiled $1 into $2"
    fi
fi
