# Cross-compiles for 64-bit Windows (x86-64) with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64). The win32 thread model keeps winpthread out of the
# binaries, so they import only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLVDMI_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVDMI_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TOLVDMI_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${TOLVDMI_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${TOLVDMI_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump for PE files")
set(CMAKE_DLLTOOL ${TOLVDMI_MINGW_PREFIX}-dlltool CACHE FILEPATH "dlltool for import libraries")

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVDMI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC and C++ run-times are linked in, so the binaries run on a bare
# Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
