// Arrays of doubles for rows that are written before they are read.
#pragma once

#include <cstddef>
#include <memory>

// An array of `count` doubles whose values are written before they are read:
// left unset where the library can leave it so (zero-filled elsewhere).
inline std::unique_ptr<double[]> unset_doubles(std::size_t count) {
#if defined(__cpp_lib_smart_ptr_for_overwrite)
  return std::make_unique_for_overwrite<double[]>(count);
#else
  return std::make_unique<double[]>(count);
#endif
}
