// Four points at a time: each value is a vector of four lanes, and the
// double-double operations of double_double.h are written out on the
// lanes. The lanes of a chunk's sums are added in lane order at its end.
// Each entry point's body is built twice, for AVX2 with FMA and for the
// baseline instructions, and vector_units.h picks one when it is called.
// Both perform the same roundings (the fused multiply-add is exact in both,
// in hardware or in the library), so their sums are identical. Every helper
// is inlined, also without optimisation: a four-double vector passes
// differently with and without AVX, so no call may cross between the code
// built for AVX2 and a helper compiled for the baseline.
#include "numerics/linear_kernels.h"

#include <algorithm>
#include <cmath>

#include "numerics/vector_units.h"

namespace stats::kernels {

namespace {

// Turns a range of points into double-double sums: plain powers of the abscissa, Chebyshev moments
// with right-hand sides, or squared residuals with gradients. The public functions at the end pick
// a wide or narrow wrapper, and both wrappers run the same body. The moment and residual bodies
// take four points through load, z_of, chebyshev and v_of, and keep their running sums in local
// pairs. The lanes are folded into the caller's struct only after the last group. They are added
// to what the struct already holds, so it must start at zero, and the results of separate ranges
// are joined with merge.
constexpr int kLanes = 4;
#if defined(__clang__)
// clang refuses a four-double vector as an argument or result in code built
// without AVX, even in always-inlined helpers; there the lanes are a plain
// array with the same element-wise operations (the same roundings).
struct Lane {
  double v[kLanes];
  double& operator[](int i) { return v[i]; }
  double operator[](int i) const { return v[i]; }
};
template <typename Op>
[[gnu::always_inline]] inline Lane lanewise(const Lane& a, const Lane& b, Op op) {
  Lane r;
  for (int i = 0; i < kLanes; ++i) {
    r.v[i] = op(a.v[i], b.v[i]);
  }
  return r;
}
[[gnu::always_inline]] inline Lane operator+(const Lane& a, const Lane& b) {
  return lanewise(a, b, [](double x, double y) { return x + y; });
}
[[gnu::always_inline]] inline Lane operator-(const Lane& a, const Lane& b) {
  return lanewise(a, b, [](double x, double y) { return x - y; });
}
[[gnu::always_inline]] inline Lane operator*(const Lane& a, const Lane& b) {
  return lanewise(a, b, [](double x, double y) { return x * y; });
}
[[gnu::always_inline]] inline Lane operator-(const Lane& a) {
  return lanewise(a, a, [](double x, double) { return -x; });
}
[[gnu::always_inline]] inline Lane& operator+=(Lane& a, const Lane& b) { return a = a + b; }
[[gnu::always_inline]] inline Lane& operator*=(Lane& a, const Lane& b) { return a = a * b; }
#else
using Lane = double __attribute__((vector_size(kLanes * sizeof(double))));
#endif

// In each lane the value is the unevaluated sum hi + lo, where lo holds what rounding cut off from
// hi.
struct Pair {
  Lane hi;
  Lane lo;
};

[[gnu::always_inline]] inline Lane splat(double value) { return Lane{value, value, value, value}; }

// Rounds once, after the addition. two_prod depends on this: with a separately rounded product, a
// * b - p would come out as 0 and the error would be lost.
[[gnu::always_inline]] inline Lane fused(Lane a, Lane b, Lane c) {
  Lane r;
  for (int i = 0; i < kLanes; ++i) {
    r[i] = std::fma(a[i], b[i], c[i]);
  }
  return r;
}

// The rounded sum and its exact error, whichever operand is larger. With a = 1 and b = 2^53, s
// rounds to 2^53, bb is 2^53 - 1, and lo becomes 0 + 1 = 1. The brackets must stay as they are:
// simplified algebraically, the error term is zero.
[[gnu::always_inline]] inline Pair two_sum(Lane a, Lane b) {
  const Lane s = a + b;
  const Lane bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// Cheaper than two_sum, but the error is exact only when a is zero or at least as large as b in
// magnitude. The callers here pass a leading part and its small correction.
[[gnu::always_inline]] inline Pair quick_two_sum(Lane a, Lane b) {
  const Lane s = a + b;
  return {s, b - (s - a)};
}

// hi + lo equals a * b exactly, short of overflow or underflow. For a = b = 1 + 2^-30, hi is 1 +
// 2^-29 and lo is the 2^-60 that did not fit.
[[gnu::always_inline]] inline Pair two_prod(Lane a, Lane b) {
  const Lane p = a * b;
  return {p, fused(a, b, -p)};
}

// The leading parts are added without loss, the low parts with ordinary rounding, and the last
// step brings the pair back to a leading part and a small correction. The result is rounded, so
// the order in which terms are added affects the last bits.
[[gnu::always_inline]] inline Pair add(Pair a, Pair b) {
  Pair s = two_sum(a.hi, b.hi);
  s.lo += a.lo + b.lo;
  return quick_two_sum(s.hi, s.lo);
}

[[gnu::always_inline]] inline Pair sub(Pair a, Pair b) { return add(a, Pair{-b.hi, -b.lo}); }

// The product a.lo * b.lo is left out: it is about 2^-106 of the result, at the limit of what a
// pair can hold.
[[gnu::always_inline]] inline Pair mul(Pair a, Pair b) {
  Pair p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return quick_two_sum(p.hi, p.lo);
}

[[gnu::always_inline]] inline Pair mul(Pair a, Lane b) {
  Pair p = two_prod(a.hi, b);
  p.lo += a.lo * b;
  return quick_two_sum(p.hi, p.lo);
}

[[gnu::always_inline]] inline Pair broadcast(DoubleDouble value) {
  return {splat(value.hi), splat(value.lo)};
}

// The lanes' sum, added in lane order, onto `total`.
[[gnu::always_inline]] inline void add_lanes(const Pair& lanes, DoubleDouble& total) {
  // Double-double addition rounds, so a different lane order could change the last bits. Lanes
  // that held no points add zero.
  for (int i = 0; i < kLanes; ++i) {
    total += DoubleDouble{lanes.hi[i], lanes.lo[i]};
  }
}

// The values of four points (or fewer at the end, the rest padded with
// weight 0); a point left out has weight 0, and every point of weight 0
// sits at z = 0 so that its basis values stay small.
struct Group {
  // The abscissa, x or ln x as the class asks; t[0] holds y and t[1] holds ln y.
  Lane u;
  Lane w;
  Lane t[kTargets];
};

[[gnu::always_inline]] inline Group load(const PointClass& c, std::size_t first, std::size_t end,
                                         bool log_target) {
  // Starts with all weights and targets at zero, so a lane that is skipped below needs only its u
  // set.
  Group g{};
  for (int i = 0; i < kLanes; ++i) {
    const std::size_t p = first + static_cast<std::size_t>(i);
    if (p >= end) {
      // With u equal to the shift, z_of gives exactly 0. For first = 8 and end = 10, lanes 2 and 3
      // are filled this way.
      g.u[i] = c.shift;
      continue;
    }
    const double x = c.x[p];
    const double y = c.y[p];
    const bool selected = (!c.need_positive_x || x > 0.0) && (!c.need_positive_y || y > 0.0);
    double w = 1.0;
    if (c.weight == Weight::kInverseSigmaSquared) {
      // The reciprocal is taken first and then squared: sigma = 2 gives 0.5 and then 0.25.
      // Dividing by sigma squared would round differently.
      const double root = 1.0 / c.sigma[p];
      w = root * root;
    } else if (c.weight == Weight::kYOverSigmaSquared) {
      // For y = 3 and sigma = 2 the weight is 1.5 squared, 2.25. A point with y <= 0 gets weight 0
      // and is dropped by the next test, even when need_positive_y is off.
      const double root = y > 0.0 ? y / c.sigma[p] : 0.0;
      w = root * root;
    }
    // Written as a negation so that a NaN weight is also left out; w <= 0.0 would let it through
    // and spoil every sum it enters.
    if (!selected || !(w > 0.0)) {
      g.u[i] = c.shift;
      continue;
    }
    g.w[i] = w;
    // With a log abscissa and need_positive_x off, a point with x <= 0 keeps its weight and counts
    // at u = 0, which keeps infinities and NaN from the logarithm out of the sums.
    g.u[i] = c.log_abscissa ? (x > 0.0 ? std::log(x) : 0.0) : x;
    g.t[0][i] = y;
    if (log_target) {
      g.t[1][i] = y > 0.0 ? std::log(y) : 0.0;
    }
  }
  return g;
}

// The shift is subtracted with two_sum, so digits of u that a plain difference would round away
// survive in lo. With shift 5 and inverse_half 0.5, u = 3 and u = 7 map to -1 and 1.
[[gnu::always_inline]] inline Pair z_of(const PointClass& c, Lane u) {
  return mul(two_sum(u, splat(-c.shift)), splat(c.inverse_half));
}

// Scaling by a power of two changes only the exponent, so v carries no rounding error short of
// overflow or underflow. With exponent 3, u = 12 becomes 1.5.
[[gnu::always_inline]] inline Lane v_of(const PointClass& c, Lane u) {
  const double scale = std::ldexp(1.0, -c.exponent);
  return u * splat(scale);
}

// T_0(z) .. T_last(z).
[[gnu::always_inline]] inline void chebyshev(Pair z, int last, Pair* values) {
  values[0] = Pair{splat(1.0), splat(0.0)};
  if (last >= 1) {
    values[1] = z;
  }
  // Doubling both parts is exact, so the pair needs no renormalising.
  const Pair twice{z.hi + z.hi, z.lo + z.lo};
  for (int k = 1; k < last; ++k) {
    values[k + 1] = sub(mul(twice, values[k]), values[k - 1]);
  }
}

}  // namespace

// Adds whole arrays, including entries a job did not ask for, which stay zero if they started so.
// Since these additions round, partial sums must be merged in a fixed order to give the same bits
// each time.
void MomentSums::merge(const MomentSums& other) {
  for (int i = 0; i < kMaxMoments; ++i) {
    moments[i] += other.moments[i];
    powers[i] += other.powers[i];
  }
  for (int t = 0; t < kTargets; ++t) {
    for (int k = 0; k < kMaxTerms; ++k) {
      rhs[t][k] += other.rhs[t][k];
    }
    weighted_t[t] += other.weighted_t[t];
    weighted_tt[t] += other.weighted_tt[t];
  }
  weight += other.weight;
}

void PowerSums::merge(const PowerSums& other) {
  for (int i = 0; i < kMaxMoments; ++i) {
    sums[i] += other.sums[i];
  }
}

void ResidualSums::merge(const ResidualSums& other) {
  for (int m = 0; m < kMaxResidualModels; ++m) {
    sse[m] += other.sse[m];
    sst[m] += other.sst[m];
    for (int k = 0; k < kMaxTerms; ++k) {
      gradient[m][k] += other.gradient[m][k];
    }
  }
}

namespace {

// Takes no weights and makes no selection: with a log abscissa, a point with x <= 0 adds 1 to sum
// 0 and nothing to the higher ones.
[[gnu::always_inline]] inline void sum_powers_body(const float* x, bool log_abscissa, int last,
                                                   std::size_t begin, std::size_t end,
                                                   PowerSums& sums) {
  Pair lanes[kMaxMoments] = {};
  for (std::size_t p = begin; p < end; p += kLanes) {
    Lane b{};
    Lane present{};
    for (int i = 0; i < kLanes; ++i) {
      const std::size_t q = p + static_cast<std::size_t>(i);
      if (q < end) {
        const double value = x[q];
        b[i] = log_abscissa ? (value > 0.0 ? std::log(value) : 0.0) : value;
        present[i] = 1.0;
      }
    }
    // Starting from present rather than 1 keeps padded lanes out of sum 0, the count of points. A
    // last group with b = 2 and 3 adds (1, 1, 0, 0), then (2, 3, 0, 0), then (4, 9, 0, 0).
    Pair power{present, splat(0.0)};
    for (int i = 0; i <= last; ++i) {
      lanes[i] = add(lanes[i], power);
      power = mul(power, b);
    }
  }
  for (int i = 0; i <= last; ++i) {
    add_lanes(lanes[i], sums.sums[i]);
  }
}

// Moments of single polynomials are enough for a normal matrix, because T_i T_j = (T_(i+j) +
// T_|i-j|) / 2: m terms need moments 0 to 2m - 2.
[[gnu::always_inline]] inline void sum_moments_body(const MomentJob& job, std::size_t begin,
                                                    std::size_t end, MomentSums& sums) {
  const PointClass& c = job.points;
  const int last = job.last_moment;
  const bool log_target = job.rhs_terms[1] > 0;
  Pair moments[kMaxMoments] = {};
  Pair rhs[kTargets][kMaxTerms] = {};
  Pair weight{};
  Pair weighted_t[kTargets] = {};
  Pair weighted_tt[kTargets] = {};
  Lane powers[kMaxMoments] = {};
  // Only entries 0 to last are filled for each group, so rhs_terms must not exceed last_moment +
  // 1, or the right-hand sides would read unset values.
  Pair values[kMaxMoments];
  for (std::size_t p = begin; p < end; p += kLanes) {
    const Group g = load(c, p, end, log_target);
    chebyshev(z_of(c, g.u), last, values);
    const Lane v = v_of(c, g.u);
    // Without an intercept each basis function carries a factor v, so a product of two of them
    // carries v squared.
    const Lane power_weight = c.intercept ? g.w : g.w * v * v;
    if (c.intercept) {
      for (int i = 0; i <= last; ++i) {
        moments[i] = add(moments[i], mul(values[i], g.w));
      }
    } else {
      // v squared is kept as an exact pair here, while the plain powers make do with its rounded
      // double.
      const Pair moment_weight = mul(two_prod(v, v), g.w);
      for (int i = 0; i <= last; ++i) {
        moments[i] = add(moments[i], mul(values[i], moment_weight));
      }
    }
    weight = add(weight, Pair{g.w, splat(0.0)});
    for (int t = 0; t < kTargets; ++t) {
      const int terms = job.rhs_terms[t];
      if (terms == 0) {
        continue;
      }
      const Pair wt = two_prod(g.w, g.t[t]);
      weighted_t[t] = add(weighted_t[t], wt);
      weighted_tt[t] = add(weighted_tt[t], mul(wt, g.t[t]));
      // Only one basis function enters a right-hand side, so v appears once here and not squared.
      const Pair rhs_weight = c.intercept ? wt : mul(wt, v);
      for (int k = 0; k < terms; ++k) {
        rhs[t][k] = add(rhs[t][k], mul(values[k], rhs_weight));
      }
    }
    // Entry i gathers w v^i, or w v^(i + 2) without an intercept, by multiplying by v at each step
    // in plain doubles.
    Lane power = power_weight;
    for (int i = 0; i <= last; ++i) {
      powers[i] += power;
      power *= v;
    }
  }
  for (int i = 0; i <= last; ++i) {
    add_lanes(moments[i], sums.moments[i]);
    for (int l = 0; l < kLanes; ++l) {
      sums.powers[i] += powers[i][l];
    }
  }
  add_lanes(weight, sums.weight);
  for (int t = 0; t < kTargets; ++t) {
    for (int k = 0; k < job.rhs_terms[t]; ++k) {
      add_lanes(rhs[t][k], sums.rhs[t][k]);
    }
    add_lanes(weighted_t[t], sums.weighted_t[t]);
    add_lanes(weighted_tt[t], sums.weighted_tt[t]);
  }
}

// Evaluates up to kMaxResidualModels models on the same points in one pass. They share the point
// class, and so the weights, selection and basis, but each has its own target and number of terms.
[[gnu::always_inline]] inline void sum_residuals_body(const ResidualJob& job, std::size_t begin,
                                                      std::size_t end, ResidualSums& sums) {
  const PointClass& c = job.points;
  // The basis is computed once per group, up to the longest model; shorter models read only its
  // first entries.
  int most_terms = 0;
  bool log_target = false;
  for (int m = 0; m < job.models; ++m) {
    most_terms = std::max(most_terms, job.model[m].terms);
    log_target = log_target || job.model[m].target == 1;
  }
  Pair sse[kMaxResidualModels] = {};
  Pair sst[kMaxResidualModels] = {};
  Pair gradient[kMaxResidualModels][kMaxTerms] = {};
  Pair values[kMaxTerms];
  for (std::size_t p = begin; p < end; p += kLanes) {
    const Group g = load(c, p, end, log_target);
    chebyshev(z_of(c, g.u), most_terms - 1, values);
    const Lane v = v_of(c, g.u);
    for (int m = 0; m < job.models; ++m) {
      const ResidualModel& model = job.model[m];
      Pair fitted{};
      for (int k = 0; k < model.terms; ++k) {
        fitted = add(fitted, mul(values[k], broadcast(model.a[k])));
      }
      // The common factor v is applied once to the finished sum instead of to each term.
      if (!c.intercept) {
        fitted = mul(fitted, v);
      }
      const Lane t = g.t[model.target];
      const Pair r = sub(Pair{t, splat(0.0)}, fitted);
      Pair weighted_r = mul(r, g.w);
      // Must come before weighted_r is multiplied by v below: the squared residual takes the
      // weight alone, the gradient takes the weight and v.
      sse[m] = add(sse[m], mul(weighted_r, r));
      if (!c.intercept) {
        weighted_r = mul(weighted_r, v);
      }
      for (int k = 0; k < model.terms; ++k) {
        // Gathers weight times residual times basis function k. At an exact least-squares solution
        // these sums are zero, so what remains shows how far the coefficients are from it.
        gradient[m][k] = add(gradient[m][k], mul(values[k], weighted_r));
      }
      // Without an intercept no sum about the mean is formed, and sst for that model receives only
      // zeros.
      if (c.intercept) {
        const Pair deviation = sub(Pair{t, splat(0.0)}, broadcast(model.mean_t));
        sst[m] = add(sst[m], mul(mul(deviation, deviation), g.w));
      }
    }
  }
  for (int m = 0; m < job.models; ++m) {
    add_lanes(sse[m], sums.sse[m]);
    add_lanes(sst[m], sums.sst[m]);
    for (int k = 0; k < job.model[m].terms; ++k) {
      add_lanes(gradient[m][k], sums.gradient[m][k]);
    }
  }
}

#if defined(__x86_64__)
// Runs only on a processor with AVX2 and FMA, so it must be reached through the wide_vector_units
// test.
[[gnu::target("avx2,fma"), gnu::flatten]] void sum_powers_wide(const float* x, bool log_abscissa,
                                                               int last, std::size_t begin,
                                                               std::size_t end, PowerSums& sums) {
  sum_powers_body(x, log_abscissa, last, begin, end, sums);
}

[[gnu::target("avx2,fma"), gnu::flatten]] void sum_moments_wide(const MomentJob& job,
                                                                std::size_t begin, std::size_t end,
                                                                MomentSums& sums) {
  sum_moments_body(job, begin, end, sums);
}

[[gnu::target("avx2,fma"), gnu::flatten]] void sum_residuals_wide(const ResidualJob& job,
                                                                  std::size_t begin,
                                                                  std::size_t end,
                                                                  ResidualSums& sums) {
  sum_residuals_body(job, begin, end, sums);
}

#else
// On other architectures the wide names stay defined, with the plain body, so the dispatch below
// needs no conditional code.
void sum_powers_wide(const float* x, bool log_abscissa, int last, std::size_t begin,
                     std::size_t end, PowerSums& sums) {
  sum_powers_body(x, log_abscissa, last, begin, end, sums);
}

void sum_moments_wide(const MomentJob& job, std::size_t begin, std::size_t end, MomentSums& sums) {
  sum_moments_body(job, begin, end, sums);
}

void sum_residuals_wide(const ResidualJob& job, std::size_t begin, std::size_t end,
                        ResidualSums& sums) {
  sum_residuals_body(job, begin, end, sums);
}

#endif

[[gnu::flatten]] void sum_powers_narrow(const float* x, bool log_abscissa, int last,
                                        std::size_t begin, std::size_t end, PowerSums& sums) {
  sum_powers_body(x, log_abscissa, last, begin, end, sums);
}

[[gnu::flatten]] void sum_moments_narrow(const MomentJob& job, std::size_t begin, std::size_t end,
                                         MomentSums& sums) {
  sum_moments_body(job, begin, end, sums);
}

[[gnu::flatten]] void sum_residuals_narrow(const ResidualJob& job, std::size_t begin,
                                           std::size_t end, ResidualSums& sums) {
  sum_residuals_body(job, begin, end, sums);
}

}  // namespace

// Adds to sums without clearing it; an empty range leaves the values as they were. x must hold at
// least end values.
void sum_powers(const float* x, bool log_abscissa, int last, std::size_t begin, std::size_t end,
                PowerSums& sums) {
  if (wide_vector_units()) {
    sum_powers_wide(x, log_abscissa, last, begin, end, sums);
  } else {
    sum_powers_narrow(x, log_abscissa, last, begin, end, sums);
  }
}

void sum_moments(const MomentJob& job, std::size_t begin, std::size_t end, MomentSums& sums) {
  if (wide_vector_units()) {
    sum_moments_wide(job, begin, end, sums);
  } else {
    sum_moments_narrow(job, begin, end, sums);
  }
}

void sum_residuals(const ResidualJob& job, std::size_t begin, std::size_t end, ResidualSums& sums) {
  if (wide_vector_units()) {
    sum_residuals_wide(job, begin, end, sums);
  } else {
    sum_residuals_narrow(job, begin, end, sums);
  }
}

}  // namespace stats::kernels
