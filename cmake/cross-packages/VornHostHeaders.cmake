# Header-only libraries of the build machine, offered to a cross build. Their headers are plain
# C++ and serve any target, but the folder they live in (/usr/include) also holds the build
# machine's C library, which must never reach the cross compiler; so each package gets a folder of
# its own in the build tree that holds only a link to its headers.

# vorn_import_host_headers(<imported target> <folder under the host's include directory>)
function(vorn_import_host_headers target folder)
  if(TARGET ${target})
    return()
  endif()
  set(host_folder /usr/include/${folder})
  if(NOT IS_DIRECTORY ${host_folder})
    message(FATAL_ERROR "${target}: no headers in ${host_folder}")
  endif()
  string(MAKE_C_IDENTIFIER ${target} name)
  set(include_dir ${CMAKE_BINARY_DIR}/host-headers/${name})
  file(MAKE_DIRECTORY ${include_dir})
  if(NOT EXISTS ${include_dir}/${folder})
    file(CREATE_LINK ${host_folder} ${include_dir}/${folder} SYMBOLIC COPY_ON_ERROR)
  endif()
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${include_dir}
    INTERFACE_COMPILE_FEATURES cxx_std_11)
endfunction()
