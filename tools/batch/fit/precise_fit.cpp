// Each model of the table is a linear fit of its target t (y or ln y) in
// powers of its abscissa u (x or ln x), which numerics/ solves; a best fit
// hands every model over at once, so that the models of one abscissa
// share their passes over the points. A fit in y starts from the fit of
// ln y. The stored coefficients are the table's: B = e^c0 for a fit of ln y,
// with its standard error B SE(c0) and its interval the exponential of that
// of c0.
#include "tools/batch/fit/precise_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

#include "core/fit_models.h"
#include "numerics/double_double.h"
#include "numerics/menu_conditioning.h"
#include "numerics/parallel_pass.h"
#include "numerics/summary.h"
#include "tools/batch/fit/fit_basics.h"

namespace batch {

namespace {

// As a score, NaN fails every comparison with >, so an undefined model can never win a ranking; in
// arithmetic it carries on into the errors and bounds derived from it.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

bool log_target(const FitModelRow& row) { return row.target == FitTarget::kLogY; }

// The models that a fit in y takes: B∙e^(A∙u) of two terms, fitted in ln y
// otherwise (exponential and power).
bool fits_in_y(const FitModelRow& row) { return log_target(row) && row.fixed_terms == 2; }

// The models whose constant term stands alone in y: linear and polynomial.
bool may_drop_constant(const FitModelRow& row) {
  return row.abscissa == FitAbscissa::kX && row.target == FitTarget::kY;
}

// The cast to std::uint8_t needs a degree of 0 or more, which precise_fit ensures by clamping
// before any call.
int terms_of(const FitModelRow& row, int degree) {
  return fit_model(row, static_cast<std::uint8_t>(degree)).term_count;
}

// One candidate model with its fits.
struct Candidate {
  // Borrowed from the model table, not owned.
  const FitModelRow* row = nullptr;
  int terms = 0;  // of the model, fitted or not
  bool intercept = true;
  stats::LinearFit linear;
  // Selects which of the two fits is filled: refined when true, linear when false. The other keeps
  // its default values, so the methods below test this flag before reading either.
  bool in_y = false;
  stats::RefinedFit refined;

