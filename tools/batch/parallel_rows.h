// A row loop for FitSampler that spreads the rows of its value tables over
// the machine's cores. Each row depends on its own point only, so the values
// are those of a single pass; the sums over the points stay in order.
#pragma once

#include <cstddef>
#include <functional>

namespace batch {

// Calls fill(begin, end) over consecutive parts of 0 .. rows - 1, on several
// threads when there are enough rows to be worth it.
void parallel_rows(std::size_t rows, const std::function<void(std::size_t, std::size_t)>& fill);

}  // namespace batch
