# Shared by the scripts: installs Debian packages only when they are missing.

# require_packages PKG...: installs those of PKG that are not installed yet.
require_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "== installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    if [ -z "${TOLVDMI_APT_UPDATED:-}" ]; then
        $sudo apt-get update -qq
        export TOLVDMI_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# require_i386: enables the i386 architecture (for wine32) when it is not yet.
require_i386() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo dpkg --add-architecture i386
        unset TOLVDMI_APT_UPDATED
    fi
}
