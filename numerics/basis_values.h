// The values of the model table's basis and target callbacks at many points
// at once: the same doubles as calling the callback for each point and term,
// computed faster where that is certain to give them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fit_models.h"

// values[p * stride + k] = basis(x_p, k) for k = 0 .. terms - 1, p = 0 ..
// count - 1. basis_power takes x^k from exact products carried in twice the
// precision of a double: where that value lies within 0.44 of a unit in the
// last place of a double, that double is the one the library's pow returns
// (whose error is below 0.54 of a unit), and pow is called only where it
// does not. basis_log takes one logarithm a point. Any other basis is called
// for every point and term.
void basis_values(BasisFunction basis, const float* x, std::size_t count, std::int16_t terms,
                  double* values, std::size_t stride);

// values[p * stride] = transform(y_p); one logarithm a point for
// transform_log.
void target_values(TargetTransform transform, const float* y, std::size_t count, double* values,
                   std::size_t stride = 1);