  [[nodiscard]] bool ok() const {
    return in_y ? refined.ok : linear.outcome == stats::LinearOutcome::kOk;
  }
  // May be smaller than terms: a constant left out is not fitted, and terms beyond the number of
  // points are not estimated. The ranking penalties count these, not the model's own terms.
  [[nodiscard]] int fitted_terms() const { return in_y ? 2 : linear.terms; }
  // R² in the model's own space (y with a fit in y, else its target's).
  [[nodiscard]] double own_r_squared() const {
    if (in_y) {
      return refined.sst > 0.0 ? 1.0 - refined.sse / refined.sst : kUndefined;
    }
    return linear.r_squared;
  }
  // The fitted y at x; NaN where undefined.
  [[nodiscard]] double y_at(double x) const {
    if (in_y) {
      return stats::refined_value(refined, x);
    }
    // A u of 0 for x <= 0 follows the fit, which takes ln x as 0 there. The ranking does not reach
    // that case, because residuals_in_y skips such points as soon as one candidate takes ln x.
    const double u = row->abscissa == FitAbscissa::kX ? x : (x > 0.0 ? std::log(x) : 0.0);
    const double t = stats::fitted_value(linear, u);
    return log_target(*row) ? std::exp(t) : t;
  }
};

std::vector<Candidate> candidates_of(const PreciseOptions& options) {
  std::vector<Candidate> candidates;
  for (const FitModelRow& row : fit_models()) {
    // A best fit takes every row of the table, a named kind only its own. The order of the table
    // is kept, and it settles ties, since choose replaces its best only for a strictly higher
    // score.
    if (options.kind != FIT_BEST && row.fit_state != options.kind) {
      continue;
    }
    Candidate c;
    c.row = &row;
    c.terms = terms_of(row, options.degree);
    // Asking for no constant affects only the models that may drop it; the others keep theirs, and
    // add_warnings says so when such a model was asked for by name.
    c.intercept = options.intercept || !may_drop_constant(row);
    c.in_y = options.refine && fits_in_y(row);
    candidates.push_back(c);
  }
  return candidates;
}

// Fits in y are solved one by one on the spot, while the linear ones are collected and solved in a
// single call. Models and pointers are pushed in step, so fits[i] belongs to linear[i]. The
// pointers lead into candidates, which must not grow or be reordered before the results are moved
// in.
void fit_candidates(const stats::Points& points, std::vector<Candidate>& candidates) {
  std::vector<stats::LinearModel> models;
  std::vector<Candidate*> linear;
  for (Candidate& c : candidates) {
    if (c.in_y) {
      c.refined = stats::refine_in_y(points, abscissa_of(*c.row));
      continue;
    }
    const int degree = c.terms - 1;  // the highest power, with or without the constant
    models.push_back(stats::LinearModel{
        abscissa_of(*c.row), log_target(*c.row) ? stats::Target::kLogY : stats::Target::kY, degree,
        c.intercept});
    linear.push_back(&c);
  }
  std::vector<stats::LinearFit> fits = stats::fit_linear_models(points, models);
  for (std::size_t i = 0; i < linear.size(); ++i) {
    linear[i]->linear = std::move(fits[i]);
  }
}

// The residuals in y of every candidate over the same points: those where
// every candidate's curve is defined (x > 0 when one takes ln x).
struct ResidualsInY {
  std::vector<stats::DoubleDouble> sse;  // of each candidate
  stats::DoubleDouble weight;
  stats::DoubleDouble weighted_y;
  stats::DoubleDouble weighted_yy;
  std::size_t points = 0;
  std::size_t left_out = 0;

