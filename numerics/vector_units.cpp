/*
 * Combines processor detection, done once at the first call, with a switch that can turn the
 * answer off at any time. Both queries read the switch on each call.
 */
#include "numerics/vector_units.h"

#include <atomic>

namespace {

bool processor_has_wide_units() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
#else
  return false;
#endif
}

bool processor_has_fma() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("fma") != 0;
#else
  return false;
#endif
}

// Relaxed order suffices because the flag publishes no other data.
std::atomic<bool> held{false};

}  // namespace

bool wide_vector_units() {
  static const bool has = processor_has_wide_units();
  return has && !held.load(std::memory_order_relaxed);
}

bool fused_multiply_add_unit() {
  static const bool has = processor_has_fma();
  return has && !held.load(std::memory_order_relaxed);
}

void hold_to_baseline_vector_units(bool hold) { held.store(hold, std::memory_order_relaxed); }
