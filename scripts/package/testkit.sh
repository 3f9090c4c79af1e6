# Sourced by scripts/package.sh, after the Windows and Linux packages are
# built: package_testkit writes dist/tolvdmi-VERSION-testkit.zip, the test
# kit for applications that call TOLVDMI.dll. It is never part of a release
# package. In its folder:
#   win32/TolvHwIo.dll, win64/TolvHwIo.dll  the test doubles, from the build
#                                          trees of the Windows packages
#                                          (built there, never installed)
#   windows/NAME.bin, NAME.txt             the sample windows, each with what
#                                          `tolvdmi query` answers for it
#   linux/with-window.sh                   a window's table for libtolvdmi.so
#   README.txt                             what the kit is for and how to use it
# Uses package.sh's work, version, source_dir and make_zip.

package_testkit() {
    local kit=$source_dir/$work/tolvdmi-$version-testkit
    local tool=$source_dir/$work/tolvdmi-$version-linux-$(uname -m)/bin/tolvdmi
    local here=scripts/package/testkit name
    echo "== package: test kit"
    rm -rf "$kit"
    mkdir -p "$kit/linux" "$kit/windows"
    for name in win32 win64; do
        mkdir -p "$kit/$name"
        cp "$work/build-$name/testkit/TolvHwIo.dll" "$kit/$name/TolvHwIo.dll"
    done
    cp "$here/with-window.sh" "$kit/linux/with-window.sh"
    chmod 755 "$kit/linux/with-window.sh"
    python3 "$here/windows.py" make "$tool" "$kit/windows"
    # The answers with the file's own name in the tool's note, as a user who
    # runs `tolvdmi --image NAME.bin query` in windows/ sees them.
    for name in "$kit"/windows/*.bin; do
        (cd "$kit/windows" && "$tool" --image "${name##*/}" query) >"${name%.bin}.txt"
    done
    local cases
    cases=$(python3 "$here/windows.py" table)
    python3 - "$here/README.txt" "$kit/README.txt" "$version" "$cases" <<'PY'
import sys
source, target, version, cases = sys.argv[1:]
text = open(source).read().replace("@VERSION@", version).replace("@CASES@", cases)
open(target, "w").write(text)
PY
    # Windows line ends for the texts a Windows user opens in Notepad.
    sed -i 's/$/\r/' "$kit/README.txt" "$kit"/windows/*.txt
    make_zip "$kit" "dist/tolvdmi-$version-testkit.zip"
}
