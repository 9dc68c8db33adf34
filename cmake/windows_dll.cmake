# The module as vs_pcl.dll: what it exports and what it imports, from the
# lists the ELF build uses.  A DLL resolves each import from a DLL named at
# link time, never from the global scope, so the five host functions come
# from vs_pcl_host.dll, which any host can provide.
#
# VS_PCL_MODULE_DEF        vs_pcl.def: the names of cmake/exports.map.
# VS_PCL_HOST_FUNCTIONS_DEF  the five host functions as an EXPORTS list,
#                          with no LIBRARY line so that an executable or
#                          any DLL can export them through it.
# vs_pcl_host_functions    the import library that takes them from
#                          vs_pcl_host.dll, made from that list.

set(_version_script ${PROJECT_SOURCE_DIR}/cmake/exports.map)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_version_script})
file(READ ${_version_script} _script)
string(REGEX REPLACE "/\\*.*\\*/" "" _script "${_script}")
string(REGEX MATCH "global:([^:]*)local:" _global "${_script}")
string(REGEX REPLACE "[ \t\r\n]+" "" _names "${CMAKE_MATCH_1}")
string(REGEX REPLACE ";$" "" _names "${_names}")
if(_names STREQUAL "")
  message(FATAL_ERROR "${_version_script}: no global names found")
endif()

function(vs_pcl_write_def path header)
  list(JOIN ARGN "\n  " _lines)
  file(CONFIGURE OUTPUT ${path} CONTENT "${header}EXPORTS\n  ${_lines}\n" @ONLY)
endfunction()

set(VS_PCL_MODULE_DEF ${PROJECT_BINARY_DIR}/vs_pcl.def)
vs_pcl_write_def(${VS_PCL_MODULE_DEF} "LIBRARY vs_pcl.dll\n" ${_names})
set(VS_PCL_HOST_FUNCTIONS_DEF ${PROJECT_BINARY_DIR}/host_functions.def)
vs_pcl_write_def(${VS_PCL_HOST_FUNCTIONS_DEF} "" ${VS_PCL_HOST_FUNCTIONS})

set(_import_library ${PROJECT_BINARY_DIR}/libvs_pcl_host_functions.a)
add_custom_command(OUTPUT ${_import_library}
  COMMAND ${CMAKE_DLLTOOL} --dllname vs_pcl_host.dll --input-def ${VS_PCL_HOST_FUNCTIONS_DEF}
    --output-lib ${_import_library}
  DEPENDS ${VS_PCL_HOST_FUNCTIONS_DEF}
  COMMENT "Import library of the host functions, from vs_pcl_host.dll")
add_custom_target(vs_pcl_host_functions_import DEPENDS ${_import_library})
add_library(vs_pcl_host_functions STATIC IMPORTED GLOBAL)
set_target_properties(vs_pcl_host_functions PROPERTIES IMPORTED_LOCATION ${_import_library})
add_dependencies(vs_pcl_host_functions vs_pcl_host_functions_import)