  // Either side may be a fresh sum whose sse is still empty, so this one is widened before adding.
  // Entries are matched by candidate index.
  void merge(const ResidualsInY& other) {
    sse.resize(std::max(sse.size(), other.sse.size()));
    for (std::size_t i = 0; i < other.sse.size(); ++i) {
      sse[i] += other.sse[i];
    }
    weight += other.weight;
    weighted_y += other.weighted_y;
    weighted_yy += other.weighted_yy;
    points += other.points;
    left_out += other.left_out;
  }
};

ResidualsInY residuals_in_y(const stats::Points& points, const std::vector<Candidate>& candidates) {
  // A candidate whose fit failed counts here too, so the set of points depends on the models tried
  // and not on how their fits went.
  const bool need_positive_x =
      std::any_of(candidates.begin(), candidates.end(),
                  [](const Candidate& c) { return c.row->abscissa == FitAbscissa::kLogX; });
  return stats::sum_chunks<ResidualsInY>(
      points.x.size(), [&](ResidualsInY& sums, std::size_t begin, std::size_t end) {
        // Sized here because a sum starts empty; on a sum that already holds figures, resizing to
        // the same length changes nothing.
        sums.sse.resize(candidates.size());
        for (std::size_t p = begin; p < end; ++p) {
          const double x = points.x[p];
          const double y = points.y[p];
          if (need_positive_x && !(x > 0.0)) {
            ++sums.left_out;
            continue;
          }
          double w = 1.0;
          if (!points.sigma.empty()) {
            // The weight is 1/σ²: a σ of 0.5 gives a root of 2 and a weight of 4.
            const double root = 1.0 / points.sigma[p];
            w = root * root;
          }
          ++sums.points;
          sums.weight += w;
          // two_prod keeps the rounding error of the product. The total sum of squares is later a
          // difference of two sums that can be large and nearly equal, where plain products would
          // lose the digits that matter.
          sums.weighted_y += stats::two_prod(w, y);
          sums.weighted_yy += stats::two_prod(w, y) * y;
          for (std::size_t i = 0; i < candidates.size(); ++i) {
            // The sum of a failed candidate stays 0. It must not be read as a perfect fit, so
            // choose skips the same candidates by the same test.
            if (!candidates[i].ok()) {
              continue;
            }
            const double r = y - candidates[i].y_at(x);
            sums.sse[i] += stats::two_prod(w * r, r);
          }
        }
      });
}

// The index of the chosen candidate, or none.
std::optional<std::size_t> choose(const stats::Points& points,
                                  const std::vector<Candidate>& candidates,
                                  const PreciseOptions& options,
                                  std::vector<std::string>& warnings) {
  // Here each R² is already known from its own fit, and no further pass over the points is needed.
  // Without the constant, some R² would be uncentred and others centred, which cannot be compared,
  // so that case goes on to the residuals in y.
  if (options.rank == Rank::kRSquared && options.intercept) {
    std::optional<std::size_t> chosen;
    // Starting at 0 shuts out an R² of 0 or below, and a NaN score too; if nothing passes, no
    // candidate is chosen.
    double best = 0.0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const double score = candidates[i].ok() ? candidates[i].own_r_squared() : kUndefined;
      if (score > best) {
        best = score;
        chosen = i;
      }
    }
    return chosen;
  }
  const ResidualsInY sums = residuals_in_y(points, candidates);
  if (sums.left_out > 0) {
    warnings.push_back(points_with(sums.left_out, "x <= 0") +
                       " left out of the ranking, where ln x is undefined");
  }
  const auto n = static_cast<double>(sums.points);
  // The weighted squares of y about their weighted mean, Σwy² - (Σwy)²/Σw. With unit weights and y
  // = 1, 2, 3 this is 14 - 36/3 = 2. The subtraction is done in double-double and only its result
  // is rounded.
  const double sst =
      stats::to_double(sums.weighted_yy - sums.weighted_y * sums.weighted_y / sums.weight);
  std::optional<std::size_t> chosen;
  // The scores below are often negative, so the search has to start from minus infinity and not
  // from 0 as above.
  double best = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!candidates[i].ok()) {
      continue;
    }
    const double sse = stats::to_double(sums.sse[i]);
    const auto m = static_cast<double>(candidates[i].fitted_terms());
    double score = kUndefined;
    if (options.rank == Rank::kRSquared) {
      score = -sse;  // without the constant term: the smallest residuals
    } else if (options.rank == Rank::kAdjusted) {
      // Needs more points than coefficients and a y that varies. With n = 10, m = 2, sse = 2 and
      // sst = 10 the score is 1 - (2/8)/(10/9) = 0.775.
      score = n > m && sst > 0.0 ? 1.0 - (sse / (n - m)) / (sst / (n - 1.0)) : kUndefined;
    } else {
      // The AICc is negated so that the higher score wins, as with the other ranks. For n = 10 and
      // m = 2, k is 3 and the penalty is 6 + 24/6 = 10. The small-sample term needs n > k + 1,
      // that is, at least 3 more points than coefficients.
      const double k = m + 1.0;  // the coefficients and the variance
      // A model that leaves no residual at all is the best (its AICc -inf).
      score = n - k - 1.0 > 0.0
                  ? -(n * std::log(sse / n) + 2.0 * k + 2.0 * k * (k + 1.0) / (n - k - 1.0))
                  : kUndefined;
    }
    if (score > best) {
      best = score;
      chosen = i;
    }
  }
  return chosen;
}

// The result for a model that could not be fitted: zeros for coefficients, NaN for their errors.
// The model may be null, when a best fit ran out of memory before one was chosen; the caller then
// passes 0 terms.
PreciseFit failed_fit(const FitModelRow* model, std::int16_t code, int terms) {
  PreciseFit result;
  result.fit_state = model != nullptr ? model->fit_state : FIT_NONE;
  result.code = code;
  result.adjusted_r_squared = kUndefined;
  result.residual_sd = kUndefined;
  result.condition = kUndefined;
  result.coefficients.assign(static_cast<std::size_t>(terms), 0.0);
  result.standard_errors.assign(static_cast<std::size_t>(terms), kUndefined);
  // As in the menu's fit, the back-transform applies to the zeros of a
  // failed fit too (B = e^0 = 1).
  if (model != nullptr && model->back_transform != nullptr && terms > 0) {
    model->back_transform(result.coefficients.data());
  }
  return result;
}

