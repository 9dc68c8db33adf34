# What `cmake --install` puts where, in two components that are also the two
# Debian packages: `library` (libvs-pcl: the module, the host header, the
# pkg-config and CMake files, vs_pcl(3), the licence and the example host)
# and `tool` (pcl2txt: the converter and its private library, pcl2txt(1)
# and its bash completion).
include(CMakePackageConfigHelpers)

# Manual pages carry the project's version.
configure_file(man/vs_pcl.3.in ${CMAKE_BINARY_DIR}/man/vs_pcl.3 @ONLY)
configure_file(man/pcl2txt.1.in ${CMAKE_BINARY_DIR}/man/pcl2txt.1 @ONLY)

install(TARGETS vs_pcl LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
install(DIRECTORY include/vs_pcl DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library)
install(FILES ${CMAKE_BINARY_DIR}/man/vs_pcl.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT library)
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT library)
install(FILES examples/minimal_host.c examples/letter.pcl
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT library)

file(RELATIVE_PATH VS_PCL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" VS_PCL_PC_TO_PREFIX "${VS_PCL_PC_TO_PREFIX}")
configure_file(cmake/vs_pcl.pc.in ${CMAKE_BINARY_DIR}/vs_pcl.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vs_pcl.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT library)

set(_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vs_pcl)
configure_package_config_file(cmake/vs_pclConfig.cmake.in ${CMAKE_BINARY_DIR}/vs_pclConfig.cmake
  INSTALL_DESTINATION ${_config_dir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR
  NO_CHECK_REQUIRED_COMPONENTS_MACRO)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vs_pclConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/vs_pclConfig.cmake ${CMAKE_BINARY_DIR}/vs_pclConfigVersion.cmake
  DESTINATION ${_config_dir} COMPONENT library)

if(VS_PCL_TOOLS)
  install(TARGETS pcl2txt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(TARGETS pcl2txt_tool LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/pcl2txt COMPONENT tool)
  install(FILES ${CMAKE_BINARY_DIR}/man/pcl2txt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT tool)
  install(FILES completion/pcl2txt.bash RENAME pcl2txt
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tool)
endif()

# --- Packages: `cpack -G DEB` (libvs-pcl and pcl2txt) and `cpack -G TGZ` (both)
set(CPACK_PACKAGE_NAME vs_pcl)
set(CPACK_PACKAGE_VENDOR "The libvs_pcl authors")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "libvs_pcl maintainers <maintainers@libvs-pcl.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libvs-pcl)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Filter module for PC File 5.0 letters (BSD-2-Clause)
libvs_pcl.so is a plugin with a plain C interface that a document-conversion
host loads with dlopen to recognise and read PC File 5.0 letters; with its
header, pkg-config and CMake files, vs_pcl(3) and an example host.")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME pcl2txt)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION text)
set(CPACK_COMPONENT_TOOL_DEPENDS library)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "Convert PC File 5.0 letters to text (BSD-2-Clause)
pcl2txt converts PC File 5.0 letters to UTF-8 text, one file, a folder or
many at once, through the libvs_pcl filter module.")
include(CPack)
