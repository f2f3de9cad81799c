/*
 * Judges how far a polynomial fit in u, with u either x or its logarithm, can be trusted on given
 * points, through a condition number and a capped count of distinct u. sum_abscissas gathers both
 * inputs for one chunk of points, the merge methods join the chunks, and normal_matrix_condition
 * turns the joined power sums into the number. The matrix is inverted in double-double, because
 * its small eigenvalues would drown in the rounding of doubles. The span overloads run the chunked
 * pass themselves.
 */
#include "numerics/menu_conditioning.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numerics/double_double.h"
#include "numerics/linear_kernels.h"
#include "numerics/parallel_pass.h"

namespace stats {

namespace {

using DD = DoubleDouble;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Below this share of its diagonal a Cholesky pivot is lost in the
// rounding of the double-double sums.
constexpr double kSingularPivot = 1e-28;

double largest_eigenvalue(const Eigen::MatrixXd& matrix) {
  return Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(matrix, Eigen::EigenvaluesOnly)
      .eigenvalues()
      .maxCoeff();
}

// N⁻¹ from N = L Lᵀ in double-double; false when a pivot is lost.
bool inverse_of(const std::vector<DD>& n, int m, Eigen::MatrixXd& inverse) {
  std::vector<DD> l(static_cast<std::size_t>(m * m));
  const auto at = [m](int i, int j) { return static_cast<std::size_t>(i * m + j); };
  for (int j = 0; j < m; ++j) {
    DD pivot = n[at(j, j)];
    for (int k = 0; k < j; ++k) {
      pivot -= l[at(j, k)] * l[at(j, k)];
    }
    // Written as a negated comparison so that a NaN pivot fails too. Two points at u = 2 give N =
    // [2 4; 4 8], whose second pivot is 8 - 16/2 = 0 up to rounding, so it is rejected.
    if (!(pivot.hi > kSingularPivot * n[at(j, j)].hi)) {
      return false;
    }
    l[at(j, j)] = sqrt(pivot);
    for (int i = j + 1; i < m; ++i) {
      DD s = n[at(i, j)];
      for (int k = 0; k < j; ++k) {
        s -= l[at(i, k)] * l[at(j, k)];
      }
      l[at(i, j)] = s / l[at(j, j)];
    }
  }
  // L⁻¹ column by column, then N⁻¹ = L⁻ᵀ L⁻¹.
  std::vector<DD> li(static_cast<std::size_t>(m * m));
  // Column k solves L c = e_k; its entries above row k stay zero, so both loops start at k.
  for (int k = 0; k < m; ++k) {
    for (int i = k; i < m; ++i) {
      DD s = i == k ? DD{1.0, 0.0} : DD{};
      for (int q = k; q < i; ++q) {
        s -= l[at(i, q)] * li[at(q, k)];
      }
      li[at(i, k)] = s / l[at(i, i)];
    }
  }
  inverse.resize(m, m);
  for (int j = 0; j < m; ++j) {
    for (int k = 0; k < m; ++k) {
      DD s;
      // L⁻¹ is lower triangular, so terms with q below the larger of j and k are zero.
      for (int q = std::max(j, k); q < m; ++q) {
        s += li[at(q, j)] * li[at(q, k)];
      }
      inverse(j, k) = to_double(s);
    }
  }
  return inverse.allFinite();
}

// With kLogX, inputs of -3, 0 and 1 all map to 0 and so count as one distinct value.
double abscissa_of(double value, Abscissa abscissa) {
  if (abscissa == Abscissa::kX) {
    return value;
  }
  return value > 0.0 ? std::log(value) : 0.0;
}

// Returns the smaller of `limit` and the true count. A chunk may stop early because `limit`
// distinct values in it already settle the result.
template <typename Value>
std::size_t count_distinct(std::span<const Value> x, Abscissa abscissa, std::size_t limit) {
  // Chunks keep at most `limit` values each, so a merge stays small.
  return sum_chunks<DistinctValues>(x.size(),
                                    [&](DistinctValues& part, std::size_t begin, std::size_t end) {
                                      part.limit = limit;
                                      for (std::size_t p = begin;
                                           p < end && part.values.size() < limit; ++p) {
                                        part.add(abscissa_of(x[p], abscissa));
                                      }
                                    })
      .values.size();
}

}  // namespace

// The linear search relies on a small limit. Since NaN equals nothing, each NaN is added as a new
// value.
void DistinctValues::add(double value) {
  if (values.size() < limit && std::find(values.begin(), values.end(), value) == values.end()) {
    values.push_back(value);
  }
}

void DistinctValues::merge(const DistinctValues& other) {
  // Raised before adding, since a receiver with a smaller limit would drop the other's values.
  limit = std::max(limit, other.limit);
  for (const double value : other.values) {
    add(value);
  }
}

void AbscissaSums::merge(const AbscissaSums& other) {
  for (int a = 0; a < 2; ++a) {
    distinct[a].merge(other.distinct[a]);
    powers[a].merge(other.powers[a]);
  }
}

void sum_abscissas(const float* x, const AbscissaWants& wants, std::size_t begin, std::size_t end,
                   AbscissaSums& sums) {
  for (const Abscissa abscissa : {Abscissa::kX, Abscissa::kLogX}) {
    const auto a = static_cast<std::size_t>(abscissa);
    DistinctValues& distinct = sums.distinct[a];
    // A limit of 0 skips the distinct count, just as 0 terms skips the power sums below.
    distinct.limit = wants.distinct[a];
    for (std::size_t p = begin; p < end && distinct.values.size() < distinct.limit; ++p) {
      distinct.add(abscissa_of(x[p], abscissa));
    }
    const int terms = std::clamp(wants.terms[a], 0, kMaxTerms);
    if (terms > 0) {
      // Entry (j, k) of the normal matrix is Σ u^(j+k), so 3 terms need powers up to 4.
      kernels::sum_powers(x, abscissa == Abscissa::kLogX, 2 * (terms - 1), begin, end,
                          sums.powers[a]);
    }
  }
}

double normal_matrix_condition(std::span<const float> x, Abscissa abscissa, int terms) {
  const int m = std::clamp(terms, 1, kMaxTerms);
  const int last = 2 * (m - 1);
  const kernels::PowerSums sums = sum_chunks<kernels::PowerSums>(
      x.size(), [&](kernels::PowerSums& part, std::size_t begin, std::size_t end) {
        kernels::sum_powers(x.data(), abscissa == Abscissa::kLogX, last, begin, end, part);
      });
  return normal_matrix_condition(sums, m);
}

// Needs the sums up to power 2(terms - 1). Returns the square of the scaled design's condition
// number, or infinity when N is singular or not finite. Sums 2, 1, 1 with two terms give 1.707 *
// 3.414 = 5.83.
double normal_matrix_condition(const kernels::PowerSums& sums, int terms) {
  const int m = std::clamp(terms, 1, kMaxTerms);
  std::vector<DD> n(static_cast<std::size_t>(m * m));
  Eigen::MatrixXd matrix(m, m);
  for (int j = 0; j < m; ++j) {
    for (int k = 0; k < m; ++k) {
      n[static_cast<std::size_t>(j * m + k)] = sums.sums[j + k];
      matrix(j, k) = to_double(sums.sums[j + k]);
    }
  }
  Eigen::MatrixXd inverse;
  if (!matrix.allFinite() || !inverse_of(n, m, inverse)) {
    return kInfinity;
  }
  // D^-½ N D^-½ and its inverse D^½ N⁻¹ D^½, D = diag(N).
  const Eigen::VectorXd root = matrix.diagonal().cwiseSqrt();
  // Dividing N and multiplying N⁻¹ by the same entries keeps the two inverse to each other.
  const Eigen::MatrixXd scaling = root * root.transpose();
  const Eigen::MatrixXd scaled = matrix.cwiseQuotient(scaling);
  const Eigen::MatrixXd scaled_inverse = inverse.cwiseProduct(scaling);
  if (!scaled.allFinite() || !scaled_inverse.allFinite()) {
    return kInfinity;
  }
  // The second factor is 1 over the smallest eigenvalue of the scaled matrix.
  return largest_eigenvalue(scaled) * largest_eigenvalue(scaled_inverse);
}

std::size_t distinct_abscissas(std::span<const float> x, Abscissa abscissa, std::size_t limit) {
  return count_distinct(x, abscissa, limit);
}

std::size_t distinct_abscissas(std::span<const double> x, Abscissa abscissa, std::size_t limit) {
  return count_distinct(x, abscissa, limit);
}

}  // namespace stats
