# What `cmake --install` puts where, in components that are also the
# Debian packages: `library` (libvs-pcl: the module, its header, pkg-config
# and CMake files, vs_pcl(3), the licence and the example host),
# `host_runtime` (libvs-pcl-host1: libvs_pcl_host.so.1), `host_development`
# (libvs-pcl-host-dev: its header, link, pkg-config and CMake files,
# vs_pcl_host(3) and examples/convert.c) and `tool` (pcl2txt: the
# converter, pcl2txt(1) and its bash completion).  The library's package is
# named by its SONAME, as Debian names library packages, so that a later
# libvs_pcl_host.so.2 can be installed beside it.
include(CMakePackageConfigHelpers)

# Manual pages carry the project's version.
configure_file(man/vs_pcl.3.in ${CMAKE_BINARY_DIR}/man/vs_pcl.3 @ONLY)
configure_file(man/pcl2txt.1.in ${CMAKE_BINARY_DIR}/man/pcl2txt.1 @ONLY)

install(TARGETS vs_pcl LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
install(FILES include/vs_pcl/vs_pcl.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vs_pcl COMPONENT library)
install(FILES ${CMAKE_BINARY_DIR}/man/vs_pcl.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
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
    configure_file(${CMAKE_SOURCE_DIR}/cmake/${name}.pc.in ${CMAKE_BINARY_DIR}/${name}.pc @ONLY)"
    COMPONENT ${component})
  install(FILES ${CMAKE_BINARY_DIR}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT ${component})
endfunction()
vs_pcl_install_pkg_config(vs_pcl library)

set(_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vs_pcl)
configure_package_config_file(cmake/vs_pclConfig.cmake.in ${CMAKE_BINARY_DIR}/vs_pclConfig.cmake
  INSTALL_DESTINATION ${_config_dir}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR
  NO_CHECK_REQUIRED_COMPONENTS_MACRO)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vs_pclConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/vs_pclConfig.cmake ${CMAKE_BINARY_DIR}/vs_pclConfigVersion.cmake
  DESTINATION ${_config_dir} COMPONENT library)

