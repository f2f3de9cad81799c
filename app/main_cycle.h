// The program's entry, its endless main cycle, and the restore at exit.
#pragma once

#include <string>

// Never returns: the program ends through Quit or the out-of-memory stop.
[[noreturn]] void program_entry(int argc, const char* const* argv);

// The FILE of `quorvex [cga] FILE` (the first argument after an optional
// "cga"; the rest are ignored), read before any screen opens so that a file
// that cannot be opened ends the program at once: "" when there is none or
// it was read (program_entry then takes it in at start), else what to say on
// standard error before exit code 1. Call it after program_reset.
std::string program_open_file(int argc, const char* const* argv);

void restore_screen_at_exit();

// Every global of the program back to its initial value, those of the
// graphics and chart libraries it draws with included (for fresh runs; after
// pc_reset for a fresh PC).
void program_reset();
