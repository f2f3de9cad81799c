// How many threads the batch tool's work may use.
#pragma once

#include <cstddef>

namespace batch {

// The cores this process may run on (its CPU affinity), at least 1.
std::size_t available_cores();

}  // namespace batch
