#!/usr/bin/env bash
# Makes the release packages of TolvDmi in dist/ from the sources of this
# clone (installing with apt what is missing):
#   tolvdmi-VERSION-win32.zip          TOLVDMI.dll, TolvHwIo.dll, tolvdmi.exe,
#                                      the header, import libraries for MSVC
#                                      and MinGW, the .def (32-bit x86)
#   tolvdmi-VERSION-win64.zip          the same for 64-bit processes (x64)
#   tolvdmi-VERSION-linux-x86_64.tar.gz  what `cmake --install` writes, with
#                                      pkg-config and CMake package files
#   tolvdmi-VERSION-symbols.zip        the symbol store of both zips' PE files:
#                                      NAME.dll/STAMPSIZE/NAME.dll and their
#                                      PDBs, NAME.pdb/GUIDAGE/NAME.pdb
#                                      (package/symbols.py)
#   tolvdmi-VERSION-linux-x86_64-debug.tar.xz  the debug files of the tar's
#                                      library and tool, by GNU build-id:
#                                      usr/lib/debug/.build-id/XX/REST.debug
#   libtolvdmi3_VERSION-1_amd64.deb, libtolvdmi-dev_..., tolvdmi_...
#                                      the Debian packages (package/debian.sh),
#                                      with libtolvdmi3-dbgsym_... and
#                                      tolvdmi-dbgsym_..., their debug files
#   tolvdmi-VERSION-py3-none-*.whl     the Python wheels: win32, win_amd64 and
#                                      manylinux x86-64 (python_wheels.py)
#   Tolv.TolvDmi.VERSION.nupkg         the NuGet package, with both widths'
#                                      DLLs and the Linux library
#                                      (nuget_package.py)
#   tolvdmi-VERSION-testkit.zip        for applications' tests only, never
#                                      shipped: TolvHwIo.dll doubles that serve
#                                      a saved window, sample windows
#                                      (scripts/package/testkit.sh)
#   NAME.cdx.json                      the bill of materials (CycloneDX 1.6)
#                                      of each artifact NAME.zip, .tar.gz,
#                                      .tar.xz, .whl, .nupkg or .deb above:
#                                      its files, what is linked into its
#                                      binaries and what they load, the
#                                      source commit (package/sbom.py)
#   SHA256SUMS                         for `sha256sum -c SHA256SUMS`
# With --sign, every PE file is signed (Authenticode, SHA-256, with an RFC
# 3161 time stamp; settings from the TOLVDMI_SIGN_* variables, see
# scripts/package/sign.sh) before it is packed: the native files of the zips
# (and so of the wheels, the NuGet package and the test kit, which take
# them from there) and the NuGet package's assemblies; and
#   tolvdmi-VERSION-signatures.zip     PACKAGE/PATH.sig: each signed file's
#                                      detached signature, which osslsigncode
#                                      attach-signature puts onto the unsigned
#                                      build's file (PACKAGE: the zip's folder,
#                                      or Tolv.TolvDmi.VERSION for the NuGet
#                                      package's lib/)
#   SHA256SUMS.p7s                     SHA256SUMS's detached CMS signature
#                                      (DER), by the same key and certificate
# A run that fails leaves dist/ empty.
# The same commit gives the same bytes on any machine of the same Debian
# release, whatever the clone's path, time zone or checkout time: file times
# are the last commit's (SOURCE_DATE_EPOCH), the binaries and their symbols
# carry no link time and no build path (the PE files' time stamp is a hash of
# their contents), and the archives list their members sorted, with fixed
# owners and modes.
set -euo pipefail
cd "$(dirname "$0")/.."
sign=
case ${1:-} in
--sign) sign=1 ;;
"") ;;
*)
    echo "usage: $0 [--sign]" >&2
    exit 2
    ;;
esac
source scripts/lib/deps.sh
source scripts/lib/version.sh

require_packages --for "the release packages" build-essential cmake ninja-build nlohmann-json3-dev \
    clang lld g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
    llvm python3 git gzip tar xz-utils
[ -z "$sign" ] || require_packages --for "signing the release" osslsigncode libengine-pkcs11-openssl openssl

export LC_ALL=C TZ=UTC
umask 022
source_dir=$PWD
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
fi
export SOURCE_DATE_EPOCH

version=$(tolvdmi_version)

