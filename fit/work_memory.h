// Work arrays of the fitting routines, taken from the program's heap so that
// a lack of memory reaches the routines' out-of-memory paths.
#pragma once

#include <cstddef>
#include <vector>

// Makes `work` a zero-filled array of `count` doubles. False when the heap
// has no room for it; `work` is then left empty.
bool allocate_work(std::vector<double>& work, std::size_t count);
