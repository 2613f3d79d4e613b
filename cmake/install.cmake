# What `cmake --install` puts under the prefix: the two programs with what a
# desktop needs to show and explain them (component "runtime"), and the
# framework for building programs of one's own on it (component "dev").
include(CMakePackageConfigHelpers)

install(TARGETS lenti3d lenti3d-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(TARGETS orvant EXPORT ORVANTTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
install(TARGETS orvant_static orvant_main EXPORT ORVANTTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# A stripped install (--strip, and the packages) strips the programs and
# liborvant.so; the archives keep their symbols and lose only the debug
# information, nine tenths of their size.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(_a liborvant.a liborvant_main.a)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/\${_a}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()" COMPONENT dev)

install(FILES data/lenti3d.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
install(FILES data/icons/lenti3d.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT runtime)
foreach(_size 48 128 256)
  install(FILES data/icons/${_size}/lenti3d.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps COMPONENT runtime)
endforeach()
install(FILES doc/lenti3d.1 doc/lenti3d-render.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# The public headers: include/orvant/ as it stands, and the version.
install(DIRECTORY include/orvant/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvant COMPONENT dev
  FILES_MATCHING PATTERN "*.h")
install(FILES ${CMAKE_BINARY_DIR}/include/orvant/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvant COMPONENT dev)

# pkg-config: liborvant with main() from liborvant_main; --static adds the
# libraries liborvant.a needs.
set(_private "")
foreach(_l ${ORV_STATIC_LIBS})
  if(NOT _l MATCHES "::")
    string(APPEND _private " -l${_l}")
  endif()
endforeach()
string(APPEND _private " -pthread")
set(ORV_PC_LIBS_PRIVATE "${_private}")
# The prefix from the file's own place, so any install prefix works.
file(RELATIVE_PATH ORV_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ORV_PC_TO_PREFIX "${ORV_PC_TO_PREFIX}")
configure_file(cmake/orvant.pc.in ${CMAKE_BINARY_DIR}/orvant.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/orvant.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# CMake: find_package(ORVANT) gives ORVANT::orvant (and ORVANT::orvant_static).
set(_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/ORVANT)
install(EXPORT ORVANTTargets NAMESPACE ORVANT:: DESTINATION ${_cmakedir} COMPONENT dev)
configure_package_config_file(cmake/ORVANTConfig.cmake.in ${CMAKE_BINARY_DIR}/ORVANTConfig.cmake
  INSTALL_DESTINATION ${_cmakedir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ORVANTConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ORVANTConfig.cmake ${CMAKE_BINARY_DIR}/ORVANTConfigVersion.cmake
  DESTINATION ${_cmakedir} COMPONENT dev)
