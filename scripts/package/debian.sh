#!/usr/bin/env bash
# Makes the Debian packages of TolvDmi from the native release build of
# scripts/package.sh:
#   libtolvdmi3_VERSION-1_ARCH.deb     the shared library (shlibs, ldconfig
#                                      trigger)
#   libtolvdmi-dev_VERSION-1_ARCH.deb  tolvdmi.h, the .so link, tolvdmi.pc,
#                                      the CMake package TolvDmi
#   tolvdmi_VERSION-1_ARCH.deb         the tool and its manual page
#   libtolvdmi3-dbgsym_VERSION-1_ARCH.deb, tolvdmi-dbgsym_...
#                                      the library's and the tool's debug
#                                      files, as debhelper makes them:
#                                      /usr/lib/debug/.build-id/XX/REST.debug
#
#   debian.sh BUILD_TREE STAGE DIST
# BUILD_TREE is the build folder the tar's STAGE was installed from; it is
# configured again with the paths of a Debian system (prefix /usr, the
# multiarch library folder) and installed once more: nothing is compiled
# again, and the library is checked to be the tar's bytes. The tool is
# linked again, to the system's shared C++ and GCC run-times (libstdc++6,
# libgcc-s1), as Debian links its programs to its system libraries so that
# their security updates reach them; the tar's carries those run-times.
# The debug files are the build tree's (TOLVDMI_DEBUG_FILES), found by the
# files' GNU build-ids: the relinked tool's is its own.
# The packages go into DIST. Their bytes depend only on the commit: every
# time is SOURCE_DATE_EPOCH, owners are root, modes are fixed, and dpkg-deb
# sorts the members and compresses in one thread.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/deps.sh
source scripts/lib/version.sh

require_packages --for "the Debian packages" dpkg-dev help2man gzip

build=$1 stage=$2 dist=$3
: "${SOURCE_DATE_EPOCH:?}"
export LC_ALL=C TZ=UTC
umask 022

version=$(tolvdmi_version)
major=${version%%.*}
debian_version=$version-1
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=usr/lib/$multiarch
templates=scripts/package/debian

work=$(dirname "$build")/debian
rm -rf "$work"
mkdir -p "$work/debian"
install_root=$work/install

echo "== package: Debian packages ($debian_version, $arch)"
cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr "-DCMAKE_INSTALL_LIBDIR=lib/$multiarch" \
    -DTOLVDMI_RELOCATABLE_PC=OFF -DTOLVDMI_TOOL_STATIC_RUNTIME=OFF >/dev/null
cmake --build "$build" >/dev/null
DESTDIR=$PWD/$install_root cmake --install "$build" >/dev/null
if ! cmp -s "$stage/lib/libtolvdmi.so.$version" "$install_root/$libdir/libtolvdmi.so.$version"; then
    echo "debian.sh: $install_root/$libdir/libtolvdmi.so.$version differs from the tar's" >&2
    exit 1
fi
if ! readelf -d "$install_root/usr/bin/tolvdmi" | grep -q 'Shared library: \[libstdc++\.so\.6\]'; then
    echo "debian.sh: $install_root/usr/bin/tolvdmi does not link the system's libstdc++.so.6" >&2
    exit 1
fi

# The source package's debian/ folder, which dpkg-shlibdeps and
# dpkg-gencontrol read: control, changelog.
fill() {
    sed -e "s/@VERSION@/$version/g" -e "s/@MAJOR@/$major/g" -e "s/@DEBIAN_VERSION@/$debian_version/g" \
        -e "s/@DATE@/$(date -u -R -d "@$SOURCE_DATE_EPOCH")/g" \
        -e "s/@COPYRIGHT@/$(sed -n 's/^Copyright (c) //p' LICENSE)/g" "$@"
}
fill "$templates/control" >"$work/debian/control"
fill "$templates/changelog" >"$work/debian/changelog"

lib_package=libtolvdmi$major
packages=("$lib_package" libtolvdmi-dev tolvdmi)

# move PACKAGE PATH...: files of the install tree into PACKAGE's tree.
move() {
    local package=$1 path
    shift
    for path in "$@"; do
        mkdir -p "$work/debian/$package/$(dirname "$path")"
        mv "$install_root/$path" "$work/debian/$package/$path"
    done
}
move "$lib_package" "$libdir/libtolvdmi.so.$major" "$libdir/libtolvdmi.so.$version"
move libtolvdmi-dev usr/include "$libdir/libtolvdmi.so" "$libdir/pkgconfig" "$libdir/cmake"
move tolvdmi usr/bin
leftover=$(cd "$install_root" && find . ! -type d)
if [ -n "$leftover" ]; then
    echo "debian.sh: installed files in no package: $leftover" >&2
    exit 1
fi

# The manual page, made from --help and --version.
man=$work/debian/tolvdmi/usr/share/man/man1
mkdir -p "$man"
LD_LIBRARY_PATH=$work/debian/$lib_package/$libdir help2man --no-info --section=1 \
    "--name=show what TolvDmi reads from the DMI table of the BIOS area" \
    --output="$work/tolvdmi.1" "$work/debian/tolvdmi/usr/bin/tolvdmi"
