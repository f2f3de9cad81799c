# cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
# Installs the build into PREFIX and checks that both executables, the desktop
# entry that opens a file in the window, and what goes with them are there.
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
foreach(file share/man/man1/quorvex.1.gz share/man/man1/quorvex-batch.1.gz
    share/icons/hicolor/scalable/apps/quorvex.svg share/icons/hicolor/48x48/apps/quorvex.png
    share/mime/packages/quorvex.xml share/bash-completion/completions/quorvex-batch
    share/zsh/vendor-completions/_quorvex-batch)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${file} was not installed")
  endif()
endforeach()
set(entry ${PREFIX}/share/applications/quorvex.desktop)
if(NOT EXISTS ${entry})
  message(FATAL_ERROR "share/applications/quorvex.desktop was not installed")
endif()
file(STRINGS ${entry} exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=quorvex --window %f")
  message(FATAL_ERROR "the desktop entry starts \"${exec}\"")
endif()
file(REMOVE_RECURSE ${PREFIX})
