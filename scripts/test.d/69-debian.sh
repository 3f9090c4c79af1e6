# Sourced by scripts/test.sh: the Debian packages of scripts/package.sh as an
# administrator and a developer take them. lintian passes them (the dbgsym
# packages too) without an error or a warning; apt-get installs them; a C
# program built with pkg-config alone, and one built with find_package
# alone, run without LD_LIBRARY_PATH and answer from a chosen table as the
# installed tool reads it; gdb finds an export of the installed library and
# the installed tool's main in their sources through the debug files of the
# dbgsym packages (/usr/lib/debug/.build-id/); `man tolvdmi` opens the
# manual page; apt-get purge leaves no file behind. Installing needs root:
# elsewhere only lintian and the check of the manual page's layout run.
# Takes dist/, the packages 60-package makes (scripts/lib/dist.sh): those of
# this run when no committed file is newer, else made here first, saying so.
require_packages lintian pkg-config man-db python3 cmake ninja-build build-essential gdb
export LC_ALL=C

source scripts/lib/dist.sh
dist_of_this_tree debian

source scripts/lib/version.sh
debian_version=$(tolvdmi_version)-1
debian_test=$PWD/build/debian-test
rm -rf "$debian_test"
mkdir -p "$debian_test"
debian_packages=(libtolvdmi3 libtolvdmi-dev tolvdmi libtolvdmi3-dbgsym tolvdmi-dbgsym)
debs=()
for package in "${debian_packages[@]}"; do
    debs+=("$PWD/dist/${package}_${debian_version}_amd64.deb")
done

echo "== debian: lintian"
lintian --fail-on error,warning "${debs[@]}"

# The manual page as man lays it out, each paragraph on one line: every note
# of README.md's table one item, its cause the next, as --help shows them.
echo "== debian: the manual page's items"
dpkg-deb --fsys-tarfile "${debs[2]}" | tar -xO ./usr/share/man/man1/tolvdmi.1.gz | gunzip |
    groff -man -Tutf8 -rLL=2000n -rHY=0 -P-cbou >"$debian_test/manual.txt"
python3 tests/package/check_manual.py "$debian_test/manual.txt" README.md

if [ "$(id -u)" -ne 0 ]; then
    skip_suite "lintian passed; installing the packages needs root"
fi
# known_to_dpkg PACKAGE: installed, half installed or its files left.
known_to_dpkg() {
    dpkg-query -W -f '${db:Status-Status}\n' "$1" 2>/dev/null | grep -qvx not-installed
}
for package in "${debian_packages[@]}"; do
    if known_to_dpkg "$package"; then
        skip_suite "lintian passed; $package is installed on this machine already, and the suite would purge it"
    fi
done

# Every path the packages own, folders too (one a line, absolute): a listing
# of their folders' entries and of /usr/share/doc, before and after, shows
# what an install or a purge left (ldconfig's /etc/ld.so.cache, which the
# trigger rewrites, is no package's and is not listed).
for deb in "${debs[@]}"; do
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' -e '/^$/d'
done | sort -u >"$debian_test/owned"
system_listing() {
    local folders
    mapfile -t folders < <(while read -r path; do
        [ -d "$path" ] && echo "$path" || dirname "$path"
    done <"$debian_test/owned" | sort -u)
    { find "${folders[@]}" -maxdepth 1 2>/dev/null || true; find /usr/share/doc; } | sort -u
}
system_listing >"$debian_test/before"

apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y)
purge_packages() {
    "${apt[@]}" purge "${debian_packages[@]}" >"$debian_test/purge.log" 2>&1
}
# Whatever fails below, the machine is left without the packages.
trap 'purge_packages || cat "$debian_test/purge.log"' EXIT

echo "== debian: apt-get install ${debs[*]##*/}"
"${apt[@]}" install --no-install-recommends "${debs[@]}" >"$debian_test/install.log" 2>&1 || {
    cat "$debian_test/install.log"
    exit 1
}
missing=$(system_listing | comm -13 - "$debian_test/owned")
if [ -n "$missing" ]; then
    echo "installed, yet not on the system: $missing"
    exit 1
fi