gzip -9n <"$work/tolvdmi.1" >"$man/tolvdmi.1.gz"

for package in "${packages[@]}"; do
    root=$work/debian/$package
    doc=$root/usr/share/doc/$package
    mkdir -p "$doc" "$root/DEBIAN"
    {
        fill "$templates/copyright"
        echo
        echo "License: Expat"
        sed -n '/^Permission/,$p' LICENSE | sed -e 's/^$/./' -e 's/^/ /'
    } >"$doc/copyright"
    gzip -9n <"$work/debian/changelog" >"$doc/changelog.Debian.gz"
    mkdir -p "$root/usr/share/lintian/overrides"
    cp "$templates/lintian-overrides" "$root/usr/share/lintian/overrides/$package"
done
fill "$templates/libtolvdmi.shlibs" >"$work/debian/$lib_package/DEBIAN/shlibs"
# The symbols file: the exports of the .def, each since this version.
# dpkg-gensymbols fails when the library exports a different set.
{
    echo "libtolvdmi.so.$major $lib_package #MINVER#"
    echo "* Build-Depends-Package: libtolvdmi-dev"
    sed -n "/^EXPORTS/,\$ s/^ \+\([A-Za-z_][A-Za-z0-9_]*\) .*/ \1@Base $version/p" src/api/tolvdmi.def
} >"$work/debian/$lib_package.symbols"
(cd "$work" && dpkg-gensymbols -c4 "-p$lib_package" "-Pdebian/$lib_package" \
    "-edebian/$lib_package/$libdir/libtolvdmi.so.$version")
cp "$templates/libtolvdmi.triggers" "$work/debian/$lib_package/DEBIAN/triggers"

# ${shlibs:Depends}: what the library and the tool link with, as
# dpkg-shlibdeps finds it (the tool carries its own reader and does not link
# libtolvdmi; were it to, the symbols file above would name libtolvdmi3; it
# links libstdc++6 and libgcc-s1).
for package in "${packages[@]}"; do
    : >"$work/debian/$package.substvars"
done
(cd "$work" && dpkg-shlibdeps -Tdebian/tolvdmi.substvars debian/tolvdmi/usr/bin/tolvdmi \
    && dpkg-shlibdeps "-Tdebian/$lib_package.substvars" "debian/$lib_package/$libdir/libtolvdmi.so.$version")

# build_deb PACKAGE [DPKG_GENCONTROL_ARGS...]: debian/PACKAGE's tree made the
# package dist/PACKAGE_VERSION_ARCH.deb, with its md5sums and its control
# file from debian/control (for PARENT-dbgsym: PARENT's entry and
# substitutions, which the arguments change).
build_deb() {
    local package=$1 parent=${1%-dbgsym}
    shift
    local root=$work/debian/$package
    # Modes as Debian wants them whatever the checkout's umask: programs
    # 755, everything else (the shared library too) 644.
    find "$root" -type d -exec chmod 755 {} +
    find "$root" -type f -exec chmod 644 {} +
    [ ! -d "$root/usr/bin" ] || chmod 755 "$root"/usr/bin/*
    (cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
    (cd "$work" && dpkg-gencontrol "-p$parent" "-Pdebian/$package" "-Tdebian/$parent.substvars" "$@")
    chmod 644 "$root"/DEBIAN/*
    find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$root" \
        "$dist/${package}_${debian_version}_$arch.deb" >/dev/null
}

for package in "${packages[@]}"; do
    build_deb "$package"
done

# The debug packages debhelper would make (dh_strip, dh_gencontrol): each
# ELF file's debug file by its build-id, the documentation folder a link to
# the package's own, the control fields of an automatic debug package.
dbgsym_package() {
    local package=$1 root=$work/debian/$1-dbgsym
    shift
    mkdir -p "$root/DEBIAN" "$root/usr/share/doc"
    local ids
    ids=$(python3 scripts/package/symbols.py debug-files "$root" "$build/debug" "$@" | sort | paste -sd ' ')
    ln -s "$package" "$root/usr/share/doc/$package-dbgsym"
    local multiarch=-UMulti-Arch
    [ "$(sed -n "/^Package: $package\$/,/^\$/ s/^Multi-Arch: //p" "$work/debian/control")" != same ] ||
        multiarch=-DMulti-Arch=same
    build_deb "$package-dbgsym" "-DPackage=$package-dbgsym" "-DDepends=$package (= $debian_version)" \
        -DSection=debug -DPriority=optional -DAuto-Built-Package=debug-symbols "-DBuild-Ids=$ids" \
        "-DDescription=debug symbols for $package" $multiarch
}
dbgsym_package "$lib_package" "$work/debian/$lib_package/$libdir/libtolvdmi.so.$version"
dbgsym_package tolvdmi "$work/debian/tolvdmi/usr/bin/tolvdmi"
