# Shared by the scripts: installs the Debian packages that are missing, and
# says what it installs and why. Sourced; needs bash.
#
#   require_packages [--for WHAT] PKG...
#       Installs those of PKG that are not installed yet, each named with what
#       it is for, with apt's own progress shown. When all are there, says so
#       in one line and installs nothing. WHAT names what needs them (default:
#       the running suite of scripts/test.sh, else the script's name).
#   require_i386
#       Enables the i386 architecture (for wine32) when it is not yet.
#
# Through sudo when not root. A dpkg lock held by another apt is waited for.
# The package lists are updated once per run: once per process tree, or once
# per run of scripts/test.sh, whose suites run in subshells and share the
# file TOLVDMI_APT_MARK names.

# What each package the scripts use is for.
_package_purpose() {
    case ${1%%:*} in
    build-essential) echo "the C++ compiler and make" ;;
    cmake) echo "configuring the build" ;;
    ninja-build) echo "the build tool the presets use" ;;
    libgtest-dev) echo "the GoogleTest unit tests" ;;
    nlohmann-json3-dev) echo "the tool's JSON output" ;;
    libbenchmark-dev) echo "the benchmarks" ;;
    g++-mingw-w64-i686 | binutils-mingw-w64-i686) echo "the 32-bit Windows build (MinGW-w64's libraries and GCC's run-times)" ;;
    g++-mingw-w64-x86-64 | binutils-mingw-w64-x86-64) echo "the 64-bit Windows build (MinGW-w64's libraries and GCC's run-times)" ;;
    clang) echo "the Windows build's compiler (CodeView debug information), the fuzzer" ;;
    lld) echo "the Windows build's linker, which writes the PDBs" ;;
    llvm) echo "llvm-objcopy, llvm-dlltool, llvm-pdbutil and llvm-symbolizer: the Windows binaries, their import libraries and symbols" ;;
    xz-utils) echo "the Linux debug archive" ;;
    gdb) echo "resolving an export through the installed debug packages" ;;
    wine | wine32 | wine64) echo "running the Windows tests" ;;
    fonts-wine) echo "the fonts Wine lays message boxes out with" ;;
    valgrind) echo "the memcheck suite and counting the tool's instructions (callgrind)" ;;
    libclang-rt-14-dev) echo "the fuzzer (libFuzzer and its sanitizers)" ;;
    python3) echo "the test scripts" ;;
    dmidecode) echo "the reference reader the tests compare with and make dumps with" ;;
    qemu-system-x86 | seabios) echo "making the sample windows" ;;
    mono-mcs | mono-runtime) echo "the C# binding's tests and the NuGet package" ;;
    mono-devel) echo "the .NET Framework 4.5 reference assemblies the NuGet package is compiled against" ;;
    mono-xbuild) echo "building a .NET Framework project against the NuGet package" ;;
    nuget) echo "installing the NuGet package from dist/" ;;
    python3-venv) echo "installing the Python wheels into a virtual environment" ;;
    binutils) echo "objdump, which reads the symbol versions the Linux library needs" ;;
    fpc* | fp-*) echo "the Pascal binding's tests" ;;
    zip) echo "the release package" ;;
    pkg-config) echo "finding installed libraries" ;;
    *) echo "" ;;
    esac
}

_sudo() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "== cannot install packages: not root, and sudo is not installed" >&2
        return 1
    fi
}

_package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

require_packages() {
    local what=""
    if [ "${1:-}" = "--for" ]; then
        what=$2
        shift 2
    fi
    if [ -z "$what" ]; then
        what=${TOLVDMI_SUITE:-$(basename "$0")}
    fi
    local missing=() p
    for p in "$@"; do
        _package_installed "$p" || missing+=("$p")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        echo "== packages for $what: all $# present ($*), nothing to install"
        return 0
    fi
    echo "== installing ${#missing[@]} package(s) for $what:"
    local purpose
    for p in "${missing[@]}"; do
        purpose=$(_package_purpose "$p")
        echo "   $p (${purpose:-needed by $what})"
    done
    # The packages this run downloads are removed once installed (about a
    # gigabyte on a new machine, whose disk the run needs); the machine's
    # other cached packages stay.
    local apt=(apt-get -o DPkg::Lock::Timeout=600 -o APT::Keep-Downloaded-Packages=false)
    if [ -z "${TOLVDMI_APT_UPDATED:-}" ] && [ ! -e "${TOLVDMI_APT_MARK:-/nonexistent}" ]; then
        echo "== apt-get update (the package lists, once per run)"
        _sudo "${apt[@]}" update
        export TOLVDMI_APT_UPDATED=1
        [ -z "${TOLVDMI_APT_MARK:-}" ] || : >"$TOLVDMI_APT_MARK"
    fi
    echo "== apt-get install ${missing[*]}"
    _sudo env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends \
        "${missing[@]}"
    echo "== installed for $what: ${missing[*]}"
}

require_i386() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "== enabling the i386 architecture (wine32:i386 runs the 32-bit Windows tests)"
        _sudo dpkg --add-architecture i386
        unset TOLVDMI_APT_UPDATED
        [ -z "${TOLVDMI_APT_MARK:-}" ] || rm -f "$TOLVDMI_APT_MARK"
    fi
}