// The stored coefficients and their statistics from a linear fit.
void store_linear(const Candidate& c, const PreciseOptions& options, PreciseFit& result) {
  const stats::LinearFit& fit = c.linear;
  // Takes the number of terms really fitted, so the degrees of freedom are not charged for terms
  // that were never estimated.
  const stats::Summary summary =
      stats::summarize(stats::SummaryInput{fit.sse, fit.sst, fit.r_squared, fit.points, fit.terms,
                                           c.intercept, options.absolute_sigma, fit.covariance});
  result.points = fit.points;
  result.r_squared = summary.r_squared;
  result.adjusted_r_squared = summary.adjusted_r_squared;
  result.residual_sd = summary.residual_sd;
  result.sse = fit.sse;
  result.centred = c.intercept;
  result.r_squared_space = log_target(*c.row) ? "ln y" : "y";
  result.condition = fit.condition;
  const auto terms = static_cast<std::size_t>(c.terms);
  const auto fitted = static_cast<std::size_t>(fit.terms);
  // A quadratic without its constant stores 3 terms but fits 2, so fitted terms 0 and 1 go to
  // stored places 1 and 2.
  const std::size_t first = c.intercept ? 0 : 1;  // the stored index of fitted term 0
  // Terms beyond the points are 0 and not estimated (undefined errors); a
  // constant left out is 0 exactly (no error).
  result.coefficients.assign(terms, 0.0);
  result.standard_errors.assign(terms, kUndefined);
  result.covariance.assign(terms * terms, kUndefined);
  if (!c.intercept && terms > 0) {
    result.standard_errors[0] = 0.0;
    // The matrix is stored row by row: the first index walks row 0, the second column 0. A
    // constant fixed at 0 varies with nothing.
    for (std::size_t k = 0; k < terms; ++k) {
      result.covariance[k] = 0.0;
      result.covariance[k * terms] = 0.0;
    }
  }
  for (std::size_t j = 0; j < fitted && first + j < terms; ++j) {
    result.coefficients[first + j] = fit.coefficients[j];
    result.standard_errors[first + j] = summary.standard_errors[j];
    for (std::size_t k = 0; k < fitted && first + k < terms; ++k) {
      // The two matrices differ in width. For that quadratic, j = 1 and k = 0 copy from 1·2 + 0 =
      // 2 to 2·3 + 1 = 7.
      result.covariance[(first + j) * terms + first + k] = summary.covariance[j * fitted + k];
    }
  }
  const double factor =
      options.interval_level > 0.0
          ? stats::interval_factor(options.interval_level, summary.freedom, options.absolute_sigma)
          : kUndefined;
  // The bounds must be taken before the constant is transformed below, while c0 and its error are
  // still in ln y. A term with an undefined error gets undefined bounds; a constant left out gets
  // 0 for both.
  if (options.interval_level > 0.0) {
    result.lower.resize(terms);
    result.upper.resize(terms);
    for (std::size_t j = 0; j < terms; ++j) {
      const double half = factor * result.standard_errors[j];
      result.lower[j] = result.coefficients[j] - half;
      result.upper[j] = result.coefficients[j] + half;
    }
  }
  if (log_target(*c.row) && terms > 0) {
    // B = e^c0: its standard error B SE(c0), its interval e^(c0 ± half), its
    // covariance through dB/dc0 = B.
    const double b = std::exp(result.coefficients[0]);
    result.coefficients[0] = b;
    result.standard_errors[0] *= b;
    // The first entry lies in both row 0 and column 0, so k = 0 multiplies it twice, as it should:
    // Var(B) = B² Var(c0). The other entries of that row and column take one factor B.
    for (std::size_t k = 0; k < terms; ++k) {
      result.covariance[k] *= b;
      result.covariance[k * terms] *= b;
    }
    if (!result.lower.empty()) {
      // The exponential is increasing, so the lower bound stays the lower one, but the interval is
      // no longer symmetric: c0 = 0 with a half-width of 0.2 gives about 0.82 to 1.22 around B =
      // 1.
      result.lower[0] = std::exp(result.lower[0]);
      result.upper[0] = std::exp(result.upper[0]);
    }
  }
  result.band_factor = factor;
  // With a known σ the weights already carry the scale of the errors, so the variance of unit
  // weight is 1.
  result.variance = options.absolute_sigma ? 1.0 : summary.residual_sd * summary.residual_sd;
}

