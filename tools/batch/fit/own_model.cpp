/*
 * Fits a user's formula to columns of data and turns the solver's result into the figures and
 * warnings of a report. own_model_fit compiles the right side, runs the solver, and then calls
 * store and add_warnings in that order, as the second writes into the figures that the first
 * creates. The compiled program, coefficients and covariance stay in the result, from which
 * own_model_at and own_band_at later compute the curve and its confidence band at single points.
 */
#include "tools/batch/fit/own_model.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "numerics/summary.h"
#include "tools/batch/fit/fit_basics.h"

namespace batch {

namespace {

// Marks a figure that has no value. It carries through arithmetic, so whatever is computed from it
// is undefined too.
constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// Why a fit has no solution, or what its solution does not say by itself;
// empty when there is nothing to say.
std::string stop_warning(const numerics::ModelFit& fit) {
  switch (fit.stop) {
    case numerics::FitStop::kConverged:
      return {};
    case numerics::FitStop::kNoProgress:
      return format(
          "the fit found no solution: no step reduced the sum of squares further "
          "after %d iterations; the parameters are where it stopped",
          fit.iterations);
    case numerics::FitStop::kIterationLimit:
      return format(
          "the fit found no solution: it did not converge in %d iterations "
          "(--max-iterations); the parameters are where it stopped",
          fit.iterations);
    case numerics::FitStop::kSingular:
      return "the fit found no single solution: the Jacobian at the solution is singular, so "
             "the data do not determine every parameter (one may be redundant) and there are no "
             "standard errors";
    // These have no text of their own here; the solver's message is added after the switch.
    case numerics::FitStop::kNotFinite:
    case numerics::FitStop::kBadData:
    case numerics::FitStop::kBadSetup:
      break;
  }
  return "the fit found no solution: " + fit.message;
}

// Needs store to have run, since it writes the failure through result.model. The notes of the
// setup come first, then what the solver's stop means, then what the statistics show.
void add_warnings(const OwnModel& model, OwnModelFit& result) {
  std::vector<std::string>& warnings = result.warnings;
  warnings = model.notes;
  const numerics::ModelFit& fit = result.fit;
  if (std::string stop = stop_warning(fit); !stop.empty()) {
    warnings.push_back(stop);
    result.model->failure = std::move(stop);
  }
  // The remaining checks read figures that exist only with statistics.
  if (!fit.has_statistics()) {
    return;
  }
  for (std::size_t k = 0; k < fit.held.size(); ++k) {
    if (fit.held[k]) {
      warnings.push_back(
          format("%s is held at its bound %g: its standard error is not "
                 "estimated",
                 model.formula.parameters[k].c_str(), fit.parameters[k]));
    }
  }
  // A singular Jacobian has had its warning from stop_warning already.
  if (fit.stop != numerics::FitStop::kSingular && fit.condition_number > kIllConditioned) {
    warnings.push_back(
        format("the Jacobian is ill-conditioned (condition number about %.2g): "
               "the parameters depend on the last digits of the data",
               fit.condition_number));
  }
  if (std::isnan(fit.r_squared)) {
    warnings.push_back(model.formula.response_text + " does not vary: R² is undefined");
  }
}

// Gives the vectors of figures one entry a parameter, and the covariance count * count of them,
// whatever the solver delivered. Readers can then index them by parameter even after a failed fit,
// and find NaN where there is no value.
void store(const OwnModel& model, OwnModelFit& result) {
  const numerics::ModelFit& fit = result.fit;
  const std::size_t count = model.formula.parameters.size();
  ModelFigures figures;
  figures.formula = model.formula.text;
  figures.response = model.formula.response_text;
  figures.transformed = transformed_response(model.formula);
  figures.names = model.formula.parameters;
  figures.fixed.resize(count);
  figures.at_bound.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    figures.fixed[k] = k < model.parameters.size() && model.parameters[k].fixed;
    figures.at_bound[k] = k < fit.held.size() && fit.held[k];
  }
  figures.termination = numerics::fit_stop_text(fit.stop);
  figures.refinements = fit.refinements;
  figures.solved = fit.converged();
  result.converged = fit.converged();
  result.iterations = fit.iterations;
  result.coefficients = fit.parameters;
  // Entries the solver did not give become NaN; own_model_at notices the padding by comparing the
  // two sizes.
  result.coefficients.resize(count, kUndefined);
  result.standard_errors.assign(count, kUndefined);
  result.covariance.assign(count * count, kUndefined);
  result.r_squared = kUndefined;
  result.adjusted_r_squared = kUndefined;
  result.residual_sd = kUndefined;
  result.sse = kUndefined;
  result.condition = kUndefined;
  if (fit.has_statistics()) {
    figures.freedom = fit.freedom;
    result.r_squared = fit.r_squared;
    result.residual_sd = fit.residual_sd;
    result.sse = fit.sse;
    result.condition = fit.condition_number;
    // Taken over only at the expected size; otherwise the NaN entries set above stay.
    if (fit.standard_errors.size() == count) {
      result.standard_errors = fit.standard_errors;
    }
    if (fit.covariance.size() == count * count) {
      result.covariance = fit.covariance;
    }
  }
  // A singular fit gets no intervals even if it has statistics: its factor is NaN, which makes
  // every interval end NaN and the band unavailable.
  const bool statistics = fit.has_statistics() && fit.stop != numerics::FitStop::kSingular;
  if (model.interval_level > 0.0) {
    const double factor =
        statistics ? stats::interval_factor(model.interval_level, fit.freedom, model.absolute_sigma)
                   : kUndefined;
    result.lower.resize(count);
    result.upper.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      // With a coefficient of 2, a standard error of 0.5 and a factor of 2, the interval is 1 to
      // 3.
      const double half = factor * result.standard_errors[k];
      result.lower[k] = result.coefficients[k] - half;
      result.upper[k] = result.coefficients[k] + half;
    }
    result.band_factor = factor;
  }
  result.model = std::move(figures);
}

}  // namespace

