/*
 * Checks the DOS heap for room before allocating, and turns a failed allocation into false too.
 */
#include "fit/work_memory.h"

#include <new>

#include "platform/dos.h"

bool allocate_work(std::vector<double>& work, std::size_t count) {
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
