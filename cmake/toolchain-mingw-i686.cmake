# Cross-compiles for 32-bit Windows with clang and lld against MinGW-w64
# (Debian's clang, lld, g++-mingw-w64-i686 and binutils-mingw-w64-i686).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOLVDMI_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
