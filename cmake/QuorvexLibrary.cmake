# quorvex_include_root(TARGET FOLDER [HIDE subfolder...]): TARGET, and whatever
# links it, sees the project folder FOLDER (a path below the source root) as
# "FOLDER/file.h", and no other folder of the tree. The root is a directory of
# the build tree that holds one symbolic link, include/TARGET/FOLDER -> the
# source folder, so an include of a folder that TARGET does not link does not
# compile. With HIDE, FOLDER is a directory of links, one to each entry of the
# source folder but the subfolders named: those belong to libraries of their
# own, which TARGET does not see.
function(quorvex_include_root target folder)
  cmake_parse_arguments(ARG "" "" "HIDE" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  set(source ${PROJECT_SOURCE_DIR}/${folder})
  # Drops the links and any left from an older layout, never what they point to.
  file(REMOVE_RECURSE ${root})
  if(ARG_HIDE)
    file(MAKE_DIRECTORY ${root}/${folder})
    # A new entry in the folder configures again, so that its link is made.
    file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${source} ${source}/*)
    foreach(entry IN LISTS entries)
      if(NOT entry IN_LIST ARG_HIDE)
        file(CREATE_LINK ${source}/${entry} ${root}/${folder}/${entry} SYMBOLIC)
      endif()
    endforeach()
  else()
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${source} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL INTERFACE_LIBRARY)
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# quorvex_library(NAME DIRS dir... [PUBLIC lib...] [PRIVATE lib...] [EXCLUDE file...]
#                 [HIDE subfolder...]):
# one static library from the .cpp files of the given folders (an interface
# library while there are none). The first folder is the library's own: its
# include root shows that folder, but for the subfolders named by HIDE (see
# quorvex_include_root). PUBLIC names what the library's headers include,
# PRIVATE what only its sources do, so that PRIVATE folders stay hidden from
# the library's callers.
function(quorvex_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;PUBLIC;PRIVATE;EXCLUDE;HIDE" ${ARGN})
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
  quorvex_include_root(${name} ${folder} HIDE ${ARG_HIDE})
  quorvex_header_owner(${name} DIRS ${ARG_DIRS})  # cmake/QuorvexHeaders.cmake
endfunction()
