# tolvdmi_shipped_binary(TARGET): what becomes of each binary that is shipped
# (TOLVDMI.dll, TolvHwIo.dll, the test kit's double, the tool) right after its
# link, so that every build, the presets' too, tests the bytes a release
# ships.
#
# Windows: the debug information is the PDB that lld writes beside the file.
# lld also copies into the image the DWARF that GCC's run-time libraries
# carry, which no Windows debugger reads: it is dropped (llvm-objcopy
# --strip-debug keeps the CodeView record). lld 14 lays a DLL's export table
# out from ordinal 0, an empty slot: it is made to start at ordinal 1, as GNU
# ld writes it (binaries.py ordinal-base-one); every export keeps its ordinal.
#
# Linux, with TOLVDMI_DEBUG_FILES: built with debug information, which moves
# into debug/.build-id/XX/REST.debug of the build tree (split_debug.sh),
# named by the file's GNU build-id as debuggers look it up; the file itself
# is stripped and names its debug file (.gnu_debuglink).
option(TOLVDMI_DEBUG_FILES "Linux: move the debug information of the shipped binaries into debug/.build-id/ of the build tree" OFF)

if(WIN32)
  find_program(TOLVDMI_LLVM_OBJCOPY llvm-objcopy REQUIRED)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
elseif(TOLVDMI_DEBUG_FILES)
  # The debug information names the compilation folder "." and the sources
  # by their path in the repository (./src/api/queries.cpp), so that a
  # debugger started at the top of a clone finds them, and the same commit
  # gives the same debug files from any clone. GCC takes the last prefix
  # that matches: the build folder (inside the sources or not) before the
  # sources.
  add_compile_options(-g -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
  add_link_options(-Wl,--build-id=sha1)
endif()

function(tolvdmi_shipped_binary target)
  set(file $<TARGET_FILE:${target}>)
  if(WIN32)
    get_target_property(kind ${target} TYPE)
    set(exports "")
    if(kind STREQUAL SHARED_LIBRARY)
      set(exports COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/package/binaries.py
                          ordinal-base-one ${file})
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${TOLVDMI_LLVM_OBJCOPY} --strip-debug ${file} ${exports}
      VERBATIM)
  elseif(TOLVDMI_DEBUG_FILES)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/split_debug.sh ${file} ${PROJECT_BINARY_DIR}/debug
      VERBATIM)
  endif()
endfunction()
