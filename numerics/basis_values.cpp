// basis_power from exact products. x is a float widened to a double, so x
// and x^2 are exact doubles; x^3 and up are carried as a pair hi + lo whose
// error is below 2^-100 of the value. When |lo| is under 0.44 of the spacing
// of doubles at hi, the exact power lies within 0.45 of a unit of hi and at
// least 0.55 of a unit from every other double, so hi is the double that
// any pow with an error under 0.54 of a unit returns: the C library's pow is
// one. Otherwise (about one power in ten) pow itself gives the value.
#include "numerics/basis_values.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "numerics/lanes.h"
#include "numerics/vector_units.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Powers beyond x^9 (no model has more than ten terms) come from pow.
constexpr int kProductTerms = 10;
// |x| in this range keeps every product, and the pair's low part, far from
// overflow and from the subnormal numbers.
constexpr double kSmallest = 0x1p-100;
constexpr double kLargest = 0x1p100;
constexpr double kSettled = 0.44;

// The rounding error e = a * b - p of p = a * b, exactly. b is always x: a
// float has 24 significant bits, so b's own halves are b and 0 and only a
// is split (into halves of 26 bits, each product of halves exact).
struct SplitError {
  [[gnu::always_inline]] static void error(Lanes& e, const Lanes& a, const Lanes& b,
                                           const Lanes& p) {
    Lanes splitter;
    broadcast(splitter, 134217729.0);  // 2^27 + 1
    const Lanes t = splitter * a;
    const Lanes a_high = t - (t - a);
    const Lanes a_low = a - a_high;
    e = (a_high * b - p) + a_low * b;
  }
};

#if defined(__x86_64__)
// Not always_inline: power_rows<FusedError> takes it in only where it is
// itself taken into power_rows_fused, whose target matches.
struct FusedError {
  [[gnu::target("avx2,fma")]] static void error(Lanes& e, const Lanes& a, const Lanes& b,
                                                const Lanes& p) {
    e = _mm256_fmsub_pd(a, b, p);
  }
};
#endif

using Bits = std::int64_t __attribute__((vector_size(sizeof(Lanes))));

// For each lane, whether hi is certainly the double that pow gives for the
// exact value hi + lo (all bits set) or not (0). hi is a normal number here.
[[gnu::always_inline]] inline void settled(Bits& result, const Lanes& hi, const Lanes& lo) {
  constexpr std::int64_t kExponentBits = 0x7FF0'0000'0000'0000;
  constexpr std::int64_t kMantissaBits = 0x000F'FFFF'FFFF'FFFF;
  constexpr std::int64_t kMagnitudeBits = 0x7FFF'FFFF'FFFF'FFFF;
  Bits bits;
  std::memcpy(&bits, &hi, sizeof bits);
  const Bits exponent = bits & kExponentBits;
  Lanes spacing;  // of doubles at hi; below a power of two half as wide
  std::memcpy(&spacing, &exponent, sizeof spacing);
  const Lanes below_power_of_two = __builtin_convertvector((bits & kMantissaBits) == 0, Lanes);
  spacing = spacing * (0x1p-52 + 0x1p-53 * below_power_of_two);
  Bits low_bits;
  std::memcpy(&low_bits, &lo, sizeof low_bits);
  low_bits = low_bits & kMagnitudeBits;
  Lanes magnitude;
  std::memcpy(&magnitude, &low_bits, sizeof magnitude);
  result = magnitude < kSettled * spacing;
}

