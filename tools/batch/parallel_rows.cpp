#include "tools/batch/parallel_rows.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace batch {

namespace {

constexpr std::size_t kRowsPerThread = 32768;

}  // namespace

void parallel_rows(std::size_t rows, const std::function<void(std::size_t, std::size_t)>& fill) {
  const std::size_t cores = std::max(1U, std::thread::hardware_concurrency());
  const std::size_t parts = std::min(cores, rows / kRowsPerThread);
  if (parts <= 1) {
    fill(0, rows);
    return;
  }
  const std::size_t step = (rows + parts - 1) / parts;
  std::vector<std::jthread> threads;
  threads.reserve(parts - 1);
  std::size_t begin = step;
  // The first part runs here; a thread that cannot be started leaves its
  // part to this thread as well.
  for (; begin < rows; begin += step) {
    const std::size_t end = std::min(rows, begin + step);
    try {
      threads.emplace_back([&fill, begin, end] { fill(begin, end); });
    } catch (const std::system_error&) {
      break;
    }
  }
  fill(0, std::min(rows, step));
  if (begin < rows) {
    fill(begin, rows);
  }
}

}  // namespace batch
