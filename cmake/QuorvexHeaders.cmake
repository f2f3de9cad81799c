# Every header of the tree compiles on its own (ctest `headers`).
#
# A target owns the headers of its folders: quorvex_library records its own,
# quorvex_header_owner those of other targets (the tests). At the end of the
# folder that defines the owner, each of its headers becomes a one-line
# translation unit in an object library, built with the requirements that a
# file including the header gets:
# - a header that a source outside its owner's folders includes, with the
#   owner's PUBLIC requirements only (the object library links the owner, as
#   a caller does);
# - any other header, with the owner's own requirements, PRIVATE ones too.
# They are not built with the rest: the `headers` test builds them (the
# target quorvex_headers), and names any header that no target owns.

# Where include names are looked for: every C++ source of the tree.
function(quorvex_tree_sources out)
  get_property(cached GLOBAL PROPERTY QUORVEX_TREE_SOURCES SET)
  if(NOT cached)
    set(all)
    file(GLOB tops LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/*)
    foreach(top IN LISTS tops)
      get_filename_component(top_name ${top} NAME)
      if(IS_DIRECTORY ${top} AND NOT top_name MATCHES "^(\\.|build)")
        file(GLOB_RECURSE found ${top}/*.h ${top}/*.cpp ${top}/*.inc)
        list(FILTER found EXCLUDE REGEX "/node_modules/")
        list(APPEND all ${found})
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY QUORVEX_TREE_SOURCES ${all})
  endif()
  get_property(all GLOBAL PROPERTY QUORVEX_TREE_SOURCES)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# Sets quorvex_included_by_<name> in the caller, for each project include
# name ("fit/least_squares.h", as C identifier), to the files that include it.
macro(quorvex_inclusions)
  get_property(quorvex_inclusions_ready GLOBAL PROPERTY QUORVEX_INCLUSIONS_READY)
  if(NOT quorvex_inclusions_ready)
    quorvex_tree_sources(quorvex_sources)
    set(quorvex_names)
    foreach(quorvex_file IN LISTS quorvex_sources)
      file(STRINGS ${quorvex_file} quorvex_lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(quorvex_line IN LISTS quorvex_lines)
        if(quorvex_line MATCHES "\"([^\"]+)\"")
          string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" quorvex_id)
          set_property(GLOBAL APPEND PROPERTY QUORVEX_INCLUDED_BY_${quorvex_id} ${quorvex_file})
        endif()
      endforeach()
    endforeach()
    set_property(GLOBAL PROPERTY QUORVEX_INCLUSIONS_READY TRUE)
  endif()
endmacro()

# Whether `file` lies in one of `dirs` (or below one of them, with `recurse`).
function(quorvex_in_dirs file dirs recurse out)
  get_filename_component(folder ${file} DIRECTORY)
  set(inside FALSE)
  foreach(dir IN LISTS dirs)
    if(recurse)
      cmake_path(IS_PREFIX dir ${folder} NORMALIZE found)
    else()
      cmake_path(COMPARE ${dir} EQUAL ${folder} found)
    endif()
    if(found)
      set(inside TRUE)
      break()
    endif()
  endforeach()
  set(${out} ${inside} PARENT_SCOPE)
endfunction()

# quorvex_header_owner(TARGET [RECURSE] DIRS dir...): TARGET owns the headers
# of DIRS (and of their subfolders, with RECURSE).
function(quorvex_header_owner target)
  cmake_parse_arguments(ARG "RECURSE" "" "DIRS" ${ARGN})
  if(NOT QUORVEX_TESTS)
    return()
  endif()
  set(headers)
  foreach(dir IN LISTS ARG_DIRS)
    if(ARG_RECURSE)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.h)
    else()
      file(GLOB found CONFIGURE_DEPENDS ${dir}/*.h)
    endif()
    list(FILTER found EXCLUDE REGEX "/node_modules/")
    list(APPEND headers ${found})
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QUORVEX_OWNED_HEADERS ${headers})
  # Once the folder is done, so that every link of the target is known and
  # its imported targets are in sight.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL quorvex_header_objects ${target}
    \"${headers}\" \"${ARG_DIRS}\" \"${ARG_RECURSE}\")")
endfunction()

function(quorvex_header_objects owner headers dirs recurse)
  quorvex_inclusions()
  get_target_property(type ${owner} TYPE)
  set(root ${CMAKE_BINARY_DIR}/header_test/${owner})
  set(public_units)
  set(private_units)
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${header})
    string(MAKE_C_IDENTIFIER ${name} unit)
    # A header-only library has only PUBLIC requirements; nothing links an
    # executable, so its headers keep its own.
    set(public FALSE)
    if(type STREQUAL INTERFACE_LIBRARY)
      set(public TRUE)
    elseif(NOT type STREQUAL EXECUTABLE)
      get_property(includers GLOBAL PROPERTY QUORVEX_INCLUDED_BY_${unit})
      foreach(includer IN LISTS includers)
        quorvex_in_dirs(${includer} "${dirs}" "${recurse}" inside)
        if(NOT inside)
          set(public TRUE)
          break()
        endif()
      endforeach()
    endif()
    set(source ${root}/${unit}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${name}\"\n")
    if(public)
      list(APPEND public_units ${source})
    else()
      list(APPEND private_units ${source})
    endif()
  endforeach()
  # Units of headers that are gone go too.
  file(GLOB old_units ${root}/*.cpp)
  list(REMOVE_ITEM old_units ${public_units} ${private_units})
  if(old_units)
    file(REMOVE ${old_units})
  endif()
  if(public_units)
    add_library(${owner}_public_headers OBJECT EXCLUDE_FROM_ALL ${public_units})
    target_link_libraries(${owner}_public_headers PRIVATE ${owner} quorvex_warnings)
    set_property(GLOBAL APPEND PROPERTY QUORVEX_HEADER_OBJECTS ${owner}_public_headers)
  endif()
  if(private_units)
    get_target_property(links ${owner} LINK_LIBRARIES)
    if(NOT links)
      set(links)
    endif()
    set(objects ${owner}_private_headers)
    add_library(${objects} OBJECT EXCLUDE_FROM_ALL ${private_units})
    target_include_directories(${objects} PRIVATE $<TARGET_PROPERTY:${owner},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${objects} PRIVATE $<TARGET_PROPERTY:${owner},COMPILE_DEFINITIONS>)
    target_compile_options(${objects} PRIVATE $<TARGET_PROPERTY:${owner},COMPILE_OPTIONS>)
    target_link_libraries(${objects} PRIVATE ${links} quorvex_warnings)
    set_property(GLOBAL APPEND PROPERTY QUORVEX_HEADER_OBJECTS ${objects})
  endif()
endfunction()

# Called once every target exists (the end of the top CMakeLists.txt).
function(quorvex_header_test)
  get_property(objects GLOBAL PROPERTY QUORVEX_HEADER_OBJECTS)
  add_custom_target(quorvex_headers)
  add_dependencies(quorvex_headers ${objects})
  get_property(owned GLOBAL PROPERTY QUORVEX_OWNED_HEADERS)
  list(REMOVE_DUPLICATES owned)
  list(JOIN owned "\n" owned_text)
  set(list_file ${CMAKE_BINARY_DIR}/header_test/owned.txt)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${owned_text}\n")
  add_test(NAME headers COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}
    -DBUILD=${CMAKE_BINARY_DIR} -DGENERATOR=${CMAKE_GENERATOR} -DOWNED=${list_file}
    -P ${PROJECT_SOURCE_DIR}/cmake/check_headers.cmake)
  set_tests_properties(headers PROPERTIES PROCESSORS 4 TIMEOUT 900)
endfunction()
