/*
 * Asks the scheduler first, and the standard library only when that call fails.
 */
#include "tools/batch/cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace batch {

std::size_t available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
  }
  // hardware_concurrency() gives 0 when it cannot tell.
  return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace batch