// The result holds spans, not copies, so the columns behind the work must outlive it. The order is
// fixed: x first, then the further columns as x2, x3 and so on.
OwnModelData own_model_data(const Work& work) {
  OwnModelData data;
  data.predictors.emplace_back(work.x);
  for (const std::vector<double>& column : work.more_x) {
    data.predictors.emplace_back(column);
  }
  data.y = work.y;
  data.sigma = work.sigma;
  return data;
}

// The left side counts as plain only if it compiles to one single instruction that reads a value;
// an operation on y needs more than that.
bool transformed_response(const numerics::Formula& formula) {
  const numerics::ModelProgram response = numerics::compile_response(formula);
  return !(response.code.size() == 1 && response.code[0].op == numerics::ModelOp::kParameter);
}

OwnModelFit own_model_fit(const OwnModel& model, const OwnModelData& data) {
  OwnModelFit result;
  result.program = numerics::compile_model(model.formula);
  numerics::ModelColumns columns;
  columns.predictors = data.predictors;
  columns.response = data.y;
  columns.sigma = data.sigma;
  numerics::ModelFitOptions options;
  options.parameters = model.parameters;
  options.absolute_sigma = model.absolute_sigma;
  options.max_iterations = model.max_iterations;
  result.fit = numerics::fit_model(model.formula, columns, options);
  store(model, result);
  add_warnings(model, result);
  return result;
}

// On an early return `value` is untouched; at the end it is written even when the result is false,
// so callers must test the result first.
bool own_model_at(const OwnModelFit& fit, double x, double& value) {
  // One x cannot supply several predictors, and differing sizes mean that store had to pad the
  // coefficients.
  if (fit.program.predictors > 1 || fit.fit.parameters.size() != fit.coefficients.size()) {
    return false;
  }
  const double predictors[1] = {x};
  value = numerics::evaluate_model(fit.program, fit.coefficients, predictors).value;
  return std::isfinite(value);
}

// band_factor is finite only if an interval level was set and the fit had usable statistics, so
// that one test covers both.
bool own_band_at(const OwnModelFit& fit, double x, double& low, double& high) {
  if (fit.program.predictors > 1 || !std::isfinite(fit.band_factor) ||
      fit.coefficients.size() * fit.coefficients.size() != fit.fit.covariance.size()) {
    return false;
  }
  const double predictors[1] = {x};
  const numerics::ModelValue v =
      numerics::evaluate_model(fit.program, fit.coefficients, predictors);
  // The variance of the fitted mean comes from the gradient in the parameters and their
  // covariance. Should it be negative or NaN, the root is NaN and the last line returns false.
  const double half = fit.band_factor * std::sqrt(numerics::mean_variance(fit.fit, v.gradient));
  low = v.value - half;
  high = v.value + half;
  return std::isfinite(low) && std::isfinite(high);
}

}  // namespace batch
