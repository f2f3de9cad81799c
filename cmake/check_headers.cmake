# The `headers` test (cmake/QuorvexHeaders.cmake): names every header of the
# tree that no target owns, then compiles each owned header alone.
# cmake -DSOURCE=<root> -DBUILD=<build tree> -DGENERATOR=<its generator>
#   -DOWNED=<list file> -P check_headers.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${OWNED} owned)
file(GLOB tops LIST_DIRECTORIES true ${SOURCE}/*)
set(unowned)
foreach(top IN LISTS tops)
  get_filename_component(top_name ${top} NAME)
  if(NOT IS_DIRECTORY ${top} OR top_name MATCHES "^(\\.|build)")
    continue()
  endif()
  file(GLOB_RECURSE found ${top}/*.h)
  list(FILTER found EXCLUDE REGEX "/node_modules/")
  foreach(header IN LISTS found)
    if(NOT header IN_LIST owned)
      file(RELATIVE_PATH name ${SOURCE} ${header})
      list(APPEND unowned ${name})
    endif()
  endforeach()
endforeach()

# Every header that fails is named, not only the first.
set(keep_going)
if(GENERATOR MATCHES "Ninja")
  set(keep_going -- -k 0)
elseif(GENERATOR MATCHES "Makefiles")
  set(keep_going -- -k)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target quorvex_headers -j 4
  ${keep_going} RESULT_VARIABLE built)
if(unowned)
  list(JOIN unowned "\n  " shown)
  message(SEND_ERROR "Headers that no target owns (run cmake again, or give their folder "
    "an owner with quorvex_library or quorvex_header_owner):\n  ${shown}")
endif()
if(NOT built EQUAL 0)
  message(FATAL_ERROR "A header does not compile on its own (above).")
endif()
