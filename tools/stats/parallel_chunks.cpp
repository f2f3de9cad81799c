/*
 * Hands out chunk indices to threads through one shared atomic counter, so a fast thread takes
 * more chunks and no index is taken twice.
 */
#include "tools/stats/parallel_chunks.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace stats {

unsigned worker_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  // Reached when the affinity call fails; hardware_concurrency may return 0, hence the floor of 1.
  return std::max(1U, std::thread::hardware_concurrency());
}

void for_each_chunk(std::size_t count,
                    const std::function<void(std::size_t, std::size_t, std::size_t)>& body) {
  const std::size_t chunks = (count + kChunkPoints - 1) / kChunkPoints;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t index = next++; index < chunks; index = next++) {
      const std::size_t begin = index * kChunkPoints;
      body(index, begin, std::min(count, begin + kChunkPoints));
    }
  };
  const std::size_t helpers = std::min<std::size_t>(worker_count(), chunks) - 1;
  std::vector<std::jthread> threads;
  threads.reserve(helpers);
  // A thread that cannot be started leaves its chunks to the others.
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  // The caller works too, so all chunks get done even if no helper started. The jthreads join on
  // leaving, before the counter and lambda they refer to are destroyed.
  work();
}

}  // namespace stats