// A block of points at a time: the chains of products power by power, four
// points to a vector (each point's chain its own), then each power settled
// or taken from pow.
template <typename Error>
[[gnu::always_inline]] inline void power_rows(const float* x, std::size_t count, int terms,
                                              double* values, std::size_t stride) {
  constexpr std::size_t kBlock = 64;
  alignas(32) double high[kProductTerms][kBlock];
  alignas(32) double low[kProductTerms][kBlock];
  alignas(32) std::int64_t exact[kProductTerms][kBlock];
  const int products = std::min(terms, kProductTerms);
  for (std::size_t first = 0; first < count; first += kBlock) {
    const std::size_t points = std::min(kBlock, count - first);
    const std::size_t vectors = (points + kLanes - 1) / kLanes;
    for (std::size_t q = 0; q < vectors * kLanes; ++q) {
      high[1][q] = q < points ? static_cast<double>(x[first + q]) : 1.0;
      low[1][q] = 0.0;
      exact[1][q] = -1;
    }
    for (int k = 2; k < products; ++k) {
      for (std::size_t v = 0; v < vectors; ++v) {
        Lanes a;
        Lanes a_low;
        Lanes b;
        load_lanes(a, high[k - 1] + v * kLanes);
        load_lanes(a_low, low[k - 1] + v * kLanes);
        load_lanes(b, high[1] + v * kLanes);
        const Lanes product = a * b;
        Lanes error;
        Error::error(error, a, b, product);
        const Lanes sum_low = error + a_low * b;
        const Lanes sum = product + sum_low;
        const Lanes rest = sum_low - (sum - product);
        store_lanes(high[k] + v * kLanes, sum);
        store_lanes(low[k] + v * kLanes, rest);
        Bits settles;
        settled(settles, sum, rest);
        std::memcpy(exact[k] + v * kLanes, &settles, sizeof settles);
      }
    }
    for (std::size_t q = 0; q < points; ++q) {
      const auto xq = static_cast<double>(x[first + q]);
      double* row = values + (first + q) * stride;
      row[0] = 1.0;
      int k = 1;
      if (std::fabs(xq) >= kSmallest && std::fabs(xq) <= kLargest) {
        for (; k < products; ++k) {
          row[k] = exact[k][q] != 0 ? high[k][q] : basis_power(xq, static_cast<std::int16_t>(k));
        }
      }
      for (; k < terms; ++k) {
        row[k] = basis_power(xq, static_cast<std::int16_t>(k));
      }
    }
  }
}

#if defined(__x86_64__)
[[gnu::target("avx2,fma"), gnu::flatten]] void power_rows_fused(const float* x, std::size_t count,
                                                                int terms, double* values,
                                                                std::size_t stride) {
  power_rows<FusedError>(x, count, terms, values, stride);
}

#else
void power_rows_fused(const float* x, std::size_t count, int terms, double* values,
                      std::size_t stride) {
  power_rows<SplitError>(x, count, terms, values, stride);
}

#endif

[[gnu::flatten]] void power_rows_split(const float* x, std::size_t count, int terms, double* values,
                                       std::size_t stride) {
  power_rows<SplitError>(x, count, terms, values, stride);
}

}  // namespace

void basis_values(BasisFunction basis, const float* x, std::size_t count, std::int16_t terms,
                  double* values, std::size_t stride) {
  if (terms <= 0) {
    return;
  }
  const auto width = static_cast<std::size_t>(terms);
  if (basis == basis_power) {
    if (wide_vector_units()) {
      power_rows_fused(x, count, terms, values, stride);
    } else {
      power_rows_split(x, count, terms, values, stride);
    }
    return;
  }
  for (std::size_t p = 0; p < count; ++p) {
    const auto xp = static_cast<double>(x[p]);
    double* row = values + p * stride;
    if (basis == basis_log) {
      // Every term after the first is the same logarithm.
      row[0] = basis_log(xp, 0);
      const double logarithm = width > 1 ? basis_log(xp, 1) : 0.0;
      std::fill(row + 1, row + width, logarithm);
      continue;
    }
    for (std::size_t k = 0; k < width; ++k) {
      row[k] = basis(xp, static_cast<std::int16_t>(k));
    }
  }
}

void target_values(TargetTransform transform, const float* y, std::size_t count, double* values,
                   std::size_t stride) {
  if (transform == transform_identity) {
    for (std::size_t p = 0; p < count; ++p) {
      values[p * stride] = static_cast<double>(y[p]);
    }
    return;
  }
  for (std::size_t p = 0; p < count; ++p) {
    values[p * stride] = transform(static_cast<double>(y[p]));
  }
}
