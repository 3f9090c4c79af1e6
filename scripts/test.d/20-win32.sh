# The 32-bit Windows build (MinGW-w64), its tests run under Wine.
require_packages g++-mingw-w64-i686 binutils-mingw-w64-i686
require_i386
require_packages wine wine32:i386
run_preset win32