# What Debian asks of every package in /usr/share/doc/PACKAGE: the
# copyright as it stands and the changelog compressed with gzip -9n, which
# stores no name or time, so that the package is reproducible.  Only the
# packages carry them (EXCLUDE_FROM_ALL: cpack installs by component).
set(VS_PCL_DEBIAN_CHANGELOG ${CMAKE_SOURCE_DIR}/cmake/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VS_PCL_DEBIAN_CHANGELOG})
execute_process(COMMAND gzip -9n -c ${VS_PCL_DEBIAN_CHANGELOG}
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
function(vs_pcl_debian_docs component package)
  install(FILES LICENSE RENAME copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
vs_pcl_debian_docs(library libvs-pcl)

# libvs_pcl_host beside the module it loads; for development, its header,
# vs_pcl_host(3), its pkg-config file and find_package(vs_pcl_host), which
# gives vs_pcl::host.
install(TARGETS vs_pcl_host EXPORT vs_pcl_host
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host_runtime
  NAMELINK_COMPONENT host_development)
vs_pcl_debian_docs(host_runtime libvs-pcl-host1)
install(FILES include/vs_pcl/vs_pcl_host.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vs_pcl
  COMPONENT host_development)
configure_file(man/vs_pcl_host.3.in ${CMAKE_BINARY_DIR}/man/vs_pcl_host.3 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/man/vs_pcl_host.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT host_development)
install(FILES examples/convert.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  COMPONENT host_development)
vs_pcl_install_pkg_config(vs_pcl_host host_development)
set(_host_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vs_pcl_host)
install(EXPORT vs_pcl_host NAMESPACE vs_pcl:: FILE vs_pcl_hostConfig.cmake
  DESTINATION ${_host_config_dir} COMPONENT host_development)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vs_pcl_hostConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/vs_pcl_hostConfigVersion.cmake
  DESTINATION ${_host_config_dir} COMPONENT host_development)
vs_pcl_debian_docs(host_development libvs-pcl-host-dev)

if(VS_PCL_TOOLS)
  vs_pcl_debian_docs(tool pcl2txt)
  install(TARGETS pcl2txt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES ${CMAKE_BINARY_DIR}/man/pcl2txt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT tool)
  install(FILES completion/pcl2txt.bash RENAME pcl2txt
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tool)
  include(cmake/identification.cmake)
endif()

# --- Packages: `cpack -G DEB` (the four above) and `cpack -G TGZ` (all in one)
set(CPACK_PACKAGE_NAME vs_pcl)
set(CPACK_PACKAGE_VENDOR "The libvs_pcl authors")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
# Every package holds the files at the paths they install to: an archive
# unpacks at / as the Debian packages do, and its pkg-config file, which
# names the prefix, is right there (not the staging folder's).
set(CPACK_SET_DESTDIR ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The version and release are the top entry of cmake/debian/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE vs-pcl)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "libvs_pcl maintainers <maintainers@libvs-pcl.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libvs-pcl)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Filter module for PC File 5.0 letters (BSD-2-Clause)
libvs_pcl.so is a plugin with a plain C interface that a document-conversion
host loads with dlopen to recognise and read PC File 5.0 letters; with its
header, pkg-config and CMake files, vs_pcl(3) and an example host.")
set(CPACK_DEBIAN_HOST_RUNTIME_PACKAGE_NAME libvs-pcl-host1)
set(CPACK_DEBIAN_HOST_RUNTIME_PACKAGE_SECTION libs)
# A shlibs file (and the ldconfig trigger) for each SONAME, so that what
# links libvs_pcl_host.so.1 depends on its package.  CPack asks this of
# every package; the module, a plugin with no SONAME, is left out of it
# with a warning.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# ldconfig runs when the library comes or goes.
set(CPACK_DEBIAN_HOST_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_HOST_RUNTIME_DEPENDS library)  # it loads the module
set(CPACK_DEBIAN_HOST_RUNTIME_DESCRIPTION "Ready host for the libvs_pcl filter module (BSD-2-Clause)
libvs_pcl_host.so.1 loads the libvs_pcl module and converts PC File 5.0
letters to UTF-8 text in one call, from C or any language with a foreign
function interface.")
set(CPACK_DEBIAN_HOST_DEVELOPMENT_PACKAGE_NAME libvs-pcl-host-dev)
set(CPACK_DEBIAN_HOST_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_HOST_DEVELOPMENT_DEPENDS host_runtime library)
set(CPACK_DEBIAN_HOST_DEVELOPMENT_DESCRIPTION "Development files for libvs_pcl_host (BSD-2-Clause)
The header, pkg-config and CMake files, vs_pcl_host(3) and an example
program for libvs_pcl_host, the ready host for the libvs_pcl module.")
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME pcl2txt)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION text)
set(CPACK_COMPONENT_TOOL_DEPENDS host_runtime)
# libarchive is loaded when an archive is named, and nettle when a manifest
# is asked for, so dpkg-shlibdeps cannot see them: named here (Debian 13
# renamed libarchive's package, not its SONAME).
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libnettle8 | libnettle8t64")
if(VS_PCL_ARCHIVES)
  string(PREPEND CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "libarchive13 | libarchive13t64, ")
endif()
# pcl2txt links libvs_pcl_host.so.1, which at packaging time is in its own
# package's staging folder (CPack's, fixed by these names): dpkg-shlibdeps
# is shown it there, and the dependency on that package comes from the
# component's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CMAKE_BINARY_DIR}/_CPack_Packages/${CMAKE_SYSTEM_NAME}/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}/host_runtime${CMAKE_INSTALL_FULL_LIBDIR}")
set(CPACK_DEBIAN_TOOL_DESCRIPTION "Convert PC File 5.0 letters to text (BSD-2-Clause)
pcl2txt converts PC File 5.0 letters to UTF-8 text, one file, a folder or
many at once, through the libvs_pcl filter module.")
include(CPack)
