# find_package(vs_pcl) gives vs_pcl::headers, the public header for hosts,
# and VS_PCL_MODULE, the path of the module to dlopen.
get_filename_component(_vs_pcl_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET vs_pcl::headers)
  add_library(vs_pcl::headers INTERFACE IMPORTED)
  set_target_properties(vs_pcl::headers PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_vs_pcl_prefix}/include"
    INTERFACE_LINK_LIBRARIES "${CMAKE_DL_LIBS}")
endif()
set(VS_PCL_MODULE "${_vs_pcl_prefix}/lib/libvs_pcl.so")
unset(_vs_pcl_prefix)
