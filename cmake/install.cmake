# What `cmake --install` puts where, in components that debian/ splits
# into its packages: `library` (the module in its private folder
# ${libdir}/vs_pcl, a plugin that no program links; its header, pkg-config
# and CMake files, vs_pcl(3) and the example host), `host_runtime`
# (libvs_pcl_host.so.1), `host_development` (its header, link, pkg-config
# and CMake files, vs_pcl_host(3) and examples/convert.c) and `tool`
# (pcl2txt, pcl2txt(1), its bash completion, MIME type and magic).
include(CMakePackageConfigHelpers)

# Manual pages carry the project's version.
configure_file(man/vs_pcl.3.in ${PROJECT_BINARY_DIR}/man/vs_pcl.3 @ONLY)
configure_file(man/pcl2txt.1.in ${PROJECT_BINARY_DIR}/man/pcl2txt.1 @ONLY)

install(TARGETS vs_pcl LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vs_pcl COMPONENT library)
install(FILES include/vs_pcl/vs_pcl.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vs_pcl COMPONENT library)
install(FILES ${PROJECT_BINARY_DIR}/man/vs_pcl.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT library)
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT library)
install(FILES examples/minimal_host.c examples/letter.pcl
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT library)

# A pkg-config file names the prefix it is installed under, so it is
# written at install time: a path from ${pcfiledir} would give compilers
# -I/usr/lib/x86_64-linux-gnu/pkgconfig/../../../include.
function(vs_pcl_install_pkg_config name component)
  install(CODE "
    set(PROJECT_VERSION ${PROJECT_VERSION})
    set(VS_PCL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
    set(VS_PCL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${name}.pc.in ${PROJECT_BINARY_DIR}/${name}.pc @ONLY)"
    COMPONENT ${component})
  install(FILES ${PROJECT_BINARY_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT ${component})
endfunction()
vs_pcl_install_pkg_config(vs_pcl library)

set(_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vs_pcl)
configure_package_config_file(cmake/vs_pclConfig.cmake.in ${PROJECT_BINARY_DIR}/vs_pclConfig.cmake
  INSTALL_DESTINATION ${_config_dir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR
  NO_CHECK_REQUIRED_COMPONENTS_MACRO)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vs_pclConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/vs_pclConfig.cmake ${PROJECT_BINARY_DIR}/vs_pclConfigVersion.cmake
  DESTINATION ${_config_dir} COMPONENT library)

# libvs_pcl_host, in the library folder above the module's; for development, its header,
# vs_pcl_host(3), its pkg-config file and find_package(vs_pcl_host), which
# gives vs_pcl::host.
install(TARGETS vs_pcl_host EXPORT vs_pcl_host
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host_runtime
  NAMELINK_COMPONENT host_development)
install(FILES include/vs_pcl/vs_pcl_host.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vs_pcl
  COMPONENT host_development)
configure_file(man/vs_pcl_host.3.in ${PROJECT_BINARY_DIR}/man/vs_pcl_host.3 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/man/vs_pcl_host.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT host_development)
install(FILES examples/convert.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  COMPONENT host_development)
vs_pcl_install_pkg_config(vs_pcl_host host_development)
set(_host_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vs_pcl_host)
install(EXPORT vs_pcl_host NAMESPACE vs_pcl:: FILE vs_pcl_hostConfig.cmake
  DESTINATION ${_host_config_dir} COMPONENT host_development)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vs_pcl_hostConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vs_pcl_hostConfigVersion.cmake
  DESTINATION ${_host_config_dir} COMPONENT host_development)

if(VS_PCL_TOOLS)
  install(TARGETS pcl2txt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES ${PROJECT_BINARY_DIR}/man/pcl2txt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT tool)
  install(FILES completion/pcl2txt.bash RENAME pcl2txt
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tool)
  include(cmake/identification.cmake)
endif()

# --- The tarball: `cpack -G TGZ`, everything under /usr in one archive.  The
# Debian packages are debian/'s, made by dpkg-buildpackage.
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME vs_pcl)
set(CPACK_PACKAGE_VENDOR "The libvs_pcl authors")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
# The archive holds the files at the paths they install to, and unpacks at
# /; its pkg-config file, which names the prefix, is right there.
set(CPACK_SET_DESTDIR ON)
include(CPack)
