// DOS services: the time of day, the process clock, exit with registered exit
// routines, and the heap as the program sees it.
#pragma once

#include <cstddef>
#include <cstdint>

struct DosTime {
  std::uint8_t hours;
  std::uint8_t minutes;
  std::uint8_t seconds;
  std::uint8_t hundredths;
};

DosTime dos_get_time();
// The run-time library's process clock, milliseconds since the start.
std::int32_t dos_clock_ms();
// Starts the headless clock again from 0 (used when no host is attached).
void dos_clock_reset();

using ExitRoutine = void (*)();
void dos_atexit(ExitRoutine routine);
// Runs the registered exit routines, last registered first, then ends the
// program through the host with this code.
[[noreturn]] void dos_exit(int code);
void dos_exit_reset();

// The heap: false when an allocation of this size must fail. Tests make
// allocations fail to reach the program's out-of-memory paths.
bool dos_heap_available(std::size_t bytes);
// Let `successes` more allocations succeed, then fail every one (-1: never fail).
void dos_heap_fail_after(int successes);
