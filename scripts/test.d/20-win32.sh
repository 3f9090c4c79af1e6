# The 32-bit Windows build (clang and lld against MinGW-w64), its tests run
# under Wine.
require_packages clang lld llvm python3 g++-mingw-w64-i686 binutils-mingw-w64-i686
require_i386
# fonts-wine: the fonts message boxes are laid out with (only a recommendation
# of wine, which the installs here leave out).
require_packages wine wine32:i386 fonts-wine
run_preset win32
