// Each function reduces its argument to a small range, sums a short Taylor
// series there in double-double and undoes the reduction; the inverse
// functions (log, atan) take one Newton step from the double result, which
// doubles its 53 bits.
#include "numerics/model/dd_math.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "numerics/vector_units.h"

namespace numerics {

namespace {

using stats::ldexp;
using stats::quick_two_sum;
using stats::two_prod;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

constexpr DD kLn2{0.6931471805599453, 2.3190468138462996e-17};
constexpr DD kInverseLn10{0.4342944819032518, 1.098319650216765e-17};
constexpr double kHalfPi[3] = {1.5707963267948966, 6.123233995736766e-17, -1.4973849048591698e-33};
constexpr DD kHalfPiDD{1.5707963267948966, 6.123233995736766e-17};
constexpr DD kTwoOverRootPi{1.1283791670955126, 1.533545961316588e-17};
constexpr DD kInverseRootPi{0.5641895835477563, 7.66772980658294e-18};
constexpr DD kOne{1.0, 0.0};
constexpr DD kTwo{2.0, 0.0};

DD nan_dd() { return {kNaN, kNaN}; }
bool is_nan(DD a) { return std::isnan(a.hi); }

// 1/k for k = 0 .. 420 (the products (2k)(2k+1) of the sine's series and the
// factorial steps of the exponential's).
struct Reciprocals {
  std::array<DD, 421> of{};
  Reciprocals() {
    for (std::size_t k = 1; k < of.size(); ++k) {
      of[k] = kOne / DD{static_cast<double>(k), 0.0};
    }
  }
};

const Reciprocals& reciprocals() {
  static const Reciprocals table;
  return table;
}

// e^r - 1 for |r| <= 0.35: the series of e^s - 1 at s = r / 2^10 to degree 8
// (the next term is below 1e-33 of it), then e^2s - 1 = p (p + 2) ten times.
DD expm1_reduced(DD r) {
  const auto& inv = reciprocals().of;
  const DD s = ldexp(r, -10);
  DD q = kOne;
  for (std::size_t k = 8; k >= 2; --k) {
    q = kOne + q * s * inv[k];
  }
  DD p = s * q;
  for (int i = 0; i < 10; ++i) {
    p = p * (p + kTwo);
  }
  return p;
}

struct SinCos {
  DD sin;
  DD cos;
};

// sin and cos of |r| <= pi/4: the series at r / 4 (to the 21st power, below
// 1e-33 of the first term there), then the double angle twice.
SinCos sincos_reduced(DD r) {
  const auto& inv = reciprocals().of;
  const DD t = ldexp(r, -2);
  const DD t2 = t * t;
  DD s = kOne;
  DD c = kOne;
  for (std::size_t k = 10; k >= 1; --k) {
    s = kOne - s * t2 * inv[(2 * k) * (2 * k + 1)];
    c = kOne - c * t2 * inv[(2 * k - 1) * (2 * k)];
  }
  s = s * t;
  for (int i = 0; i < 2; ++i) {
    const DD doubled = ldexp(s * c, 1);
    c = kOne - ldexp(s * s, 1);
    s = doubled;
  }
  return {s, c};
}

// Beyond this the reduction by pi/2 in three parts loses digits: such
// arguments get the double functions.
constexpr double kLargeAngle = 1e9;

SinCos sincos(DD a) {
  const double k = std::nearbyint(a.hi / kHalfPi[0]);
  DD r = a - two_prod(k, kHalfPi[0]);
  r = r - two_prod(k, kHalfPi[1]);
  r = r - k * kHalfPi[2];
  const SinCos base = sincos_reduced(r);
  const auto quadrant = static_cast<int>(std::fmod(k, 4.0) + 4.0) % 4;
  switch (quadrant) {
    case 0:
      return base;
    case 1:
      return {base.cos, -base.sin};
    case 2:
      return {-base.sin, -base.cos};
    default:
      return {-base.cos, base.sin};
  }
}

// erf(x) for 0 <= x < 2: e^-x² Σ 2^n x^(2n+1) / (1·3···(2n+1)), all terms
// positive.
DD erf_series(DD x) {
  const DD x2 = x * x;
  const DD twice_x2 = ldexp(x2, 1);
  DD term = x;
  DD sum = x;
  for (int n = 0; n < 400; ++n) {
    term = term * twice_x2 / DD{2.0 * n + 3.0, 0.0};
    sum += term;
    if (std::abs(term.hi) < 1e-34 * sum.hi) {
      break;
    }
  }
  return kTwoOverRootPi * dd_exp(-x2) * sum;
}

// erfc(x) for x >= 2: e^-x² / (√π K), K the continued fraction
// x + (1/2)/(x + 1/(x + (3/2)/(x + ...))), by Lentz's method.
DD erfc_fraction(DD x) {
  const double tiny = 1e-300;
  DD f = x;
  DD c = x;
  DD d{0.0, 0.0};
  for (int n = 1; n < 5000; ++n) {
    const double a = 0.5 * n;
    d = x + d * a;
    if (d.hi == 0.0) {
      d = {tiny, 0.0};
    }
    d = kOne / d;
    c = x + DD{a, 0.0} / c;
    if (c.hi == 0.0) {
      c = {tiny, 0.0};
    }
    const DD delta = c * d;
    f = f * delta;
    if (std::abs(delta.hi - 1.0) + std::abs(delta.lo) < 1e-33) {
      break;
    }
  }
  return dd_exp(-(x * x)) * kInverseRootPi / f;
}

// e^(j/256) for j = -90 .. 90, from the series above.
struct ExpTable {
  std::array<DD, 181> of{};
  DD sixth;
  DD twenty_fourth;
  ExpTable() {
    for (int j = -90; j <= 90; ++j) {
      of[static_cast<std::size_t>(j + 90)] = kOne + expm1_reduced(DD{j / 256.0, 0.0});
    }
    sixth = kOne / DD{6.0, 0.0};
    twenty_fourth = kOne / DD{24.0, 0.0};
  }
};

const ExpTable& exp_table() {
  static const ExpTable table;
  return table;
}

// The nearest integer to v, ties to even, for |v| < 2^51 (no call into the
// library: the current rounding mode is round to nearest).
inline double nearest_integer(double v) {
  constexpr double kShift = 6755399441055744.0;  // 2^52 + 2^51
  return (v + kShift) - kShift;
}

// a 2^k for -1074 <= k <= 1023 and a double-double a near 1, in two exact
// multiplications by powers of two built from their bits.
inline DD scale_by_power_of_two(DD a, int k) {
  const int half = k / 2;
  const auto power = [](int e) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52U);
  };
  const double first = power(half);
  const double second = power(k - half);
  return {a.hi * first * second, a.lo * first * second};
}

