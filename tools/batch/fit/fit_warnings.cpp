/*
 * Finds what a float-based fit of the points may have got wrong and puts it into warning texts.
 * The survey's constructor works out which power sums and distinct counts the models need, gather
 * fills one chunk at a time, and the first query that needs the chunks folds them together and
 * frees them. So each gather call has to come before that query. menu_fit_warnings then sets the
 * merged figures beside the fit's own results and, after a best fit, looks at the rival models
 * too.
 */
#include "tools/batch/fit/fit_warnings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/fit_models.h"
#include "numerics/menu_conditioning.h"
#include "numerics/parallel_pass.h"
#include "tools/batch/fit/fit_basics.h"

namespace batch {

namespace {

// Decimal digits a double carries, roughly; the logarithm of the condition number is measured
// against it.
constexpr double kDoubleDigits = 16.0;

std::size_t index_of(stats::Abscissa abscissa) { return static_cast<std::size_t>(abscissa); }

// The smallest and largest target: y, or ln y (0 where y <= 0), whose range
// follows from that of the positive y, ln being increasing.
std::pair<double, double> target_range(const MenuSurvey::Counts& counts, bool log_target) {
  if (!log_target) {
    return {counts.y_low, counts.y_high};
  }
  // An empty range, low above high, so that the first value merged in replaces both ends.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  // False only when no y above 0 was seen: the bounds are then still infinity and -infinity, and
  // the logarithm of the latter would be NaN.
  if (counts.positive_low <= counts.positive_high) {
    low = std::log(counts.positive_low);
    high = std::log(counts.positive_high);
  }
  // Points with y <= 0 are fitted with ln y taken as 0, so 0 belongs to the range: for y = -3 and
  // 20 the range is 0 to about 3.
  if (counts.nonpositive_y > 0) {
    low = std::min(low, 0.0);
    high = std::max(high, 0.0);
  }
  return {low, high};
}

// Each factor of 10 in the condition number costs about one digit. For 3e9 the logarithm is 9.48,
// and the text says 9 of 16 digits; from 1e16 on none may be left. A value that is not finite has
// no figure to print and gets a text of its own.
std::string condition_warning(double condition) {
  if (!std::isfinite(condition)) {
    return "the normal matrix is ill-conditioned (condition number above 1e+28): the "
           "coefficients may have no correct digit; --precise solves without it";
  }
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

// The models of a best fit other than the one chosen whose normal matrix
// (when it is not the chosen one's) is ill-conditioned.
void add_candidate_warnings(MenuSurvey& survey, int degree, const FitModelRow& chosen,
                            std::vector<std::string>& warnings) {
  // Terms beyond the number of points are cut off, as in the constructor, so that the sums
  // gathered there suffice.
  const auto terms_of = [&](const FitModelRow& row) {
    return std::min<int>(fit_model(row, static_cast<std::uint8_t>(degree)).term_count,
                         static_cast<int>(survey.points().x.size()));
  };
  for (const FitModelRow& row : fit_models()) {
    const int terms = terms_of(row);
    // A single term is not examined, and a model with the chosen one's abscissa and term count
    // shares its matrix, which menu_fit_warnings has already judged.
    if (terms < 2 || (abscissa_of(row) == abscissa_of(chosen) && terms == terms_of(chosen))) {
      continue;
    }
    const double condition = survey.condition(abscissa_of(row), terms);
    // NaN means too few distinct abscissas and is passed over; an infinite condition gets through
    // and is reported as above 1e28.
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

// The bounds of an empty Counts are infinities that lose every comparison, so merging one changes
// nothing.
void MenuSurvey::Counts::merge(const Counts& other) {
  overflow += other.overflow;
  underflow += other.underflow;
  nonpositive_x += other.nonpositive_x;
  nonpositive_y += other.nonpositive_y;
  y_low = std::min(y_low, other.y_low);
  y_high = std::max(y_high, other.y_high);
  positive_low = std::min(positive_low, other.positive_low);
  positive_high = std::max(positive_high, other.positive_high);
}

// Compares a value as read with the float that holds it: 1e39 becomes infinite and counts as
// overflow, 1e-50 becomes 0 and counts as underflow. An infinity or a 0 already in the input
// counts as neither.
void MenuSurvey::Counts::count_float(double read, float held) {
  if (std::isinf(held) && std::isfinite(read)) {
    ++overflow;
  } else if (held == 0.0F && read != 0.0) {
    ++underflow;
  }
}

// The chunk count is rounded up so that a partly filled last chunk has its slot; no points give no
// chunks. points_ copies only spans, so the arrays behind them must outlive the survey.
MenuSurvey::MenuSurvey(const MenuPoints& points, FitType kind, int degree)
    : points_(points), chunks_((points.x.size() + stats::kChunkPoints - 1) / stats::kChunkPoints) {
  // The normal matrices the warnings may look at: the final model's, and
  // after a best fit every model's. A value a float holds as infinite leaves
  // none to look at.
  const FitModelRow* chosen = fit_model_row(kind);
  const bool sums = points.beyond_floats == 0;
  for (const FitModelRow& row : fit_models()) {
    if (kind != FIT_BEST && &row != chosen) {
      continue;
    }
    const int terms = fit_model(row, static_cast<std::uint8_t>(degree)).term_count;
    const std::size_t a = index_of(abscissa_of(row));
    // The largest term count among the models that share an abscissa serves the smaller ones as
    // well.
    wants_.distinct[a] = std::max(wants_.distinct[a], static_cast<std::size_t>(terms));
    if (sums) {
      wants_.terms[a] =
          std::max(wants_.terms[a], std::min(terms, static_cast<int>(points.x.size())));
    }
  }
}

// Writes to its own chunk only, which is what lets different chunks run at the same time. It must
// not be called after merge, which empties chunks_.
void MenuSurvey::gather(std::size_t index, std::size_t begin, std::size_t end) {
  Chunk& chunk = chunks_[index];
  Counts& c = chunk.counts;
  const MenuPoints& points = points_;
  for (std::size_t p = begin; p < end; ++p) {
    // Without the values as read there is nothing to compare; such losses then come in through
    // beyond_floats and below_floats.
    if (p < points.x_read.size() && p < points.y_read.size()) {
      c.count_float(points.x_read[p], points.x[p]);
      c.count_float(points.y_read[p], points.y[p]);
    }
    const double x = points.x[p];
    const double y = points.y[p];
    // Tested as "not above 0", so a NaN is counted here as well.
    c.nonpositive_x += x > 0.0 ? 0 : 1;
    c.nonpositive_y += y > 0.0 ? 0 : 1;
    // The order of the arguments matters: std::min and std::max return the first when the second
    // is NaN, so a NaN never enters the range.
    c.y_low = std::min(c.y_low, y);
    c.y_high = std::max(c.y_high, y);
    // NaN stands in for a y that is not above 0, and the two lines below then skip it in the same
    // way.
    const double positive = y > 0.0 ? y : std::numeric_limits<double>::quiet_NaN();
    c.positive_low = std::min(c.positive_low, positive);
    c.positive_high = std::max(c.positive_high, positive);
  }
  stats::sum_abscissas(points.x.data(), wants_, begin, end, chunk.abscissas);
  chunk.gathered = true;
}

// Runs once. Chunks that no pass gathered are gathered first, then all are folded in index order,
// since sums in floating point depend on the order of the additions.
void MenuSurvey::merge() {
  if (merged_) {
    return;
  }
  merged_ = true;
  if (!std::all_of(chunks_.begin(), chunks_.end(), [](const Chunk& c) { return c.gathered; })) {
    stats::for_each_chunk(points_.x.size(),
                          [&](std::size_t index, std::size_t begin, std::size_t end) {
                            if (!chunks_[index].gathered) {
                              gather(index, begin, end);
                            }
                          });
  }
  for (const Chunk& chunk : chunks_) {
    counts_.merge(chunk.counts);
  }
  if (!chunks_.empty()) {
    abscissas_ = chunks_.front().abscissas;
    for (std::size_t k = 1; k < chunks_.size(); ++k) {
      abscissas_.merge(chunks_[k].abscissas);
    }
  }
  chunks_.clear();
  chunks_.shrink_to_fit();
}

const MenuSurvey::Counts& MenuSurvey::counts() {
  merge();
  return counts_;
}

// Answers from the gathered set while the constructor asked for at least this many, and otherwise
// counts afresh from the points. The set may hold more than `terms` values, hence the cap: 6 held
// and 3 asked for give 3.
std::size_t MenuSurvey::distinct(stats::Abscissa abscissa, int terms) {
  const auto limit = static_cast<std::size_t>(std::max(terms, 0));
  if (limit > wants_.distinct[index_of(abscissa)]) {
    return stats::distinct_abscissas(points_.x, abscissa, limit);
  }
  merge();
  return std::min(abscissas_.distinct[index_of(abscissa)].values.size(), limit);
}

// Each result, NaN included, is kept by abscissa and term count, so that asking again costs no new
// estimate.
double MenuSurvey::condition(stats::Abscissa abscissa, int terms) {
  for (const Condition& known : conditions_) {
    if (known.abscissa == abscissa && known.terms == terms) {
      return known.value;
    }
  }
  double value = std::numeric_limits<double>::quiet_NaN();
  // This call also does the merging that the gathered sums below rely on: a term count within
  // wants_.terms is within wants_.distinct too, and distinct then merges before it answers.
  if (distinct(abscissa, terms) >= static_cast<std::size_t>(terms)) {
    value = terms > wants_.terms[index_of(abscissa)]
                ? stats::normal_matrix_condition(points_.x, abscissa, terms)
                : stats::normal_matrix_condition(abscissas_.powers[index_of(abscissa)], terms);
  }
  conditions_.push_back({abscissa, terms, value});
  return value;
}

std::vector<std::string> menu_fit_warnings(MenuSurvey& survey, const FitFigures& fit, int degree,
                                           bool best_fit) {
  const MenuPoints& points = survey.points();
  std::vector<std::string> warnings;
  const FitModelRow* row = fit_model_row(fit.fit_state);
  // A copy, so that adding the losses counted at reading leaves the survey's own counts as they
  // are.
  MenuSurvey::Counts counts = survey.counts();
  counts.overflow += points.beyond_floats;
  counts.underflow += points.below_floats;
  const auto [target_low, target_high] =
      target_range(counts, row != nullptr && row->target == FitTarget::kLogY);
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
  // Everything further down needs a model and points. Without a model the target is y itself, so
  // equal ends mean that y does not vary.
  if (row == nullptr || points.x.empty()) {
    if (best_fit && !points.x.empty()) {
      warnings.push_back(target_low == target_high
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
  const auto terms = static_cast<int>(fit.coefficients.size());
  bool determined = true;
  if (terms >= 2) {
    const std::size_t distinct = survey.distinct(abscissa, terms);
    determined = distinct >= static_cast<std::size_t>(terms);
    if (!determined) {
      warnings.push_back(too_few_distinct(terms - 1, terms, *row, distinct));
    }
  }
  const int fitted =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(terms), points.x.size()));
  // Fewer distinct abscissas than terms make N singular, and a value that a
  // float holds as infinite makes its sums so: no estimate needed then.
  if (fitted >= 2 && determined && counts.overflow == 0) {
    const double condition = survey.condition(abscissa, fitted);
    // Negated rather than written with >, so that a NaN condition also leads to the warning.
    if (!(condition <= kIllConditioned)) {
      warnings.push_back(condition_warning(condition));
    }
  }
  // Checked before the range of R², because comparisons with NaN are false and would let it pass
  // unnoticed.
  const bool finite = std::isfinite(fit.r_squared) &&
                      std::all_of(fit.coefficients.begin(), fit.coefficients.end(),
                                  [](double value) { return std::isfinite(value); });
  // Judged on the target as fitted: y = -2 and 1 differ, but both have ln y taken as 0, so the
  // target is constant.
  const bool constant = target_low == target_high;
  const char* target = row->target == FitTarget::kLogY ? "ln y" : "y";
  if (!finite) {
    warnings.push_back("the result is not finite; --precise holds the points as doubles");
  } else if (constant) {
    warnings.push_back(
        format("%s does not vary: R² is undefined (shown as %g)", target, fit.r_squared));
  } else if (fit.r_squared < 0.0 || fit.r_squared > 1.0) {
    warnings.push_back(
        format("R² = %g is outside 0 to 1, from rounding in the menu's sums; "
               "--precise computes it without",
               fit.r_squared));
  }
  if (best_fit && counts.overflow == 0) {
    add_candidate_warnings(survey, degree, *row, warnings);
  }
  return warnings;
}

}  // namespace batch