// The fit in y estimates B and A themselves, so nothing is transformed back and the intervals are
// symmetric about both. B is stored first, the same order as c0 and c1 of a linear fit, and the
// report relies on it.
void store_in_y(const Candidate& c, const PreciseOptions& options, PreciseFit& result) {
  const stats::RefinedFit& fit = c.refined;
  const double r_squared = fit.sst > 0.0 ? 1.0 - fit.sse / fit.sst : kUndefined;
  const stats::Summary summary = stats::summarize(stats::SummaryInput{
      fit.sse, fit.sst, r_squared, fit.points, 2, true, options.absolute_sigma, fit.covariance});
  result.points = fit.points;
  result.in_y = true;
  result.sse_y = fit.sse;
  result.converged = fit.converged;
  result.iterations = fit.iterations;
  result.r_squared = summary.r_squared;
  result.adjusted_r_squared = summary.adjusted_r_squared;
  result.residual_sd = summary.residual_sd;
  result.sse = fit.sse;
  result.r_squared_space = "y";
  result.condition = kUndefined;
  result.coefficients = {fit.b, fit.a};
  result.standard_errors = summary.standard_errors;
  result.covariance = summary.covariance;
  const double factor =
      options.interval_level > 0.0
          ? stats::interval_factor(options.interval_level, summary.freedom, options.absolute_sigma)
          : kUndefined;
  if (options.interval_level > 0.0) {
    for (std::size_t j = 0; j < 2; ++j) {
      result.lower.push_back(result.coefficients[j] - factor * result.standard_errors[j]);
      result.upper.push_back(result.coefficients[j] + factor * result.standard_errors[j]);
    }
  }
  result.band_factor = factor;
  result.variance = options.absolute_sigma ? 1.0 : summary.residual_sd * summary.residual_sd;
}

