# Shared by the suites that build and run for both Windows widths.
#
#   windows_arch NAME WHAT
#       Prints WHAT of the Windows width NAME (win32 or win64): mingw (the
#       MinGW-w64 tools' prefix), msvc (clang's target for the MSVC ABI),
#       machine (llvm-dlltool's), wine (the Wine prefix's architecture),
#       format (objdump's name of its PE format) or lib (what
#       tests/package/check_definitions.py expects of its TOLVDMI.lib:
#       nothing for win32, x64 for win64).

windows_arch() {
    case $1:$2 in
    win32:mingw) echo i686-w64-mingw32 ;;
    win64:mingw) echo x86_64-w64-mingw32 ;;
    win32:msvc) echo i686-pc-windows-msvc ;;
    win64:msvc) echo x86_64-pc-windows-msvc ;;
    win32:machine) echo i386 ;;
    win64:machine) echo i386:x86-64 ;;
    win32:wine | win64:wine) echo "$1" ;;
    win32:format) echo pei-i386 ;;
    win64:format) echo pei-x86-64 ;;
    win32:lib) ;;
    win64:lib) echo x64 ;;
    *)
        echo "windows_arch: no $2 of $1" >&2
        return 1
        ;;
    esac
}
