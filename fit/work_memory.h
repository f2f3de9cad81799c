// Work arrays of the fitting routines, taken from the program's heap so that
// a lack of memory reaches the routines' out-of-memory paths.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Makes `work` a zero-filled array of `count` doubles. False when the heap
// has no room for it; `work` is then left empty.
bool allocate_work(std::vector<double>& work, std::size_t count);

// An array of `count` doubles whose values are written before they are read:
// left unset where the library can leave it so (zero-filled elsewhere).
inline std::unique_ptr<double[]> unset_doubles(std::size_t count) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<double[]>(count);
#else
  return std::make_unique<double[]>(count);
#endif
}