work=build/package
rm -rf "$work" dist
mkdir -p "$work" dist
# Never a part of a release: whatever fails, dist/ is left empty.
trap '[ $? -eq 0 ] || rm -rf dist/*' EXIT
[ -z "$sign" ] || bash scripts/package/sign.sh check "$work/sign-check"

# build_and_install NAME STAGE [CMAKE_ARGS...]: a release build without tests,
# with build paths mapped away, installed into STAGE. The binaries come
# stripped: on Windows the debug information is in the PDBs beside them, on
# Linux (TOLVDMI_DEBUG_FILES) in the build tree's debug/.build-id/.
build_and_install() {
    local name=$1 stage=$2
    shift 2
    local build=$work/build-$name
    echo "== package: build $name"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTOLVDMI_BUILD_TESTS=OFF -DTOLVDMI_BUILD_BENCH=OFF -DCMAKE_INSTALL_LIBDIR=lib \
        "-DCMAKE_C_FLAGS=-ffile-prefix-map=$source_dir=." \
        "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$source_dir=." \
        "$@" >/dev/null
    cmake --build "$build" -j 6 >/dev/null
    cmake --install "$build" --prefix "$stage" >/dev/null
}

# add_common STAGE README [SED_ARGS...]: the licence, the changelog, the
# package's README.txt (with the version and whatever else SED_ARGS fill in),
# CALLERS.txt (what every caller must know, from the README and
# docs/failures.md), and the language bindings when the project has them
# (committed files only, git's own dot files left out).
add_common() {
    local stage=$1 readme=$2
    shift 2
    cp LICENSE "$stage/LICENSE"
    cp CHANGELOG.md "$stage/CHANGELOG.md"
    python3 scripts/package/callers_text.py . "$version" "$stage/CALLERS.txt"
    sed -e "s/@VERSION@/$version/g" -e "s/@MAJOR@/${version%%.*}/g" "$@" "$readme" >"$stage/README.txt"
    if [ -d bindings ]; then
        git ls-files -z bindings | grep -zv '/\.' | xargs -0 -r cp --parents -t "$stage"
    fi
}

# make_zip FOLDER... ZIP: each FOLDER's tree under its own name (the folders
# side by side), members sorted, every time the commit's, modes 755 (folders,
# programs) or 644.
make_zip() {
    python3 scripts/package/archive.py "$@"
}

# make_tar FOLDER TAR: the same for a tar, compressed by gzip (TAR ending in
# .tar.gz) or by xz (.tar.xz, in one thread, which gives the same bytes
# every time).
make_tar() {
    local compress=(gzip -9 -n)
    [ "${2%.tar.xz}" = "$2" ] || compress=(xz -9 -T1)
    tar -C "$(dirname "$1")" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
        --mtime="@$SOURCE_DATE_EPOCH" --mode=u+rwX,go+rX,go-w -cf - "$(basename "$1")" |
        "${compress[@]}" >"$2"
}

# package_windows NAME MINGW_ARCH DLLTOOL_MACHINE DEF PROCESSES: the zip for
# one Windows architecture, built with cmake/toolchain-mingw-MINGW_ARCH.cmake.
# The MSVC import library is made from DEF (the decorated names on 32-bit
# x86) for llvm-dlltool's machine DLLTOOL_MACHINE. PROCESSES names, in the
# zip's README.txt, the processes the DLLs load into.
package_windows() {
    local name=$1 arch=$2 machine=$3 def=$4 processes=$5
    local stage=$source_dir/$work/tolvdmi-$version-$name
    build_and_install "$name" "$stage" --toolchain "cmake/toolchain-mingw-$arch.cmake"
    cmake --install "$work/build-$name" --component symbols --prefix "$work/pdb-$name" >/dev/null
    llvm-dlltool -m "$machine" -d "$def" -k -l "$stage/lib/TOLVDMI.lib"
    cp src/api/tolvdmi.def "$stage/TOLVDMI.def"
    add_common "$stage" scripts/package/README-windows.txt \
        -e "s/@NAME@/$name/g" -e "s/@MINGW@/$arch-w64-mingw32/g" -e "s/@PROCESSES@/$processes/g"
    # Windows line ends for the texts a user opens: Notepad before Windows 10
    # shows a file of bare LFs as one line.
    sed -i 's/$/\r/' "$stage/README.txt" "$stage/LICENSE" "$stage/CHANGELOG.md" "$stage/CALLERS.txt"
    [ -z "$sign" ] || bash scripts/package/sign.sh stage "$stage" "$work/signatures"
    make_zip "$stage" "dist/tolvdmi-$version-$name.zip"
}

