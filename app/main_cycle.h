// The program's entry, its endless main cycle, and the restore at exit.
#pragma once

// Never returns: the program ends through Quit or the out-of-memory stop.
[[noreturn]] void program_entry(int argc, const char* const* argv);
void restore_screen_at_exit();

// Every global of the program back to its initial value (for fresh runs).
void program_reset();
