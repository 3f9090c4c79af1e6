# What the MinGW-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR
# and TOLVDMI_MINGW_PREFIX (the target triple) and then includes this file.
# The win32 thread model keeps winpthread out of the binaries, so they import
# only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)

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
