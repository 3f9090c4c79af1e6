# Sourced by scripts/test.sh: the Python wheels and the NuGet package of
# scripts/package.sh, as their users take them. The wheels and the package
# member by member against the release archives; the Linux wheel installed
# offline into a virtual environment, where tolvdmi.load() without a path
# reads a chosen table through the library the wheel carries, then
# uninstalled without a trace; the module from the unpacked tar, as its
# README says; the Windows wheels through pip's --platform and --target; a
# library beyond the manylinux tag refused; `nuget install` from dist/ as a
# local feed, and a .NET Framework project built by xbuild against it, whose
# output gets each width's pair in x86\ and x64\ and the Linux library, and
# whose program, under Mono and with nothing added, answers and names
# x64/libtolvdmi.so.3 as the library its exports are bound to; the
# netstandard2.0 assembly, referencing netstandard alone, under Mono.
# Takes dist/, the packages 60-package makes (scripts/lib/dist.sh): those of
# this run when no committed file is newer, else made here first, saying so.
require_packages python3 python3-venv binutils gcc mono-mcs mono-devel mono-runtime mono-xbuild nuget

source scripts/lib/dist.sh
dist_of_this_tree channels

source scripts/lib/version.sh
channels_version=$(tolvdmi_version)
channels=$PWD/build/wheels-nuget
rm -rf "$channels"
mkdir -p "$channels"
channels_source=$PWD
channels_sample=$PWD/samples/i440fx-nolt-every-option.bin

# channels_chosen COMMAND...: runs COMMAND with the sample's table as this
# machine's; returns 77 where no private mount namespace can be made.
channels_chosen() {
    "$channels_source/tests/support/chosen_table.sh" linux "$channels_sample" -- "$@"
}

# channels_expect FILE LINE...: FILE holds each LINE.
channels_expect() {
    local file=$1 line
    shift
    for line in "$@"; do
        if ! grep -qxF -- "$line" "$file"; then
            echo "== channels: $file lacks the line \"$line\"; it holds:"
            cat "$file"
            return 1
        fi
    done
}

channels_members() {
    echo "== channels: members of the wheels and the NuGet package"
    python3 tests/package/check_channels.py dist "$channels_version"
}

# A library beyond the manylinux2014 policy gets no manylinux wheel: one
# that needs a glibc symbol newer than the policy allows
# (pthread_create@GLIBC_2.34), one that needs a shared library outside the
# policy's list (libz.so.1). Each is refused in its own words.
channels_policy() {
    echo "== channels: a library beyond the manylinux2014 policy is refused"
    local win=build/package/tolvdmi-$channels_version row name source flags wanted faults=0
    # name | the library's C source | gcc's flags after it | what the refusal says
    local cases=(
        'too-new|void *start(void *(*f)(void *)) { pthread_t t; pthread_create(&t, 0, f, 0); return 0; }|-include pthread.h|needs GLIBC_2\.3[4-9], newer than the policy allows'
        'zlib|int f(void) { return 0; }|-Wl,--no-as-needed -l:libz.so.1|needs libz\.so\.1, which the policy does not let a wheel take from the system'
    )
    for row in "${cases[@]}"; do
        IFS='|' read -r name source flags wanted <<<"$row"
        local stage=$channels/policy-$name
        mkdir -p "$stage/lib" "$stage/dist"
        # shellcheck disable=SC2086 # the flags are words
        gcc -shared -fPIC -x c - -o "$stage/lib/libtolvdmi.so.3" $flags <<<"$source"
        if [ "$name" = too-new ] && ! objdump -p "$stage/lib/libtolvdmi.so.3" | grep -q 'GLIBC_2\.3[4-9]'; then
            echo "== channels: SKIPPED $name: this glibc gives pthread_create no version past 2.17"
            continue
        fi
        # With the time the wheels take, so that a library let through
        # gets its wheels written rather than failing for want of it.
        if SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)} python3 \
            scripts/package/python_wheels.py "$stage/dist" "$channels_version" "$win-win32" \
            "$win-win64" "$stage" >"$stage/log" 2>&1; then
            echo "== channels: python_wheels.py wrote a manylinux wheel for the $name library"
            faults=1
        elif ! grep -q "$wanted" "$stage/log"; then
            echo "== channels: $name: the refusal does not say \"$wanted\":"
            cat "$stage/log"
            faults=1
        fi
        if [ -n "$(ls -A "$stage/dist")" ]; then
            echo "== channels: $name: the refused run left $(ls "$stage/dist")"
            faults=1
        fi
    done
    [ $faults -eq 0 ]
}