# package_linux NAME: the installed tree of the native build.
package_linux() {
    local name=$1
    local stage=$source_dir/$work/tolvdmi-$version-$name
    # Hardened as Debian builds its own: libc's checked calls where a size
    # is known, and every symbol bound at load time (read-only GOT).
    build_and_install "$name" "$stage" "-DCMAKE_C_FLAGS_RELEASE=-O3 -DNDEBUG -D_FORTIFY_SOURCE=2" \
        "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -D_FORTIFY_SOURCE=2" \
        -DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,now -DCMAKE_SHARED_LINKER_FLAGS=-Wl,-z,now \
        -DTOLVDMI_DEBUG_FILES=ON
    add_common "$stage" scripts/package/README-linux.txt
    make_tar "$stage" "dist/tolvdmi-$version-$name.tar.gz"
    local debug=$source_dir/$work/tolvdmi-$version-$name-debug
    rm -rf "$debug"
    python3 scripts/package/symbols.py debug-files "$debug" "$work/build-$name/debug" \
        "$stage/lib/libtolvdmi.so.$version" "$stage/bin/tolvdmi" >/dev/null
    make_tar "$debug/usr" "dist/tolvdmi-$version-$name-debug.tar.xz"
}

# package_symbols: the symbol store of both Windows packages' PE files, as
# they are zipped (signed, with --sign), and of their PDBs.
package_symbols() {
    local store=$source_dir/$work/symbols
    echo "== package: symbol store"
    rm -rf "$store"
    mkdir -p "$store"
    python3 scripts/package/symbols.py store "$store" \
        "$work/tolvdmi-$version-win32" "$work/pdb-win32/bin" "$work/tolvdmi-$version-win64" "$work/pdb-win64/bin"
    make_zip "$store"/* "dist/tolvdmi-$version-symbols.zip"
}

package_windows win32 i686 i386 src/api/tolvdmi_stdcall.def "32-bit (x86) processes"
package_windows win64 x86_64 i386:x86-64 src/api/tolvdmi.def "64-bit (x64) processes"
package_symbols
package_linux "linux-$(uname -m)"
# The Debian packages, from the same native build tree and its stage.
bash scripts/package/debian.sh "$work/build-linux-$(uname -m)" "$work/tolvdmi-$version-linux-$(uname -m)" dist
# The test kit, from the Windows build trees.
source scripts/package/testkit.sh
package_testkit

# The Python wheels and the NuGet package, from the stage folders above; the
# package's assemblies signed before it is written.
require_packages --for "the wheels and the NuGet package" mono-mcs mono-devel binutils
linux=$work/tolvdmi-$version-linux-$(uname -m)
python3 scripts/package/python_wheels.py dist "$version" "$work/tolvdmi-$version-"{win32,win64} "$linux"
nuget=$work/Tolv.TolvDmi.$version
python3 scripts/package/nuget_package.py assemblies "$version" "$nuget"
[ -z "$sign" ] || bash scripts/package/sign.sh files "$nuget" "$work/signatures" \
    lib/net45/Tolv.TolvDmi.dll lib/netstandard2.0/Tolv.TolvDmi.dll
python3 scripts/package/nuget_package.py package dist "$version" "$work/tolvdmi-$version-"{win32,win64} \
    "$linux" "$nuget"
if [ -n "$sign" ]; then
    signed=()
    for folder in "$work"/signatures/*; do
        [ ! -d "$folder" ] || signed+=("$folder")
    done
    make_zip "${signed[@]}" "dist/tolvdmi-$version-signatures.zip"
fi

# A bill of materials for every artifact, from the build trees its binaries
# came from.
python3 scripts/package/sbom.py dist "$version" "$work"/build-{win32,win64} "$work/build-linux-$(uname -m)"

(cd dist && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\0' | sort -z |
    xargs -0 sha256sum -- >SHA256SUMS)
[ -z "$sign" ] || bash scripts/package/sign.sh sums dist/SHA256SUMS "$work/sign-sums"
echo "== package: dist/"
(cd dist && ls -l && sha256sum -c --quiet SHA256SUMS)
