// Sums over points spread over the cores: the points are cut into chunks of
// a fixed size, each chunk is summed on its own (by whichever thread takes
// it), and the chunk sums are merged in chunk order. The result is therefore
// the same to the bit whatever the number of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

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

}  // namespace stats
