# Cross-compiles for 64-bit Windows (x86-64) with clang and lld against
# MinGW-w64 (Debian's clang, lld, g++-mingw-w64-x86-64 and
# binutils-mingw-w64-x86-64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOLVDMI_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
