# Shared by the scripts: the version of TolvDmi, read from the public header
# (include/tolvdmi.h, the one place it is written).

# tolvdmi_version: prints the version as MAJOR.MINOR.PATCH.TWEAK.
tolvdmi_version() {
    local version
    version=$(sed -n 's/^#define TOLVDMI_VERSION_\(MAJOR\|MINOR\|PATCH\|TWEAK\) \([0-9]\+\)$/\2/p' \
        include/tolvdmi.h | paste -sd.)
    if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
        echo "no version in include/tolvdmi.h" >&2
        return 1
    fi
    echo "$version"
}