echo "== debian: callers through pkg-config and find_package, no LD_LIBRARY_PATH"
unset LD_LIBRARY_PATH PKG_CONFIG_PATH
read -ra flags < <(pkg-config --cflags --libs tolvdmi)
# /usr/include and the multiarch folder are the compiler's own: a .pc that
# finds its prefix through pkgconfig/../.. would add paths here.
if [ "${flags[*]}" != "-ltolvdmi" ]; then
    echo "pkg-config --cflags --libs tolvdmi: \"${flags[*]}\", wanted \"-ltolvdmi\""
    exit 1
fi
cc -std=c99 -Wall -Wextra -Werror tests/package/all_exports.c "${flags[@]}" -o "$debian_test/pkgconfig_caller"
cmake -S tests/package/consumer -B "$debian_test/cmake-build" -G Ninja >/dev/null
cmake --build "$debian_test/cmake-build" >/dev/null
for caller in "$debian_test/pkgconfig_caller" "$debian_test/cmake-build/consumer"; do
    "$caller" >/dev/null
    loaded=$(ldd "$caller" | sed -n 's/^\tlibtolvdmi\.so\.3 => \(.*\) (0x.*/\1/p')
    if [ "$(readlink -f "${loaded:-none}")" != "/usr/lib/x86_64-linux-gnu/libtolvdmi.so.${debian_version%-1}" ]; then
        echo "$caller does not load the installed library:"
        ldd "$caller"
        exit 1
    fi
done
if [ "$(tolvdmi --version)" != "tolvdmi ${debian_version%-1}" ]; then
    echo "/usr/bin/tolvdmi --version: $(tolvdmi --version)"
    exit 1
fi
sample=samples/i440fx-nolt-every-option.bin status=0
tolvdmi --image "$sample" query --json >"$debian_test/tool.json"
tests/support/chosen_table.sh linux "$sample" -- sh -c '
    "$1/pkgconfig_caller" >"$1/pkgconfig.txt" &&
    "$1/cmake-build/consumer" >"$1/cmake.txt"' callers "$debian_test" || status=$?
if [ $status -eq 77 ]; then
    echo "== debian: the callers' answers skipped: no private mount namespace here"
else
    [ $status -eq 0 ]
    python3 tests/package/compare_answers.py "$debian_test/tool.json" \
        "$debian_test/pkgconfig.txt" "$debian_test/cmake.txt" \
        --expect DMI_IsNOLTMB=1 --expect DMI_GetBIOSVersion=3.1.0.1 \
        "--expect=DMI_GetMBManufacturer=NOLT Computer Corp." --expect DMI_GetMBClock=2800
fi

echo "== debian: gdb finds the library's export and the tool's main through /usr/lib/debug"
# Without the debug files gdb knows the export only as a "non-debugging
# symbol", without a file.
for case in "/usr/lib/x86_64-linux-gnu/libtolvdmi.so.3 DMI_GetCPUInfo src/api/queries.cpp" \
    "/usr/bin/tolvdmi main tools/tolvdmi/main.cpp"; do
    read -r file function source <<<"$case"
    found=$(env -u DEBUGINFOD_URLS gdb -batch -nx -iex 'set debuginfod enabled off' \
        -ex "info functions ^$function" "$file" 2>&1)
    if ! grep -qxF "File ./$source:" <<<"$found" || ! grep -q "^[0-9]*:.*[ *]$function(" <<<"$found"; then
        echo "gdb finds $function of $file not in ./$source:"
        echo "$found"
        exit 1
    fi
done

echo "== debian: man tolvdmi"
if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "== debian: man skipped: dpkg on this machine leaves manual pages out (/etc/dpkg/dpkg.cfg.d)"
else
    MANPAGER=cat MANWIDTH=80 man tolvdmi >"$debian_test/man.txt" 2>"$debian_test/man.err"
    if [ -s "$debian_test/man.err" ] || ! grep -q 'save-window FILE' "$debian_test/man.txt"; then
        echo "man tolvdmi:"
        cat "$debian_test/man.err" "$debian_test/man.txt"
        exit 1
    fi
fi

echo "== debian: apt-get purge"
trap - EXIT
purge_packages || {
    cat "$debian_test/purge.log"
    exit 1
}
system_listing >"$debian_test/after"
if ! diff "$debian_test/before" "$debian_test/after"; then
    echo "apt-get purge left the system otherwise than it was before the install (< before, > after)"
    exit 1
fi
for package in "${debian_packages[@]}"; do
    if known_to_dpkg "$package"; then
        echo "$package is still known to dpkg after the purge"
        exit 1
    fi
done
echo "== debian: installed, used and purged without a trace"