bool integral(DD b) { return b.lo == 0.0 && std::isfinite(b.hi) && b.hi == std::floor(b.hi); }

}  // namespace

namespace {

// a = k ln 2 + j / 256 + s with |s| <= 1/512: e^a = 2^k e^(j/256) e^s, and
// e^s - 1 = s (1 + s (1/2 + s (1/6 + s (1/24 + s c)))), the tail c from
// s^5/5! on small enough for doubles. For -745.2 <= a <= 709.79.
// a + b when |a.hi| >= |b.hi|: the error of the sum of the high parts by
// the shorter formula that then holds, so the same doubles as a + b.
[[gnu::always_inline]] inline DD larger_plus(DD a, DD b) {
  const double s = a.hi + b.hi;
  double e = b.hi - (s - a.hi);
  e += a.lo + b.lo;
  return quick_two_sum(s, e);
}

template <bool kFma>
[[gnu::always_inline]] inline DD exp_in_range(DD a, const ExpTable& table) {
  constexpr double kInverseLn2 = 1.4426950408889634;
  const double k = nearest_integer(a.hi * kInverseLn2);
  const DD r = (a - exact_product<kFma>(k, kLn2.hi)) - k * kLn2.lo;
  const double j = nearest_integer(r.hi * 256.0);
  const DD s = r - j / 256.0;
  const double h = s.hi;
  const double c =
      1.0 / 120.0 +
      h * (1.0 / 720.0 + h * (1.0 / 5040.0 + h * (1.0 / 40320.0 + h * (1.0 / 362880.0))));
  DD q = larger_plus(table.twenty_fourth, dd_mul<kFma>(s, c));
  q = larger_plus(table.sixth, dd_mul<kFma>(s, q));
  q = larger_plus(DD{0.5, 0.0}, dd_mul<kFma>(s, q));
  q = larger_plus(kOne, dd_mul<kFma>(s, q));
  const DD p = dd_mul<kFma>(s, q);
  const DD t = table.of[static_cast<std::size_t>(static_cast<int>(j) + 90)];
  return scale_by_power_of_two(larger_plus(t, dd_mul<kFma>(t, p)), static_cast<int>(k));
}

__attribute__((target("fma"))) DD exp_with_fma(DD a, const ExpTable& table) {
  return exp_in_range<true>(a, table);
}

DD exp_without_fma(DD a, const ExpTable& table) { return exp_in_range<false>(a, table); }

}  // namespace