# The Linux wheel in a virtual environment: load() with no path takes the
# library beside the module, which reads the sample's table; uninstalling
# leaves no file of the package. Beside it, the module of the unpacked tar
# with its folder on PYTHONPATH loads the tar's library, without
# LD_LIBRARY_PATH.
channels_linux_wheel() {
    local venv=$channels/venv wheel
    wheel=$(echo dist/tolvdmi-"$channels_version"-py3-none-manylinux*_x86_64.whl)
    echo "== channels: $(basename "$wheel") into a virtual environment, offline"
    python3 -m venv "$venv"
    "$venv/bin/pip" install --no-index --disable-pip-version-check -q "$wheel"
    local tree=$channels/tar/tolvdmi-$channels_version-linux-x86_64
    mkdir -p "$channels/tar"
    tar -xzf "dist/tolvdmi-$channels_version-linux-x86_64.tar.gz" -C "$channels/tar"
    cat >"$channels/caller.py" <<'PY'
import tolvdmi

dmi = tolvdmi.load()
print("library:", dmi._library._name)
print("gate:", dmi.DMI_IsNOLTMB())
print("BIOS version:", dmi.DMI_GetBIOSVersion())
PY
    local status=0
    channels_chosen sh -c '"$1" "$2" >"$3/wheel.txt" &&
        env -u LD_LIBRARY_PATH PYTHONPATH="$4/bindings/python" python3 "$2" >"$3/tar.txt"' \
        callers "$venv/bin/python" "$channels/caller.py" "$channels" "$tree" || status=$?
    if [ $status -eq 77 ]; then
        echo "== channels: SKIPPED the chosen table runs: no private mount namespace here"
    else
        [ $status -eq 0 ]
        local site
        site=$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
        channels_expect "$channels/wheel.txt" "library: $site/tolvdmi/libtolvdmi.so.3" "gate: True" \
            "BIOS version: 3.1.0.1"
        channels_expect "$channels/tar.txt" "library: $tree/lib/libtolvdmi.so.3" "gate: True" \
            "BIOS version: 3.1.0.1"
    fi
    "$venv/bin/pip" uninstall -y -q tolvdmi
    local left
    left=$(find "$venv" -iname '*tolvdmi*')
    if [ -n "$left" ]; then
        echo "== channels: pip uninstall left: $left"
        return 1
    fi
}

