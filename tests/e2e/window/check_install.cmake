# cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
# Installs the build into PREFIX and checks that both executables and the
# desktop entry that starts the window are there.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(program quorvex quorvex-batch)
  if(NOT EXISTS ${PREFIX}/bin/${program})
    message(FATAL_ERROR "bin/${program} was not installed")
  endif()
endforeach()
set(entry ${PREFIX}/share/applications/quorvex.desktop)
if(NOT EXISTS ${entry})
  message(FATAL_ERROR "share/applications/quorvex.desktop was not installed")
endif()
file(STRINGS ${entry} exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=quorvex --window")
  message(FATAL_ERROR "the desktop entry starts \"${exec}\"")
endif()
file(REMOVE_RECURSE ${PREFIX})
