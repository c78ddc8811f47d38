# Adds every direct subdirectory of the current source directory that has a CMakeLists.txt,
# so that a new tool, suite or benchmark needs no edit of its parent; EXCEPT names those the
# caller adds itself.
function(tallywise_add_subdirectories)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "" "EXCEPT")
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(dir IN LISTS entries)
    get_filename_component(name ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND EXISTS ${dir}/CMakeLists.txt AND NOT name IN_LIST ARG_EXCEPT)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