# The Windows wheels as pip installs them for a Windows Python: the module
# and the pair of the wheel's width, the bytes of that width's zip (unpacked
# here for channels_nuget too).
channels_windows_wheels() {
    local tag width
    for tag in win32:win32 win_amd64:win64; do
        width=${tag#*:} tag=${tag%%:*}
        echo "== channels: the $tag wheel through pip --platform $tag --target"
        local target=$channels/target-$tag
        "$channels/venv/bin/pip" install --no-index --disable-pip-version-check -q --platform "$tag" \
            --only-binary=:all: --target "$target" "dist/tolvdmi-$channels_version-py3-none-$tag.whl"
        local zip=$channels/zip-$width
        python3 -m zipfile -e "dist/tolvdmi-$channels_version-$width.zip" "$zip"
        cmp bindings/python/tolvdmi.py "$target/tolvdmi/__init__.py"
        local dll
        for dll in TOLVDMI.dll TolvHwIo.dll; do
            cmp "$zip/tolvdmi-$channels_version-$width/bin/$dll" "$target/tolvdmi/$dll"
        done
    done
}

# channels_consumer FOLDER: runs FOLDER's Consumer.exe under Mono with the
# sample's table, from another folder than its own; its lines go to
# FOLDER/consumer.txt. Returns 77 where no private mount namespace can be
# made.
channels_consumer() {
    (cd / && channels_chosen sh -c 'mono "$1/Consumer.exe" >"$1/consumer.txt"' consumer "$1")
}

# nuget install from dist/ as a local feed; an xbuild project of the
# packages.config kind against it: the targets put each width's pair below
# its output folder, the Linux library into x64/ and the dllmap beside the
# assembly; the program, with nothing added, answers under Mono (64-bit
# here) from the sample's table through the packaged net45 assembly and
# names x64/libtolvdmi.so.3 as the library it takes and the one its exports
# are bound to; Clean takes all of it away again. The netstandard2.0
# assembly references netstandard alone and answers too, through a dllmap of
# its own to the tar's library, which it names as the one bound.
channels_nuget() {
    echo "== channels: nuget install Tolv.TolvDmi from dist/, and an xbuild project"
    local packages=$channels/packages project=$channels/consumer
    nuget install Tolv.TolvDmi -Version "$channels_version" -Source "$PWD/dist" \
        -OutputDirectory "$packages" -NonInteractive >"$channels/nuget.log" 2>&1 || {
        cat "$channels/nuget.log"
        return 1
    }
    local installed=$packages/Tolv.TolvDmi.$channels_version
    mkdir -p "$project"
    cp tests/package/nuget-consumer/* "$project/"
    local build=(xbuild /nologo /v:minimal "/p:PackagesDir=$packages" "/p:TolvDmiVersion=$channels_version"
        "$project/Consumer.csproj")
    "${build[@]}" >"$channels/xbuild.log" 2>&1 || {
        cat "$channels/xbuild.log"
        return 1
    }
    local out=$project/bin/Release width dll
    for width in win32:x86 win64:x64; do
        for dll in TOLVDMI.dll TolvHwIo.dll; do
            cmp "$channels/zip-${width%%:*}/tolvdmi-$channels_version-${width%%:*}/bin/$dll" \
                "$out/${width#*:}/$dll"
        done
    done
    local tar_library=$channels/tar/tolvdmi-$channels_version-linux-x86_64/lib/libtolvdmi.so.3
    cmp "$tar_library" "$out/x64/libtolvdmi.so.3"
    cmp "$installed/build/net45/Tolv.TolvDmi.dll.config" "$out/Tolv.TolvDmi.dll.config"

    echo "== channels: the netstandard2.0 assembly under Mono"
    local standard=$channels/netstandard
    mkdir -p "$standard"
    cp "$installed/lib/netstandard2.0/Tolv.TolvDmi.dll" "$standard/"
    mcs -warnaserror -r:"$standard/Tolv.TolvDmi.dll" -r:/usr/lib/mono/4.5/Facades/netstandard.dll \
        -out:"$standard/Consumer.exe" tests/package/nuget-consumer/Program.cs
    printf '<configuration>\n  <dllmap dll="TOLVDMI.dll" target="%s"/>\n</configuration>\n' "$tar_library" \
        >"$standard/Tolv.TolvDmi.dll.config"

    local status=0
    channels_consumer "$out" || status=$?
    [ $status -eq 0 ] || [ $status -eq 77 ]
    if [ $status -eq 0 ]; then
        channels_consumer "$standard"
        channels_expect "$out/consumer.txt" "reference: mscorlib 4.0.0.0" \
            "width folder library: $out/x64/libtolvdmi.so.3" "BIOS version: 3.1.0.1" \
            "loaded library: $out/x64/libtolvdmi.so.3"
        channels_expect "$standard/consumer.txt" "reference: netstandard 2.0.0.0" \
            "width folder library: (none)" "BIOS version: 3.1.0.1" "loaded library: $tar_library"
        if grep -q 'reference: mscorlib' "$standard/consumer.txt"; then
            echo "== channels: the netstandard2.0 assembly still references mscorlib"
            return 1
        fi
    else
        echo "== channels: SKIPPED the consumers' runs: no private mount namespace here"
    fi

    "${build[@]}" /t:Clean >>"$channels/xbuild.log" 2>&1
    local left
    left=$(find "$out" -type f ! -name Tolv.TolvDmi.dll ! -name consumer.txt)
    if [ -n "$left" ]; then
        echo "== channels: Clean left what the package's targets put there: $left"
        return 1
    fi
}

channels_members
channels_policy
channels_linux_wheel
channels_windows_wheels
channels_nuget
