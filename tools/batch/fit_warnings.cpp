/*
 * Turns the points of a menu fit and its report into a list of warning sentences, which is empty
 * when nothing is noteworthy. One pass over the points, split into chunks that are merged, gathers
 * the counts and the range of the target. The checks then read those counts, the model's row and
 * the report, and append in a fixed order: lost float values, logarithms taken as 0, too few
 * distinct abscissas, conditioning, and the result itself. After a best fit the other models are
 * examined too, with the matrix estimates already made for the chosen one shared through one
 * cache.
 */
#include "tools/batch/fit_warnings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/fit_models.h"
#include "tools/stats/menu_conditioning.h"
#include "tools/stats/parallel_chunks.h"

namespace batch {

namespace {

// Beyond this condition number of the normal matrix the rounding of the
// solve may reach the sixth digit that the menu shows.
constexpr double kIllConditioned = 1e10;
// Compared with log10 of the condition number, so from 1e16 on no digit is promised. The message
// in condition_warning spells out 16 by itself; change both together.
constexpr double kDoubleDigits = 16.0;

// The text must stay under 200 bytes: snprintf returns the length of the whole text, and that
// length is what is copied from the buffer. A negative return, an encoding error, gives an empty
// string. Arguments pass through C varargs, so a std::string has to be given as c_str().
template <typename... Values>
std::string format(const char* pattern, Values... values) {
  std::array<char, 200> buffer{};
  const int length = std::snprintf(buffer.data(), buffer.size(), pattern, values...);
  return std::string(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
}

std::string points_with(std::size_t count, const char* what) {
  return format("%zu point%s with %s", count, count == 1 ? "" : "s", what);
}

// One chunk's tally. The range starts inverted (+infinity, -infinity), so a chunk without points
// changes nothing when merged, and a target with no points at all does not pass for a constant
// one, since the two ends differ.
struct Counts {
  std::size_t overflow = 0;   // finite values that a float holds as infinite
  std::size_t underflow = 0;  // values that a float holds as 0
  std::size_t nonpositive_x = 0;
  std::size_t nonpositive_y = 0;
  double target_low = std::numeric_limits<double>::infinity();
  double target_high = -std::numeric_limits<double>::infinity();

  void merge(const Counts& other) {
    overflow += other.overflow;
    underflow += other.underflow;
    nonpositive_x += other.nonpositive_x;
    nonpositive_y += other.nonpositive_y;
    target_low = std::min(target_low, other.target_low);
    target_high = std::max(target_high, other.target_high);
  }

  // Compares a value as read with its float: 1e39 is held as infinite and counts as overflow,
  // 1e-50 is held as 0 and counts as underflow. An infinity or a zero that was already in the
  // input counts as neither.
  void count_float(double read, float held) {
    if (std::isinf(held) && std::isfinite(read)) {
      ++overflow;
    } else if (held == 0.0F && read != 0.0) {
      ++underflow;
    }
  }
};

// A null `row` (no model kept) leaves the target as plain y, which the message for a best fit
// without a model relies on.
Counts count(const MenuPoints& points, const FitModelRow* row) {
  const bool log_target = row != nullptr && row->target == FitTarget::kLogY;
  return stats::sum_chunks<Counts>(
      points.x.size(), [&](Counts& c, std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
          // The spans as read may be empty; the losses then come from beyond_floats and
          // below_floats, which the caller adds.
          if (p < points.x_read.size() && p < points.y_read.size()) {
            c.count_float(points.x_read[p], points.x[p]);
            c.count_float(points.y_read[p], points.y[p]);
          }
          const double x = points.x[p];
          const double y = points.y[p];
          // Tested as "not above 0", so a NaN is counted here along with zero and the negatives.
          c.nonpositive_x += x > 0.0 ? 0 : 1;
          c.nonpositive_y += y > 0.0 ? 0 : 1;
          // A nonpositive y enters the range as 0, matching the fit's ln y taken as 0. So y = 1,
          // 0, -5 gives 0 three times and the target counts as not varying.
          const double t = log_target ? (y > 0.0 ? std::log(y) : 0.0) : y;
          // The running value comes first in min and max: a NaN target then compares false and
          // leaves the range as it was.
          c.target_low = std::min(c.target_low, t);
          c.target_high = std::max(c.target_high, t);
        }
      });
}

std::string condition_warning(double condition) {
  if (!std::isfinite(condition)) {
    return "the normal matrix is ill-conditioned (condition number above 1e+28): the "
           "coefficients may have no correct digit; --precise solves without it";
  }
  // Each power of ten in the condition number costs about one digit: 3.2e12 has log10 12.5, so 12
  // of the 16 digits are reported lost.
  const double lost = std::log10(condition);
  if (lost >= kDoubleDigits) {
    return format(
        "the normal matrix is ill-conditioned (condition number about %.2g): the "
        "coefficients may have no correct digit; --precise solves without it",
        condition);
  }
  return format(
      "the normal matrix is ill-conditioned (condition number about %.2g): the "
      "coefficients may have lost %.0f of their 16 digits; --precise solves without it",
      condition, std::floor(lost));
}

// The normal matrices of a fit's models, each examined once: models of one
// abscissa and number of terms share theirs.
class NormalMatrices {
 public:
  explicit NormalMatrices(std::span<const float> x) : x_(x) {}

