/*
 * Turns the system clock into the local time of day, for hosts that run in real time.
 */
#include "platform/host.h"

#include <algorithm>
#include <chrono>
#include <ctime>

std::uint32_t local_time_of_day_cs() {
  using std::chrono::system_clock;
  const system_clock::time_point now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  // 01:02:03.456 gives 360000 + 12000 + 300 + 45 = 372345.
  return static_cast<std::uint32_t>(local.tm_hour * 360000 + local.tm_min * 6000 +
                                    std::min(local.tm_sec, 59) * 100 + (ms.count() % 1000) / 10);
}
