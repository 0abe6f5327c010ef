# Gives a cross build one of the build machine's header-only libraries without putting the whole
# of /usr/include (the build machine's C library) on its include path: the library's own folder
# is linked into the build tree and only that is added.
function(ratiobooks_header_only_package target header_dir)
  if(TARGET ${target})
    return()
  endif()
  set(root ${CMAKE_BINARY_DIR}/header-only)
  get_filename_component(name ${header_dir} NAME)
  if(NOT EXISTS ${header_dir})
    message(FATAL_ERROR "${header_dir} is missing; run scripts/install-deps.sh")
  endif()
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${header_dir} ${root}/${name} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${root})
endfunction()