// Reads the code, R², condition and coefficients of the result, so it has to run after these are
// stored. It also runs for a failed fit, whose NaN condition number raises no warning.
void add_warnings(const stats::Points& points, const Candidate& c, const PreciseOptions& options,
                  PreciseFit& result) {
  std::vector<std::string>& warnings = result.warnings;
  const FitModelRow& row = *c.row;
  // A best fit says nothing about options that some models ignore; only a model asked for by name
  // gets this warning and the next.
  if (!options.intercept && c.intercept && options.kind != FIT_BEST) {
    warnings.push_back(std::string("the ") + std::string(row.name) +
                       " model keeps its constant: --no-intercept is for the linear and "
                       "polynomial models");
  }
  if (options.refine && log_target(row) && !c.in_y && options.kind != FIT_BEST) {
    warnings.push_back(std::string("the ") + std::string(row.name) +
                       " model is fitted in ln y: --refine fits the models B∙e^(A∙u) of two "
                       "terms in y");
  }
  const bool weighted = !points.sigma.empty();
  if (c.in_y) {
    if (c.refined.left_out > 0) {
      warnings.push_back(points_with(c.refined.left_out, "x <= 0") +
                         " left out of the fit in y, where x^A is undefined");
    }
    if (!c.refined.converged) {
      warnings.push_back(
          format("the fit in y did not converge in %d iterations", c.refined.iterations));
    }
  } else {
    if (c.linear.nonpositive_y > 0) {
      warnings.push_back(
          points_with(c.linear.nonpositive_y, "y <= 0") +
          (weighted ? " left out (no weight in ln y)" : " fitted with ln y taken as 0"));
    }
    if (c.linear.nonpositive_x > 0) {
      warnings.push_back(points_with(c.linear.nonpositive_x, "x <= 0") +
                         " fitted with ln x taken as 0");
    }
    if (result.condition > kIllConditioned) {
      warnings.push_back(
          format("the design is ill-conditioned (condition number about %.2g): "
                 "the coefficients depend on the last digits of the data",
                 result.condition));
    }
  }
  const int degree = c.terms - 1;
  const int parameters = c.intercept ? c.terms : c.terms - 1;
  if (degree >= 1) {
    // A fit needs as many different abscissas as parameters: a quadratic needs 3, or 2 without its
    // constant. Repeated x add points but no information on the shape.
    const std::size_t distinct =
        stats::distinct_abscissas(points.x, abscissa_of(row), static_cast<std::size_t>(parameters));
    if (distinct < static_cast<std::size_t>(parameters)) {
      warnings.push_back(too_few_distinct(degree, parameters, row, distinct));
    }
  }
  if (result.code == FIT_OK && std::isnan(result.r_squared)) {
    warnings.push_back(
        std::string(log_target(row) && !c.in_y ? "ln y" : "y") +
        (c.intercept ? " does not vary: R² is undefined" : " is 0 everywhere: R² is undefined"));
  }
  // Checked on the stored values, after the exponential, so that an overflow is caught too: a
  // finite c0 of 800 gives an infinite B.
  const bool finite = std::all_of(result.coefficients.begin(), result.coefficients.end(),
                                  [](double v) { return std::isfinite(v); });
  if (result.code == FIT_OK && !finite) {
    warnings.push_back("a coefficient is not finite");
  }
}

// Why a best fit kept no model.
std::string nothing_chosen(const PreciseOptions& options) {
  if (options.rank == Rank::kAdjusted) {
    return "best fit: no model has an adjusted R² (that needs more points than coefficients "
           "and a y that varies), so none is kept";
  }
  if (options.rank == Rank::kAicc) {
    return "best fit: no model has an AICc (that needs at least 3 more points than "
           "coefficients), so none is kept";
  }
  // Without the constant the R² rank scores by -sse, with no threshold at 0, so the last message
  // would not apply.
  if (!options.intercept) {
    return "best fit: no model could be fitted, so none is kept";
  }
  return "best fit: no model has an R² above 0, so none is kept";
}