DD dd_exp(DD a) {
  if (is_nan(a)) {
    return nan_dd();
  }
  if (a.hi > 709.79) {
    return {kInfinity, 0.0};
  }
  if (a.hi < -745.2) {
    return {0.0, 0.0};
  }
  const ExpTable& table = exp_table();
  return fused_multiply_add_unit() ? exp_with_fma(a, table) : exp_without_fma(a, table);
}

DD dd_expm1(DD a) {
  if (std::abs(a.hi) < 0.34) {
    return expm1_reduced(a);
  }
  return dd_exp(a) - 1.0;
}

DD dd_log(DD a) {
  if (is_nan(a) || a.hi < 0.0) {
    return nan_dd();
  }
  if (a.hi == 0.0) {
    return {-kInfinity, 0.0};
  }
  if (std::isinf(a.hi)) {
    return {kInfinity, 0.0};
  }
  // a = m 2^e with m in [1/√2, √2): ln a = ln m + e ln 2, so that nothing
  // below works near the end of the range of doubles, where a low part
  // loses its digits.
  int e = 0;
  std::frexp(a.hi, &e);
  DD m = ldexp(a, -e);
  if (m.hi < 0.70710678118654752) {
    m = ldexp(m, 1);
    --e;
  }
  const DD scaled =
      exact_product(static_cast<double>(e), kLn2.hi) + static_cast<double>(e) * kLn2.lo;
  const DD u = m - 1.0;
  if (std::abs(u.hi) < 0.03125) {
    // ln m = 2 atanh(t), t = u / (2 + u): the series in t², |t| < 1/63.
    const DD t = u / (u + 2.0);
    const DD t2 = t * t;
    DD sum{1.0 / 19.0, 0.0};
    const auto& inv = reciprocals().of;
    for (std::size_t k = 8; k >= 1; --k) {
      sum = inv[2 * k + 1] + t2 * sum;
    }
    sum = kOne + t2 * sum;
    return ldexp(t * sum, 1) + scaled;
  }
  const double y = std::log(m.hi);
  return (DD{y, 0.0} + (m * dd_exp(DD{-y, 0.0}) - 1.0)) + scaled;
}

DD dd_log10(DD a) { return dd_log(a) * kInverseLn10; }

DD dd_sqrt(DD a) {
  if (a.hi < 0.0) {
    return nan_dd();
  }
  if (std::isinf(a.hi)) {
    return a;
  }
  return stats::sqrt(a);
}

DD dd_sin(DD a) {
  if (!std::isfinite(a.hi)) {
    return nan_dd();
  }
  if (std::abs(a.hi) > kLargeAngle) {
    return {std::sin(a.hi), 0.0};
  }
  return sincos(a).sin;
}

DD dd_cos(DD a) {
  if (!std::isfinite(a.hi)) {
    return nan_dd();
  }
  if (std::abs(a.hi) > kLargeAngle) {
    return {std::cos(a.hi), 0.0};
  }
  return sincos(a).cos;
}

DD dd_tan(DD a) {
  if (!std::isfinite(a.hi)) {
    return nan_dd();
  }
  if (std::abs(a.hi) > kLargeAngle) {
    return {std::tan(a.hi), 0.0};
  }
  const SinCos sc = sincos(a);
  return sc.sin / sc.cos;
}

DD dd_atan(DD a) {
  if (is_nan(a)) {
    return nan_dd();
  }
  if (std::isinf(a.hi)) {
    return a.hi > 0.0 ? kHalfPiDD : -kHalfPiDD;
  }
  // Newton's step on sin y - a cos y = 0 from the double atan.
  const DD y{std::atan(a.hi), 0.0};
  const SinCos sc = sincos(y);
  return y - (sc.sin - a * sc.cos) / (sc.cos + a * sc.sin);
}

