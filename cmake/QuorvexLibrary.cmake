# quorvex_include_root(TARGET FOLDER): TARGET, and whatever links it, sees the
# project folder FOLDER (a path below the source root) as "FOLDER/file.h", and
# no other folder of the tree. The root is a directory of the build tree that
# holds one symbolic link, include/TARGET/FOLDER -> the source folder, so an
# include of a folder that TARGET does not link does not compile.
function(quorvex_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Drops the link and any left from an older layout, never what they point to.
  file(REMOVE_RECURSE ${root})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL INTERFACE_LIBRARY)
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# quorvex_library(NAME DIRS dir... [PUBLIC lib...] [PRIVATE lib...] [EXCLUDE file...]):
# one static library from the .cpp files of the given folders (an interface
# library while there are none). The first folder is the library's own: its
# include root shows that folder. PUBLIC names what the library's headers
# include, PRIVATE what only its sources do, so that PRIVATE folders stay
# hidden from the library's callers.
function(quorvex_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;PUBLIC;PRIVATE;EXCLUDE" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(skip IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${skip})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE} quorvex_warnings)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC} ${ARG_PRIVATE})
  endif()
  list(GET ARG_DIRS 0 home)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${home})
  quorvex_include_root(${name} ${folder})
  quorvex_header_owner(${name} DIRS ${ARG_DIRS})  # cmake/QuorvexHeaders.cmake
endfunction()
