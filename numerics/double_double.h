// Double-double numbers: an unevaluated sum hi + lo of two doubles with
// |lo| <= ulp(hi) / 2, about 106 bits of precision. The error-free
// transformations (two_sum, two_prod with a fused multiply-add) make each
// operation accurate to a few units of 2^-104 of its operands. The sources
// that use them are compiled without floating-point contraction, so that the
// compiler keeps every rounding step as written.
#pragma once

#include <cmath>

namespace stats {

struct DoubleDouble {
  double hi = 0.0;
  double lo = 0.0;
};

// a + b exactly, for any a and b.
inline DoubleDouble two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, when |a| >= |b| (or a is 0).
inline DoubleDouble quick_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a * b exactly (barring underflow).
inline DoubleDouble two_prod(double a, double b) {
  const double p = a * b;
  return {p, std::fma(a, b, -p)};
}

inline DoubleDouble operator-(DoubleDouble a) { return {-a.hi, -a.lo}; }

// The sums and products below have an absolute error of a few units of
// 2^-104 times the size of their operands, which is what the sums over
// points need; they do not guarantee a relative error when the operands
// cancel.
inline DoubleDouble operator+(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = two_sum(a.hi, b.hi);
  s.lo += a.lo + b.lo;
  return quick_two_sum(s.hi, s.lo);
}

inline DoubleDouble operator+(DoubleDouble a, double b) {
  DoubleDouble s = two_sum(a.hi, b);
  s.lo += a.lo;
  return quick_two_sum(s.hi, s.lo);
}

inline DoubleDouble operator-(DoubleDouble a, DoubleDouble b) { return a + (-b); }
inline DoubleDouble operator-(DoubleDouble a, double b) { return a + (-b); }

inline DoubleDouble operator*(DoubleDouble a, DoubleDouble b) {
  DoubleDouble p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return quick_two_sum(p.hi, p.lo);
}

inline DoubleDouble operator*(DoubleDouble a, double b) {
  DoubleDouble p = two_prod(a.hi, b);
  p.lo += a.lo * b;
  return quick_two_sum(p.hi, p.lo);
}

inline DoubleDouble& operator+=(DoubleDouble& a, DoubleDouble b) { return a = a + b; }
inline DoubleDouble& operator+=(DoubleDouble& a, double b) { return a = a + b; }
inline DoubleDouble& operator-=(DoubleDouble& a, DoubleDouble b) { return a = a - b; }

// a / b: one Newton step on the double quotient.
inline DoubleDouble operator/(DoubleDouble a, DoubleDouble b) {
  const double q1 = a.hi / b.hi;
  const DoubleDouble r = a - b * q1;
  const double q2 = r.hi / b.hi;
  return quick_two_sum(q1, q2);
}

inline DoubleDouble sqrt(DoubleDouble a) {
  if (a.hi <= 0.0) {
    return {std::sqrt(a.hi), 0.0};
  }
  const double root = std::sqrt(a.hi);
  const DoubleDouble square = two_prod(root, root);
  const double correction = ((a.hi - square.hi) - square.lo + a.lo) / (2.0 * root);
  return quick_two_sum(root, correction);
}

inline DoubleDouble ldexp(DoubleDouble a, int exponent) {
  return {std::ldexp(a.hi, exponent), std::ldexp(a.lo, exponent)};
}

inline double to_double(DoubleDouble a) { return a.hi + a.lo; }

}  // namespace stats