  // The distinct abscissas, counted up to `terms`.
  std::size_t distinct(stats::Abscissa abscissa, int terms) {
    return find(abscissa, terms).distinct;
  }
  // Its condition number, or NaN when there are fewer distinct abscissas
  // than terms (then it is singular).
  double condition(stats::Abscissa abscissa, int terms) {
    Matrix& matrix = find(abscissa, terms);
    // A separate flag marks the estimate as made, because NaN and infinity are both valid answers
    // to keep.
    if (!matrix.condition_known) {
      matrix.condition_known = true;
      matrix.condition = matrix.distinct < static_cast<std::size_t>(terms)
                             ? std::numeric_limits<double>::quiet_NaN()
                             : stats::normal_matrix_condition(x_, abscissa, terms);
    }
    return matrix.condition;
  }

 private:
  struct Matrix {
    stats::Abscissa abscissa;
    int terms;
    std::size_t distinct;
    bool condition_known = false;
    double condition = 0.0;
  };

  // The reference points into a vector that a later call may reallocate, so use it before calling
  // find again. Counting of distinct abscissas happens here, on first sight; the costlier
  // condition waits until it is asked for.
  Matrix& find(stats::Abscissa abscissa, int terms) {
    for (Matrix& matrix : matrices_) {
      if (matrix.abscissa == abscissa && matrix.terms == terms) {
        return matrix;
      }
    }
    matrices_.push_back(Matrix{
        abscissa, terms, stats::distinct_abscissas(x_, abscissa, static_cast<std::size_t>(terms))});
    return matrices_.back();
  }