DD dd_asin(DD a) {
  if (is_nan(a) || std::abs(a.hi) > 1.0) {
    return nan_dd();
  }
  const DD root = dd_sqrt((kOne - a) * (kOne + a));
  return ldexp(dd_atan(a / (kOne + root)), 1);
}

DD dd_acos(DD a) {
  if (is_nan(a) || std::abs(a.hi) > 1.0) {
    return nan_dd();
  }
  const DD above = kOne + a;
  if (above.hi == 0.0) {
    return kDDPi;
  }
  return ldexp(dd_atan(dd_sqrt((kOne - a) / above)), 1);
}

DD dd_sinh(DD a) {
  if (is_nan(a)) {
    return nan_dd();
  }
  if (std::abs(a.hi) < 1.0) {
    const DD p = dd_expm1(a);
    return p * (p + kTwo) / ldexp(p + kOne, 1);
  }
  if (std::abs(a.hi) > 710.5) {
    return {a.hi > 0.0 ? kInfinity : -kInfinity, 0.0};
  }
  const DD e = dd_exp(a);
  return ldexp(e - kOne / e, -1);
}

DD dd_cosh(DD a) {
  if (is_nan(a)) {
    return nan_dd();
  }
  if (std::abs(a.hi) > 710.5) {
    return {kInfinity, 0.0};
  }
  const DD e = dd_exp(dd_abs(a));
  return ldexp(e + kOne / e, -1);
}

DD dd_tanh(DD a) {
  if (is_nan(a)) {
    return nan_dd();
  }
  const bool negative = a.hi < 0.0;
  const DD magnitude = dd_abs(a);
  DD t = kOne;
  if (magnitude.hi < 40.0) {
    const DD p = dd_expm1(ldexp(magnitude, 1));
    t = p / (p + kTwo);
  }
  return negative ? -t : t;
}

DD dd_erf(DD a) {
  if (is_nan(a)) {
    return nan_dd();
  }
  const bool negative = a.hi < 0.0;
  const DD x = dd_abs(a);
  DD e = kOne;
  if (x.hi < 2.0) {
    e = erf_series(x);
  } else if (x.hi < 27.0) {
    e = kOne - erfc_fraction(x);
  }
  return negative ? -e : e;
}

DD dd_erfc(DD a) {
  if (is_nan(a)) {
    return nan_dd();
  }
  const DD x = dd_abs(a);
  DD upper{0.0, 0.0};  // erfc(|a|)
  if (x.hi < 2.0) {
    upper = kOne - erf_series(x);
  } else if (x.hi < 27.3) {
    upper = erfc_fraction(x);
  }
  return a.hi < 0.0 ? kTwo - upper : upper;
}

DD dd_pow_int(DD a, long n) {
  if (n < 0) {
    return kOne / dd_pow_int(a, -n);
  }
  DD result = kOne;
  DD square = a;
  for (unsigned long m = static_cast<unsigned long>(n); m != 0; m >>= 1U) {
    if ((m & 1U) != 0) {
      result = result * square;
    }
    if (m > 1) {
      square = square * square;
    }
  }
  return result;
}

DD dd_pow(DD a, DD b) {
  if (b.hi == 0.0) {
    return kOne;
  }
  if (is_nan(a) || is_nan(b)) {
    return nan_dd();
  }
  if (integral(b) && std::abs(b.hi) <= 64.0) {
    if (a.hi == 0.0 && b.hi < 0.0) {
      return {kInfinity, 0.0};
    }
    return dd_pow_int(a, static_cast<long>(b.hi));
  }
  if (a.hi == 0.0) {
    return {b.hi > 0.0 ? 0.0 : kInfinity, 0.0};
  }
  if (a.hi < 0.0) {
    if (!integral(b)) {
      return nan_dd();
    }
    const DD magnitude = dd_exp(b * dd_log(-a));
    return std::fmod(b.hi, 2.0) != 0.0 ? -magnitude : magnitude;
  }
  return dd_exp(b * dd_log(a));
}

}  // namespace numerics
