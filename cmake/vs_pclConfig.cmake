# find_package(vs_pcl) gives vs_pcl::headers, the public header for hosts,
# and VS_PCL_MODULE, the path of the module to dlopen.  Linking
# vs_pcl::headers also exports the executable's symbols, so that the host
# functions it defines (SYSNativeAlloc and the others) resolve the module's
# imports when it is loaded.
get_filename_component(_vs_pcl_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET vs_pcl::headers)
  add_library(vs_pcl::headers INTERFACE IMPORTED)
  set_target_properties(vs_pcl::headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_vs_pcl_prefix}/include"
    INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}"
    INTERFACE_LINK_OPTIONS "LINKER:--export-dynamic")
endif()
set(VS_PCL_MODULE "${_vs_pcl_prefix}/lib/libvs_pcl.so")
unset(_vs_pcl_prefix)
