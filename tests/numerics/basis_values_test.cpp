/*
 * Checks that the bulk routines basis_values and target_values produce the very doubles that
 * calling the basis or transform function point by point gives. The power test runs a large fixed
 * sample twice, with the vector units free and held to the baseline, and the second test takes a
 * few awkward points through logarithms, target transforms and a counting callback. Where rows are
 * wider than the terms, the buffer is filled with -7 beforehand, so a write past a row's own
 * columns shows up.
 */
#include "numerics/basis_values.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "numerics/vector_units.h"

namespace {

// Comparing bits lets a NaN match an identical NaN and tells -0.0 from 0.0, neither of which ==
// would do.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Floats of every sign and magnitude (bit patterns from a counter-based
// generator), the edges of the float range and of the products' range, and
// values with short mantissas whose powers are exact.
std::vector<float> sample_floats() {
  std::vector<float> x;
  std::uint64_t state = 0x9E3779B97F4A7C15U;
  for (int i = 0; i < 200000; ++i) {
    state = state * 6364136223846793005U + 1442695040888963407U;
    // The upper half is used because the low bits of a multiply-and-add sequence modulo 2^64
    // repeat after short periods.
    const auto bits = static_cast<std::uint32_t>(state >> 32);
    const float value = std::bit_cast<float>(bits);
    if (std::isfinite(value)) {
      x.push_back(value);
    }
  }
  for (int i = 0; i < 4000; ++i) {
    x.push_back(static_cast<float>(0.5 + i / 500.0));
    x.push_back(static_cast<float>(-3.0 + i * 0.0015));
    x.push_back(static_cast<float>(i));
  }
  // The hexadecimal values stand on and next to 2^-100 and 2^100: 0x1.fffffep-101 is the float
  // just below the first, 0x1.000002p100 the one just above the second.
  const float limits[] = {0.0F,
                          -0.0F,
                          1.0F,
                          -1.0F,
                          0x1p-100F,
                          -0x1p-100F,
                          0x1.fffffep-101F,
                          0x1p100F,
                          0x1.000002p100F,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()};
  x.insert(x.end(), std::begin(limits), std::end(limits));
  return x;
}

// basis_power's values for every term up to 12 (past the products' ten),
// with and without the wide vector units, rows wider than the terms.
TEST(BasisValues, PowersAreThoseOfPowToTheBit) {
  const std::vector<float> x = sample_floats();
  constexpr std::int16_t kTerms = 12;
  constexpr std::size_t kStride = 13;
  for (const bool baseline : {false, true}) {
    hold_to_baseline_vector_units(baseline);
    std::vector<double> values(x.size() * kStride, -7.0);
    basis_values(basis_power, x.data(), x.size(), kTerms, values.data(), kStride);
    // Released straight after the call, so that only basis_values runs under the restriction.
    hold_to_baseline_vector_units(false);
    int failures = 0;
    // The limit is tested between points only, so the last point reported may bring the count past
    // ten.
    for (std::size_t p = 0; p < x.size() && failures < 10; ++p) {
      for (std::int16_t k = 0; k < kTerms; ++k) {
        const double want = basis_power(static_cast<double>(x[p]), k);
        const double got = values[p * kStride + static_cast<std::size_t>(k)];
        if (!same_bits(got, want)) {
          ++failures;
          ADD_FAILURE() << (baseline ? "baseline" : "wide") << ": x = " << std::hexfloat << x[p]
                        << " k = " << k << ": " << got << ", pow gives " << want;
        }
      }
      EXPECT_EQ(values[p * kStride + kTerms], -7.0) << "past the terms, point " << p;
    }
  }
}

int calls = 0;
double counted(double x, std::int16_t k) {
  ++calls;
  return x + k;
}

TEST(BasisValues, LogarithmsTargetsAndOtherCallbacks) {
  const std::vector<float> x{2.5F, 0.0F, -1.0F, 1e-30F, 3e38F, std::nanf("")};
  const auto n = x.size();
  std::vector<double> values(n * 3);
  basis_values(basis_log, x.data(), n, 3, values.data(), 3);
  for (std::size_t p = 0; p < n; ++p) {
    for (std::int16_t k = 0; k < 3; ++k) {
      EXPECT_TRUE(same_bits(values[p * 3 + static_cast<std::size_t>(k)],
                            basis_log(static_cast<double>(x[p]), k)))
          << "ln, point " << p << " term " << k;
    }
  }
  std::vector<double> targets(n * 2, -7.0);
  for (const TargetTransform transform : {transform_identity, transform_log}) {
    target_values(transform, x.data(), n, targets.data(), 2);
    for (std::size_t p = 0; p < n; ++p) {
      EXPECT_TRUE(same_bits(targets[p * 2], transform(static_cast<double>(x[p])))) << p;
      EXPECT_EQ(targets[p * 2 + 1], -7.0);
    }
  }
  calls = 0;
  basis_values(counted, x.data(), n, 3, values.data(), 3);
  EXPECT_EQ(calls, static_cast<int>(n * 3));
  // Index 5 is point 1 (x = 0) and term 2, for which counted returns 0 + 2.
  EXPECT_EQ(values[3 * 1 + 2], 2.0);
}

}  // namespace
