# What `cmake --install` writes: the library, its header and the tool; on
# Linux also the pkg-config file and the CMake package (imported target
# TolvDmi::tolvdmi). Every path in the installed files is relative to where
# they lie, so the installed tree can be moved anywhere.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

target_include_directories(tolvdmi INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(FILES ${PROJECT_SOURCE_DIR}/include/tolvdmi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET tolvdmi_tool)
  install(TARGETS tolvdmi_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(WIN32)
  # TOLVDMI.dll with its MinGW import library, and TolvHwIo.dll beside it
  # (applications load it at run time only: no import library).
  install(TARGETS tolvdmi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(PROGRAMS $<TARGET_FILE:tolvhwio> DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Their PDBs, and the tool's, which lld writes beside each file: only into
  # a tree of their own (cmake --install --component symbols), for the
  # release's symbol store.
  foreach(target tolvdmi tolvhwio tolvdmi_tool)
    if(TARGET ${target})
      install(FILES $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.pdb
        DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT symbols EXCLUDE_FROM_ALL)
    endif()
  endforeach()
  return()
endif()

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/TolvDmi)
install(TARGETS tolvdmi EXPORT TolvDmiTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Unspecified)
install(EXPORT TolvDmiTargets NAMESPACE TolvDmi:: DESTINATION ${package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TolvDmiConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TolvDmiConfig.cmake INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TolvDmiConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TolvDmiConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TolvDmiConfigVersion.cmake DESTINATION ${package_dir})

# pkg-config: the prefix is found from the .pc file's own folder, or, for a
# system's own packages, which never move, written out as the install prefix
# (so that pkg-config gives /usr/include and not a path through pkgconfig/..).
option(TOLVDMI_RELOCATABLE_PC "tolvdmi.pc finds its prefix from its own folder" ON)
if(TOLVDMI_RELOCATABLE_PC)
  file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  set(pc_prefix "\${pcfiledir}/${pc_to_prefix}")
else()
  set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolvdmi.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tolvdmi.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tolvdmi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