  // Not owned: the points must outlive this object.
  std::span<const float> x_;
  std::vector<Matrix> matrices_;
};

stats::Abscissa abscissa_of(const FitModelRow& row) {
  return row.abscissa == FitAbscissa::kX ? stats::Abscissa::kX : stats::Abscissa::kLogX;
}

// The models of a best fit other than the one chosen whose normal matrix
// (when it is not the chosen one's) is ill-conditioned.
void add_candidate_warnings(const MenuPoints& points, const FitReport& report,
                            const FitModelRow& chosen, NormalMatrices& matrices,
                            std::vector<std::string>& warnings) {
  // The number of terms is capped at the number of points, as for the chosen model: 6 terms over 4
  // points are examined as 4.
  const auto terms_of = [&](const FitModelRow& row) {
    return std::min<int>(fit_model(row, static_cast<std::uint8_t>(report.degree)).term_count,
                         static_cast<int>(points.x.size()));
  };
  for (const FitModelRow& row : fit_models()) {
    const int terms = terms_of(row);
    // A matrix equal to the chosen model's was already judged by the caller, so it is not reported
    // twice.
    if (terms < 2 || (abscissa_of(row) == abscissa_of(chosen) && terms == terms_of(chosen))) {
      continue;
    }
    const double condition = matrices.condition(abscissa_of(row), terms);
    // NaN means fewer distinct abscissas than terms, where there is no estimate to quote. Infinity
    // passes this test and is worded as "above 1e+28".
    if (std::isnan(condition) || condition <= kIllConditioned) {
      continue;
    }
    warnings.push_back(
        format("best fit: the %s model's normal matrix is ill-conditioned (condition number %s "
               "%.2g): its R² may be wrong, and so the choice; --precise solves without it",
               std::string(row.name).c_str(), std::isfinite(condition) ? "about" : "above",
               std::isfinite(condition) ? condition : 1e28));
  }
}

}  // namespace

std::vector<std::string> menu_fit_warnings(const MenuPoints& points, const FitReport& report,
                                           bool best_fit) {
  std::vector<std::string> warnings;
  const FitModelRow* row = fit_model_row(report.fit_state);
  Counts counts = count(points, row);
  counts.overflow += points.beyond_floats;
  counts.underflow += points.below_floats;
  if (counts.overflow > 0) {
    warnings.push_back(format(
        "%zu value%s beyond the range of 32-bit floats %s infinite in the "
        "menu's fit",
        counts.overflow, counts.overflow == 1 ? "" : "s", counts.overflow == 1 ? "is" : "are"));
  }
  if (counts.underflow > 0) {
    warnings.push_back(format("%zu value%s too small for 32-bit floats %s 0 in the menu's fit",
                              counts.underflow, counts.underflow == 1 ? "" : "s",
                              counts.underflow == 1 ? "is" : "are"));
  }
  // The checks below need a model and at least one point. Without them only a best fit over some
  // points has anything to add: why no model was kept.
  if (row == nullptr || points.x.empty()) {
    if (best_fit && !points.x.empty()) {
      warnings.push_back(counts.target_low == counts.target_high
                             ? "best fit: no model has an R² above 0 (y does not vary), so none "
                               "is kept"
                             : "best fit: no model has an R² above 0, so none is kept");
    }
    return warnings;
  }
  if (row->target == FitTarget::kLogY && counts.nonpositive_y > 0) {
    warnings.push_back(points_with(counts.nonpositive_y, "y <= 0") +
                       " fitted with ln y taken as 0");
  }
  if (row->abscissa == FitAbscissa::kLogX && counts.nonpositive_x > 0) {
    warnings.push_back(points_with(counts.nonpositive_x, "x <= 0") +
                       " fitted with ln x taken as 0");
  }
  const stats::Abscissa abscissa = abscissa_of(*row);
  const auto terms = static_cast<int>(report.coefficients.size());
  NormalMatrices matrices(points.x);
  bool determined = true;
  if (terms >= 2) {
    // The count stops at `terms`, so it shows a shortage exactly but not a surplus. For degree 2
    // on x = 1, 1, 2 there are 3 terms and 2 distinct x, hence the warning.
    const std::size_t distinct = matrices.distinct(abscissa, terms);
    determined = distinct >= static_cast<std::size_t>(terms);
    if (!determined) {
      warnings.push_back(format("degree %d needs at least %d distinct %s; there %s %zu", terms - 1,
                                terms, row->abscissa == FitAbscissa::kX ? "x" : "ln x",
                                distinct == 1 ? "is" : "are", distinct));
    }
  }
  const int fitted =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(terms), points.x.size()));
  // Fewer distinct abscissas than terms make N singular, and a value that a
  // float holds as infinite makes its sums so: no estimate needed then.
  if (fitted >= 2 && determined && counts.overflow == 0) {
    // With enough distinct abscissas `fitted` equals `terms`, so this finds the cache entry made
    // above.
    const double condition = matrices.condition(abscissa, fitted);
    // Negated so that a NaN estimate warns too; condition_warning words it like an infinite one.
    if (!(condition <= kIllConditioned)) {
      warnings.push_back(condition_warning(condition));
    }
  }
  const bool finite = std::isfinite(report.r_squared) &&
                      std::all_of(report.coefficients.begin(), report.coefficients.end(),
                                  [](double value) { return std::isfinite(value); });
  const bool constant = counts.target_low == counts.target_high;
  const char* target = row->target == FitTarget::kLogY ? "ln y" : "y";
  // At most one of these three is given, and their order matters: a NaN R² would slip through the
  // range test, and a constant target makes R² undefined whatever value is shown.
  if (!finite) {
    warnings.push_back("the result is not finite; --precise holds the points as doubles");
  } else if (constant) {
    warnings.push_back(
        format("%s does not vary: R² is undefined (shown as %g)", target, report.r_squared));
  } else if (report.r_squared < 0.0 || report.r_squared > 1.0) {
    warnings.push_back(
        format("R² = %g is outside 0 to 1, from rounding in the menu's sums; "
               "--precise computes it without",
               report.r_squared));
  }
  // Runs last, since it passes over models that share the chosen one's matrix, judged above.
  // Values held as infinite rule out an estimate here as well.
  if (best_fit && counts.overflow == 0) {
    add_candidate_warnings(points, report, *row, matrices, warnings);
  }
  return warnings;
}

}  // namespace batch
