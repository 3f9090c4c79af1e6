# What the MinGW-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR
# and TOLVDMI_MINGW_PREFIX (the target triple) and then includes this file.
#
# The compiler is clang and the linker lld, which write CodeView debug
# information and a PDB beside each DLL and program (Windows' debuggers read
# no DWARF). They build against MinGW-w64's headers and libraries and GCC's
# C++ and GCC run-times of the win32 thread model (Debian's
# g++-mingw-w64-*-win32), which keeps winpthread out of the binaries, so that
# they import only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${TOLVDMI_MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${TOLVDMI_MINGW_PREFIX})
set(CMAKE_RC_COMPILER ${TOLVDMI_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${TOLVDMI_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump for PE files")
set(CMAKE_DLLTOOL ${TOLVDMI_MINGW_PREFIX}-dlltool CACHE FILEPATH "dlltool for import libraries")

# GCC's folder of the target (libstdc++, libgcc, crtbegin.o and crtend.o).
# Clang does not find it by itself: Debian names it 12-win32, which clang
# does not take for a GCC version.
execute_process(COMMAND ${TOLVDMI_MINGW_PREFIX}-gcc-win32 -print-libgcc-file-name
  OUTPUT_VARIABLE tolvdmi_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE tolvdmi_libgcc_status)
if(NOT tolvdmi_libgcc_status EQUAL 0 OR NOT EXISTS "${tolvdmi_libgcc}")
  message(FATAL_ERROR "${TOLVDMI_MINGW_PREFIX}-gcc-win32 names no libgcc.a: install g++-mingw-w64-*-win32")
endif()
get_filename_component(tolvdmi_gcc_dir ${tolvdmi_libgcc} DIRECTORY)
set(tolvdmi_cxx_headers ${tolvdmi_gcc_dir}/include/c++)

# The sysroot is MinGW-w64's own folder, so that no header of the build
# machine (/usr/include) is ever seen; GCC's C++ headers come before it.
set(CMAKE_SYSROOT /usr/${TOLVDMI_MINGW_PREFIX})
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${tolvdmi_cxx_headers} ${tolvdmi_cxx_headers}/${TOLVDMI_MINGW_PREFIX}
  ${tolvdmi_cxx_headers}/backward)

# lld links, with GCC's libraries; -B takes GCC's crtbegin.o and crtend.o,
# which register the DWARF unwind tables of 32-bit code with libgcc (without
# them a C++ exception is never caught). The GCC and C++ run-times are linked
# in, so the binaries run on a bare Windows.
set(tolvdmi_link_flags "-fuse-ld=lld -B${tolvdmi_gcc_dir} -L${tolvdmi_gcc_dir} -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${tolvdmi_link_flags})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${tolvdmi_link_flags})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${tolvdmi_link_flags})

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVDMI_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

