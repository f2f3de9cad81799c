// The one interface between the emulated PC (platform/) and a real device.
//
// The platform calls a host only at these moments: when the program polls for
// input or time and nothing new is there (idle), when the speaker gate or the
// timer divisor changes (speaker), when it needs the time (clock_ms,
// time_of_day_cs), and when the program exits (exit). A host feeds input back
// through the platform's device functions (bios_key_push, mouse_driver_*), and
// reads what to show from video_state().
#pragma once

#include <cstdint>

enum class IdleKind : std::uint8_t {
  kInput,  // a keyboard or mouse poll found nothing new
  kClock,  // the program is reading the clock in a wait loop
};

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  virtual ~Host() = default;

  // Nothing new was found by a poll. Show the screen if it changed since it
  // was last shown (video_state().serial), then wait a short while for input
  // and feed whatever arrived into the keyboard buffer and the mouse driver.
  virtual void idle(IdleKind kind) = 0;

  // The speaker is on at frequency_hz, or off (frequency_hz is then 0).
  virtual void speaker(bool on, std::uint32_t frequency_hz) = 0;

  // Milliseconds since the start of the run (the process clock).
  virtual std::int64_t clock_ms() = 0;

  // Hundredths of a second since midnight (the DOS time of day).
  virtual std::uint32_t time_of_day_cs() = 0;

  // The program exits with this code; the registered exit routines have run.
  [[noreturn]] virtual void exit(int code) = 0;
};

// The local time of day of the real clock in hundredths of a second since
// midnight (a leap second counts as second 59): what a host that runs on
// the wall clock answers to time_of_day_cs.
std::uint32_t local_time_of_day_cs();
