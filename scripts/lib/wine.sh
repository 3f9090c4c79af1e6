# Sourced by the suites that run programs under Wine.
#
#   wine_environment ARCH
#       Sets the array wine_env to the environment of a Wine run in the
#       shared prefix of the architecture ARCH, win32 or win64 (wine_prefix_of
#       ARCH): WINEPREFIX, WINEARCH and the settings of every Wine run of the
#       tests (tests/win32/wine.env). Use it as env "${wine_env[@]}"
#       COMMAND...; a later NAME=VALUE on the env line overrides one of them.
#
#   wine_prefix_of ARCH
#       Prints the prefix of the architecture ARCH (win32 or win64) that the
#       Windows presets' tests (CMakePresets.json) and every suite share:
#       build/wine-ARCH. One of each, as a 64-bit prefix takes over a
#       gigabyte; tests/win32/wine_prefix.sh makes it when it is missing.

wine_environment() {
    local line settings
    settings="$(dirname "${BASH_SOURCE[0]}")/../../tests/win32/wine.env"
    wine_env=("WINEPREFIX=$(wine_prefix_of "$1")" "WINEARCH=$1")
    while IFS= read -r line; do
        case $line in
        '' | '#'*) ;;
        *) wine_env+=("$line") ;;
        esac
    done <"$settings"
}

wine_prefix_of() {
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    echo "$root/build/wine-$1"
}