// Builds the candidates, fits them all, picks one, stores its figures and then adds the warnings,
// those of the ranking last.
PreciseFit fit_all(const stats::Points& points, const PreciseOptions& options) {
  std::vector<Candidate> candidates = candidates_of(options);
  fit_candidates(points, candidates);
  std::vector<std::string> ranking_warnings;
  std::optional<std::size_t> chosen;
  if (options.kind == FIT_BEST) {
    chosen = choose(points, candidates, options, ranking_warnings);
  } else if (!candidates.empty()) {
    // A model asked for by name is taken even when its fit failed, so that its error code reaches
    // the caller. A best fit passes over failed candidates in choose.
    chosen = 0;
  }
  if (!chosen) {
    PreciseFit none;
    none.warnings = ranking_warnings;
    if (options.kind == FIT_BEST && points.x.size() > 0) {
      none.warnings.push_back(nothing_chosen(options));
    }
    return none;
  }
  const Candidate& c = candidates[*chosen];
  PreciseFit result;
  const bool failed = !c.ok();
  if (failed) {
    // A failed fit in y is reported as singular whatever its cause; for a linear fit, outcomes
    // other than these two are reported as a wrong shape.
    const bool singular = c.in_y || c.linear.outcome == stats::LinearOutcome::kSingular ||
                          c.linear.outcome == stats::LinearOutcome::kNotFinite;
    result = failed_fit(c.row, singular ? FIT_ERR_SINGULAR : FIT_ERR_SHAPE, c.terms);
  } else {
    result.fit_state = c.row->fit_state;
    if (c.in_y) {
      store_in_y(c, options, result);
    } else {
      store_linear(c, options, result);
    }
  }
  // Set after the branches above, since failed_fit replaces the whole result. band_at evaluates
  // the curve from these copies once the candidates are gone.
  result.linear = c.linear;
  result.refined = c.refined;
  result.log_abscissa = c.row->abscissa == FitAbscissa::kLogX;
  // False for a fit in y, whose curve already gives y; otherwise the exponential would be applied
  // to it.
  result.log_target = log_target(*c.row) && !c.in_y;
  result.in_y = c.in_y;
  add_warnings(points, c, options, result);
  result.warnings.insert(result.warnings.end(), ranking_warnings.begin(), ranking_warnings.end());
  return result;
}

}  // namespace

PreciseFit precise_fit(std::span<const double> x, std::span<const double> y,
                       const PreciseOptions& options) {
  PreciseOptions checked = options;
  // Must come before any use of the degree, which is narrowed to 8 bits and sets the number of
  // terms.
  checked.degree = std::clamp(options.degree, 0, kMaxPreciseDegree);
  if (fit_model_row(checked.kind) == nullptr && checked.kind != FIT_BEST) {
    return PreciseFit{};
  }
  if (x.empty()) {
    PreciseFit none;
    none.fit_state = checked.kind == FIT_BEST ? FIT_NONE : checked.kind;
    return none;
  }
  const stats::Points points{x, y, options.sigma};
  try {
    return fit_all(points, checked);
  } catch (const std::bad_alloc&) {
    const FitModelRow* model = fit_model_row(checked.kind);
    // For a best fit there is no row to name, so the result has no model and no coefficients, only
    // the code.
    return failed_fit(model, FIT_ERR_NO_MEMORY,
                      model != nullptr ? terms_of(*model, checked.degree) : 0);
  }
}

// When there is no band, the early returns leave low and high untouched, but a band that is not
// finite has already been written to them; use them only after true.
bool band_at(const PreciseFit& fit, double x, double& low, double& high) {
  if (fit.code != FIT_OK || !std::isfinite(fit.band_factor) || fit.fit_state == FIT_NONE) {
    return false;
  }
  if (fit.in_y) {
    const double centre = stats::refined_value(fit.refined, x);
    // The half-width is the factor times the standard error of the mean curve: a factor of 2, a
    // variance of 4 and a variance factor of 0.25 give 2·√1 = 2.
    const double half =
        fit.band_factor *
        std::sqrt(fit.variance * stats::refined_mean_variance_factor(fit.refined, x));
    low = centre - half;
    high = centre + half;
    return std::isfinite(low) && std::isfinite(high);
  }
  // Unlike the fit, which takes ln x as 0 for such points, the band is refused where the curve has
  // no value.
  if (fit.log_abscissa && !(x > 0.0)) {
    return false;
  }
  const double u = fit.log_abscissa ? std::log(x) : x;
  const double centre = stats::fitted_value(fit.linear, u);
  const double half =
      fit.band_factor * std::sqrt(fit.variance * stats::mean_variance_factor(fit.linear, u));
  // The band is symmetric in ln y and is transformed only at its ends, so in y it cannot fall
  // below 0: a centre of 0 with a half-width of 1 gives about 0.37 to 2.72.
  low = fit.log_target ? std::exp(centre - half) : centre - half;
  high = fit.log_target ? std::exp(centre + half) : centre + half;
  return std::isfinite(low) && std::isfinite(high);
}

}  // namespace batch
