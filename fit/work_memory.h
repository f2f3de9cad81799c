// Work arrays of the fitting routines, taken from the program's heap so that
// a lack of memory reaches the routines' out-of-memory paths.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "platform/dos.h"

// Makes `work` a zero-filled array of `count` doubles. False when the heap
// has no room for it; `work` is then left empty.
inline bool allocate_work(std::vector<double>& work, std::size_t count) {
  work.clear();
  if (!dos_heap_available(count * sizeof(double))) {
    return false;
  }
  try {
    work.assign(count, 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
