# The hosts that `quorvex` runs on: the one list of them. host/CMakeLists.txt
# builds the folder of each and writes the table that host/main.cpp parses
# the options and writes --help from (host_table.h); dist/CMakeLists.txt
# writes the man page's synopsis and options and the shell completions from
# it; tests/host/command_line_test.py checks the executable against it.
#
# In the order that --help lists them, the first the default. A host NAME
# lives in host/NAME/ (its library quorvex_host_NAME), is chosen by --NAME
# and made by host/main.cpp's make_host; its HELP is its line in --help and
# in the completions (no quotes or brackets), its MAN its paragraph in the
# man page (roff).
set(QUORVEX_HOSTS terminal window)

set(QUORVEX_HOST_terminal_HELP "run in this terminal (the default)")
set(QUORVEX_HOST_terminal_MAN [[Run in this terminal (the default).
The terminal must speak UTF\-8 and have at least 80\(mu25 cells.]])

set(QUORVEX_HOST_window_HELP "run in a window of its own")
set(QUORVEX_HOST_window_MAN [[Run in a window of its own (SDL2).]])

foreach(host IN LISTS QUORVEX_HOSTS)
  if(NOT host MATCHES "^[a-z]+$" OR QUORVEX_HOST_${host}_HELP MATCHES "[][\"'\\]")
    message(FATAL_ERROR "host/hosts.cmake: the host ${host} needs a plain name and help line")
  endif()
endforeach()
