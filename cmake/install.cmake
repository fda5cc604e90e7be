# Install rules and package files, included by the top-level build:
#   include/talvbarcd.h, the library (libtalvbarcd.so.MAJOR.MINOR.PATCH with
#   its SONAME link, or the static archive), a CMake package exporting
#   talvbarcd::talvbarcd, talvbarcd.pc, and a Debian package through CPack.
include(CMakePackageConfigHelpers)

set(TALV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/talvbarcd)

install(TARGETS talvbarcd EXPORT talvbarcdTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/talvbarcd.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

install(EXPORT talvbarcdTargets NAMESPACE talvbarcd:: DESTINATION ${TALV_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/talvbarcdConfig.cmake.in
  ${PROJECT_BINARY_DIR}/talvbarcdConfig.cmake INSTALL_DESTINATION ${TALV_CMAKE_DIR})
# The SONAME changes with the major version, and so does compatibility.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/talvbarcdConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/talvbarcdConfig.cmake ${PROJECT_BINARY_DIR}/talvbarcdConfigVersion.cmake
  DESTINATION ${TALV_CMAKE_DIR} COMPONENT development)

# pkg-config: the prefix is found from the file's own place, so that the
# file is right for "cmake --install --prefix", DESTDIR and unpacked trees.
set(TALV_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${TALV_PC_DIR}")
  set(TALV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH TALV_PC_UP /${TALV_PC_DIR} /)
  string(REGEX REPLACE "/$" "" TALV_PC_UP "${TALV_PC_UP}")
  set(TALV_PC_PREFIX "\${pcfiledir}/${TALV_PC_UP}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(TALV_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(TALV_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
# A static archive brings the C++ runtime and the loader library with it.
set(TALV_PC_LIBS_PRIVATE "")
if(NOT TALV_BUILD_SHARED)
  set(TALV_PC_LIBS_PRIVATE "-lstdc++ -lm")
  if(CMAKE_DL_LIBS)
    string(APPEND TALV_PC_LIBS_PRIVATE " -l${CMAKE_DL_LIBS}")
  endif()
  set(TALV_PC_CFLAGS_EXTRA " -DTALV_STATIC")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/talvbarcd.pc.in ${PROJECT_BINARY_DIR}/talvbarcd.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/talvbarcd.pc DESTINATION ${TALV_PC_DIR} COMPONENT development)

# cpack -G DEB: one package with the library, the header, the CMake and
# pkg-config files, talvread and its manual page.
set(CPACK_PACKAGE_NAME talvbarcd)
set(CPACK_PACKAGE_VENDOR "talvbarcd developers")
set(CPACK_PACKAGE_CONTACT "talvbarcd developers <talvbarcd@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "barcode recognition for 1-bit document scans")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES OFF)
include(CPack)
