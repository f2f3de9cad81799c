// run_fit and the result display. The trials of a best fit share one
// FitSampler (numerics/fit_sampler.h): each basis value and target value of the data set is
// computed once per run, one pass sums the normal equations of every model of the table and one
// more scores them.
#include "fit/fit_driver.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <vector>

#include "core/fit_models.h"
#include "fit/least_squares.h"
#include "platform/dos.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"

namespace {

struct TextBox {
  std::int16_t top;
  std::int16_t left;
  std::int16_t bottom;
  std::int16_t right;
};
constexpr TextBox kEquationBox{11, 50, 13, 70};
constexpr TextBox kResultBox{14, 42, 24, 67};
constexpr std::int16_t kThinkingColor = 31;  // bright white, blinking

void open_box(const TextBox& box) {
  gfx_set_text_window(box.top, box.left, box.bottom, box.right);
  gfx_clear_screen(GFX_CLEAR_WINDOW);
  gfx_set_text_position(1, 1);
}

void close_box() { gfx_set_text_window(1, 1, 25, 80); }

void out_scratch_text() { gfx_out_text(app_state.scratch_text.data()); }

// A kind that run_fit fits: a model or best fit.
bool is_fitted_kind(FitType kind) { return kind == FIT_BEST || fit_model_row(kind) != nullptr; }

// The polynomial degree limited to what the coefficient array holds (a data
// file may carry a larger one).
std::uint8_t fitted_degree(std::uint8_t poly_degree) {
  return static_cast<std::uint8_t>(std::min<int>(poly_degree, kMaxCoefficients - 1));
}

FitModel model_of(std::int16_t fit_state, std::uint8_t poly_degree) {
  return fit_model(fit_state, fitted_degree(poly_degree));
}

// Every fit builds its normal matrix entry by entry from the callbacks.
struct ReferenceFitter {
  const DataSet& data;

  void prepare(std::span<const FitModel> /*models*/) {}
  void score(std::span<const FitModel> /*models*/,
             std::span<const double* const> /*coefficients*/) {}
  std::int16_t fit(double* coefficients, const FitModel& model) {
    return least_squares_fit_reference(coefficients, data.x_values.data(), data.y_values.data(),
                                       data.point_count, model.term_count, model.basis,
                                       model.transform);
  }
  double r_squared(const double* coefficients, const FitModel& model) {
    return fit_r_squared(coefficients, data.x_values.data(), data.y_values.data(), data.point_count,
                         model.term_count, model.basis, model.transform);
  }
};

// Tries the models in the table's order; a later one must score strictly
// higher to win, and with no score above 0 fit_state keeps its previous
// value. Each model is fitted over the coefficients the one before it left
// (a fit without memory leaves them as they are), all are fitted first and
// then scored together.
template <typename Fitter>
void choose_best_model(Fitter& fitter, std::uint8_t poly_degree, FitResult& result) {
  const std::span<const FitModelRow> rows = fit_models();
  const std::size_t count = rows.size();
  std::vector<FitModel> models;
  std::vector<std::array<double, kMaxCoefficients>> coefficients(count);
  std::vector<const double*> trials(count);
  for (const FitModelRow& row : rows) {
    models.push_back(fit_model(row, fitted_degree(poly_degree)));
  }
  fitter.prepare(models);
  for (std::size_t k = 0; k < count; ++k) {
    fitter.fit(result.coefficients.data(), models[k]);
    coefficients[k] = result.coefficients;
    trials[k] = coefficients[k].data();
  }
  fitter.score(models, trials);
  double best = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    result.r_squared = fitter.r_squared(trials[k], models[k]);
    if (result.r_squared > best) {
      result.fit_state = rows[k].fit_state;
      best = result.r_squared;
    }
  }
}

// The model choice and the final fit for a model or best fit, with the
// model's back-transform applied after its R² is scored.
template <typename Fitter>
FitOutcome fit_kind(Fitter& fitter, FitType kind, std::uint8_t poly_degree, FitResult& result) {
  if (kind == FIT_BEST) {
    choose_best_model(fitter, poly_degree, result);
  } else {
    result.fit_state = kind;
  }
  const FitModel model = model_of(result.fit_state, poly_degree);
  FitOutcome outcome{model.term_count, FIT_OK};
  const FitModelRow* row = fit_model_row(result.fit_state);
  if (row != nullptr) {
    outcome.code = fitter.fit(result.coefficients.data(), model);
    result.r_squared =
        outcome.code != FIT_OK ? 0.0 : fitter.r_squared(result.coefficients.data(), model);
    if (row->back_transform != nullptr) {
      row->back_transform(result.coefficients.data());
    }
  }
  return outcome;
}

template <typename Fitter>
void run_fit_with(Fitter& fitter) {
  FitResult& result = app_state.fit_result;
  const FitType kind = app_state.fit_type;
  if (!is_fitted_kind(kind)) {
    result.fit_state = FIT_NONE;
    show_equation_form();
    show_fit_result(result.coefficients.data(), FIT_NONE, 0);
    return;
  }
  if (app_state.data.point_count == 0) {
    return;
  }
  show_thinking();
  const FitOutcome outcome = fit_kind(fitter, kind, app_state.poly_degree, result);
  show_equation_form();
  show_fit_result(result.coefficients.data(), result.fit_state, outcome.term_count);
}

}  // namespace

void run_fit() {
  const DataSet& data = app_state.data;
  // The sampler's tables come from the program's heap, as its work matrices.
  FitSampler sampler(data.x_values.data(), data.y_values.data(), data.point_count,
                     dos_heap_available);
  SampledFits fits(sampler);
  run_fit_with(fits);
}

void run_fit_reference() {
  ReferenceFitter fitter{app_state.data};
  run_fit_with(fitter);
}

FitOutcome fit_points(FitSampler& sampler, FitType kind, std::uint8_t poly_degree,
                      FitResult& result) {
  if (!is_fitted_kind(kind)) {
    result.fit_state = FIT_NONE;
    return {};
  }
  if (sampler.count() == 0) {
    return {};
  }
  SampledFits fits(sampler);
  return fit_kind(fits, kind, poly_degree, result);
}

void show_thinking() {
  if (app_state.data.point_count == 0) {
    return;
  }
  open_box(kResultBox);
  const std::int16_t previous = gfx_set_text_color(kThinkingColor);
  gfx_out_text("Thinking...");
  gfx_set_text_color(previous);
  close_box();
}

void show_equation_form() {
  open_box(kEquationBox);
  if (const FitModelRow* row = fit_model_row(app_state.fit_result.fit_state)) {
    gfx_out_text(row->equation_box);
  }
  close_box();
}

void show_fit_result(const double* coefficients, std::int16_t model, std::int16_t term_count) {
  if (app_state.data.point_count == 0) {
    return;
  }
  auto& text = app_state.scratch_text;
  open_box(kResultBox);
  const FitModelRow* row = fit_model_row(model);
  if (model != FIT_NONE) {
    std::snprintf(text.data(), text.size(), "R\xFD = %lg", app_state.fit_result.r_squared);
    out_scratch_text();
  }
  if (row != nullptr && row->coefficient_names == CoefficientNames::kAThenB) {
    std::snprintf(text.data(), text.size(), "\nA = %lg\nB = %g", coefficients[1], coefficients[0]);
    out_scratch_text();
  } else if (row != nullptr) {
    const int lines = std::min<int>(term_count, kMaxCoefficients);
    for (int i = 0; i < lines; ++i) {
      std::snprintf(text.data(), text.size(), "\nA_%d = %g", i, coefficients[i]);
      out_scratch_text();
    }
  }
  close_box();
}
