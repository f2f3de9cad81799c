/*
 * Supplies clocks, program exit and a simulated heap limit from state shared across the file. An
 * attached host provides the times and is asked to end the program; without one, both clocks read
 * the same counter, which moves only when queried. The heap check allocates nothing, it just
 * answers yes or no.
 */
#include "platform/dos.h"

#include <cstdlib>
#include <vector>

#include "platform/pc.h"

namespace {

std::vector<ExitRoutine> exit_routines;
int heap_successes = -1;
std::int64_t headless_clock_ms = 0;

// The largest single block the emulated heap hands out.
constexpr std::size_t kLargestBlock = std::size_t{256} << 20;

std::uint32_t time_of_day_cs() {
  pc_idle(IdleKind::kClock);
  if (Host* host = pc_host()) {
    return host->time_of_day_cs();
  }
  // Each query adds a millisecond, so a loop waiting for time to pass still ends; ten queries make
  // one hundredth.
  ++headless_clock_ms;
  return static_cast<std::uint32_t>((headless_clock_ms / 10) % 8640000);
}

}  // namespace

DosTime dos_get_time() {
  // For example, 4530015 hundredths split into 12 hours, 35 minutes, 0 seconds and 15 hundredths.
  std::uint32_t cs = time_of_day_cs() % 8640000U;
  DosTime time{};
  time.hours = static_cast<std::uint8_t>(cs / 360000U);
  cs %= 360000U;
  time.minutes = static_cast<std::uint8_t>(cs / 6000U);
  cs %= 6000U;
  time.seconds = static_cast<std::uint8_t>(cs / 100U);
  time.hundredths = static_cast<std::uint8_t>(cs % 100U);
  return time;
}

std::int32_t dos_clock_ms() {
  pc_idle(IdleKind::kClock);
  if (Host* host = pc_host()) {
    return static_cast<std::int32_t>(host->clock_ms());
  }
  return static_cast<std::int32_t>(++headless_clock_ms);
}

void dos_clock_reset() { headless_clock_ms = 0; }

void dos_atexit(ExitRoutine routine) { exit_routines.push_back(routine); }

void dos_exit(int code) {
  // Routines run once, newest first, even if one of them exits again.
  std::vector<ExitRoutine> routines;
  // Emptying the shared list before any call means a nested dos_exit finds no routine already
  // taken here.
  routines.swap(exit_routines);
  for (auto it = routines.rbegin(); it != routines.rend(); ++it) {
    (*it)();
  }
  if (Host* host = pc_host()) {
    host->exit(code);
  }
  std::exit(code);
}

void dos_exit_reset() { exit_routines.clear(); }

bool dos_heap_available(std::size_t bytes) {
  // An oversized request is refused before the countdown, so it uses up none of the allowed
  // successes.
  if (bytes > kLargestBlock) {
    return false;
  }
  if (heap_successes < 0) {
    return true;
  }
  if (heap_successes == 0) {
    return false;
  }
  --heap_successes;
  return true;
}

void dos_heap_fail_after(int successes) { heap_successes = successes; }
