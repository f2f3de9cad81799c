// The elementary functions of the formula language in double-double
// arithmetic, for the refinement of a fit: each is accurate to a few units of
// 1e-30 relative (absolute near a zero of the function) over the range where
// its double counterpart is finite, and gives inf or NaN where that does.
#pragma once

#include <cmath>

#include "numerics/double_double.h"

namespace numerics {

using DD = stats::DoubleDouble;

inline constexpr DD kDDPi{3.141592653589793, 1.2246467991473532e-16};

DD dd_exp(DD a);
DD dd_expm1(DD a);  // e^a - 1 without the loss near 0
DD dd_log(DD a);
DD dd_log10(DD a);
DD dd_sqrt(DD a);
DD dd_sin(DD a);
DD dd_cos(DD a);
DD dd_tan(DD a);
DD dd_asin(DD a);
DD dd_acos(DD a);
DD dd_atan(DD a);
DD dd_sinh(DD a);
DD dd_cosh(DD a);
DD dd_tanh(DD a);
DD dd_erf(DD a);
DD dd_erfc(DD a);
// a^b as the double pow defines it: a < 0 only with an integral b; 0^b is
// 0 for b > 0, 1 for b = 0 and inf for b < 0.
DD dd_pow(DD a, DD b);
// a^n by repeated squaring, exact to the last few bits of a double-double.
DD dd_pow_int(DD a, long n);

inline DD dd_abs(DD a) { return a.hi < 0.0 || (a.hi == 0.0 && a.lo < 0.0) ? -a : a; }

// Code built twice, once with target("fma"), takes its exact products from
// the fused multiply-add there and by Dekker's splitting elsewhere, chosen by
// fused_multiply_add_unit() (numerics/vector_units.h, the library's one
// run-time choice): both give the same two doubles, so the results are the
// same to the bit.

// a * b exactly, as hi + lo: with the fused multiply-add (kFma, in code
// built for it) or by Dekker's splitting (past 1e300 by the library's fma).
template <bool kFma = false>
[[gnu::always_inline]] inline DD exact_product(double a, double b) {
  const double p = a * b;
  if constexpr (kFma) {
    return {p, __builtin_fma(a, b, -p)};
  } else {
    if (!(std::abs(a) < 1e300) || !(std::abs(b) < 1e300)) {
      return stats::two_prod(a, b);
    }
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const double ca = kSplit * a;
    const double ah = ca - (ca - a);
    const double al = a - ah;
    const double cb = kSplit * b;
    const double bh = cb - (cb - b);
    const double bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
  }
}

// Products as the double-double operators give them, through exact_product.
template <bool kFma = false>
[[gnu::always_inline]] inline DD dd_mul(DD a, DD b) {
  DD p = exact_product<kFma>(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return stats::quick_two_sum(p.hi, p.lo);
}

template <bool kFma = false>
[[gnu::always_inline]] inline DD dd_mul(DD a, double b) {
  DD p = exact_product<kFma>(a.hi, b);
  p.lo += a.lo * b;
  return stats::quick_two_sum(p.hi, p.lo);
}

}  // namespace numerics
