// Passes over the points on every core, each sum the same to the bit
// whatever the number of threads. Two forms share one crew of threads:
// - chunk sums (for_each_chunk, sum_chunks): the points cut into chunks of
//   kChunkPoints, each chunk summed on its own by whichever thread takes
//   it, the chunk sums merged in chunk order;
// - the sampler's passes (parallel_pass): the rows of the points made by
//   every thread a chunk at a time and added to the sums in the order of the
//   points by whichever thread finds the next chunk ready, so that each sum
//   still adds its terms one point after the other, as on one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "numerics/point_pass.h"

namespace stats {

inline constexpr std::size_t kChunkPoints = 8192;

// The number of CPUs this process may run on (its affinity mask, so that
// taskset is obeyed), at least 1.
unsigned worker_count();

// Calls body(index, begin, end) once for each chunk [begin, end) of
// 0 .. count - 1, index counting the chunks from 0, on up to worker_count()
// threads (the calling thread among them).
void for_each_chunk(std::size_t count,
                    const std::function<void(std::size_t, std::size_t, std::size_t)>& body);

// Sums::merge(const Sums&) adds another chunk's sums; sum(Sums&, begin, end)
// adds the points of one chunk to a default-constructed Sums.
template <typename Sums, typename Sum>
Sums sum_chunks(std::size_t count, Sum&& sum) {
  const std::size_t chunks = (count + kChunkPoints - 1) / kChunkPoints;
  if (chunks <= 1) {
    Sums total;
    sum(total, std::size_t{0}, count);
    return total;
  }
  std::vector<Sums> parts(chunks);
  for_each_chunk(count, [&](std::size_t index, std::size_t begin, std::size_t end) {
    sum(parts[index], begin, end);
  });
  Sums total = parts[0];
  for (std::size_t i = 1; i < chunks; ++i) {
    total.merge(parts[i]);
  }
  return total;
}

// Points a chunk of a sampler's pass on several threads: enough to make the
// hand-overs between threads rare (on 15 cores a pass over 10^6 to 10^7
// points took 25 ns a point with chunks of 4096, 30 with 2048 and 40 with
// 1024).
inline constexpr std::size_t kParallelChunkPoints = 4096;
// Below this many chunks a thread, starting it costs more than it saves.
inline constexpr std::size_t kChunksPerThread = 4;

// Work done beside a pass over the same points: chunk(index, begin, end)
// once for each chunk of kChunkPoints points of 0 .. count - 1 (the last
// one shorter), index counting the chunks from 0, on the pass's threads as
// the pass reaches those points; different chunks may run at the same time.
// The first pass over `count` points takes it, and sets `done` once every
// chunk has run.
struct SideWork {
  std::size_t count = 0;
  std::function<void(std::size_t index, std::size_t begin, std::size_t end)> chunk;
  bool done = false;
};

// A pass loop for FitSampler that uses up to `threads` threads (this one
// among them), fewer when there are too few chunks to share, and takes
// `side` (when given) into its first pass. Its helper threads are started
// at its first pass on several threads, serve its later passes, and end
// with the last copy of the loop. False only when the memory for the
// chunks in flight cannot be had.
PassLoop parallel_pass(std::size_t threads, SideWork* side = nullptr);

}  // namespace stats
