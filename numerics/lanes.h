// Four doubles in one vector register (two on processors without 256-bit
// vectors), for sums and products that run side by side: each lane is an
// ordinary double operation, rounded as it would be alone. The helpers take
// and give vectors by reference, so that no call passes one by value.
#pragma once

#include <cstring>

using Lanes = double __attribute__((vector_size(4 * sizeof(double))));
inline constexpr int kLanes = 4;

[[gnu::always_inline]] inline void load_lanes(Lanes& lanes, const double* from) {
  std::memcpy(&lanes, from, sizeof lanes);
}

[[gnu::always_inline]] inline void store_lanes(double* to, const Lanes& lanes) {
  std::memcpy(to, &lanes, sizeof lanes);
}

[[gnu::always_inline]] inline void broadcast(Lanes& lanes, double value) {
  lanes = Lanes{value, value, value, value};
}
