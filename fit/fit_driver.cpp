// run_fit and the result display. The trials of a best fit share one
// FitSampler, so each basis value and target value of the data set is
// computed once per run.
#include "fit/fit_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "fit/least_squares.h"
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

// Code page 437: 0xF9 is the dot operator, 0xE4 sigma, 0xFC superscript n.
constexpr std::array<std::string_view, 6> kEquationForms{
    "",
    "\ny = A\xF9x + B",
    "       Ax\ny = B\xF9"
    "e",
    "\ny = A\xF9ln(x) + B",
    "       A\ny = B\xF9x",
    "\ny = \xE4 A\xF9x\xFC\n    \xFC  \xFC",
};

constexpr std::array<std::int16_t, 5> kBestFitOrder{FIT_LINEAR, FIT_EXPONENTIAL, FIT_LOGARITHMIC,
                                                    FIT_POWER, FIT_POLYNOMIAL};

void open_box(const TextBox& box) {
  gfx_set_text_window(box.top, box.left, box.bottom, box.right);
  gfx_clear_screen(GFX_CLEAR_WINDOW);
  gfx_set_text_position(1, 1);
}

void close_box() { gfx_set_text_window(1, 1, 25, 80); }

void out_scratch_text() { gfx_out_text(app_state.scratch_text.data()); }

bool is_model(std::int16_t fit_state) {
  return fit_state >= FIT_LINEAR && fit_state <= FIT_POLYNOMIAL;
}

bool is_fit_kind(FitType kind) { return kind == FIT_BEST || is_model(kind); }

// The model of a fit_state, with the polynomial degree limited to what the
// coefficient array holds (a data file may carry a larger one).
FitModel model_of(std::int16_t fit_state, std::uint8_t poly_degree) {
  const auto degree = std::min<int>(poly_degree, kMaxCoefficients - 1);
  return fit_model(fit_state, static_cast<std::uint8_t>(degree));
}

// Every fit builds its normal matrix entry by entry from the callbacks.
struct ReferenceFitter {
  const DataSet& data;

  void prepare(const FitModel& /*model*/) {}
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

// Tries the five models in order; a later one must score strictly higher to
// win, and with no score above 0 fit_state keeps its previous value.
template <typename Fitter>
void choose_best_model(Fitter& fitter, std::uint8_t poly_degree, FitResult& result) {
  fitter.prepare(model_of(FIT_POLYNOMIAL, poly_degree));  // the widest table of powers first
  double best = 0.0;
  for (const std::int16_t candidate : kBestFitOrder) {
    const FitModel model = model_of(candidate, poly_degree);
    fitter.fit(result.coefficients.data(), model);
    result.r_squared = fitter.r_squared(result.coefficients.data(), model);
    if (result.r_squared > best) {
      result.fit_state = candidate;
      best = result.r_squared;
    }
  }
}

// The model choice and the final fit for a kind of 1 to 5 or best fit, with
// B of the exponential and power models made e^c0 after its R² is scored.
template <typename Fitter>
FitOutcome fit_kind(Fitter& fitter, FitType kind, std::uint8_t poly_degree, FitResult& result) {
  if (kind == FIT_BEST) {
    choose_best_model(fitter, poly_degree, result);
  } else {
    result.fit_state = kind;
  }
  const FitModel model = model_of(result.fit_state, poly_degree);
  FitOutcome outcome{model.term_count, FIT_OK};
  if (is_model(result.fit_state)) {
    outcome.code = fitter.fit(result.coefficients.data(), model);
    result.r_squared =
        outcome.code != FIT_OK ? 0.0 : fitter.r_squared(result.coefficients.data(), model);
  }
  if (result.fit_state == FIT_EXPONENTIAL || result.fit_state == FIT_POWER) {
    result.coefficients[0] = std::exp(result.coefficients[0]);
  }
  return outcome;
}

template <typename Fitter>
void run_fit_with(Fitter& fitter) {
  FitResult& result = app_state.fit_result;
  const FitType kind = app_state.fit_type;
  if (!is_fit_kind(kind)) {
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
  FitSampler sampler(data.x_values.data(), data.y_values.data(), data.point_count);
  run_fit_with(sampler);
}

void run_fit_reference() {
  ReferenceFitter fitter{app_state.data};
  run_fit_with(fitter);
}

FitOutcome fit_points(FitSampler& sampler, FitType kind, std::uint8_t poly_degree,
                      FitResult& result) {
  if (!is_fit_kind(kind)) {
    result.fit_state = FIT_NONE;
    return {};
  }
  if (sampler.count() == 0) {
    return {};
  }
  return fit_kind(sampler, kind, poly_degree, result);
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
  const std::int16_t state = app_state.fit_result.fit_state;
  if (is_model(state)) {
    gfx_out_text(kEquationForms[static_cast<std::size_t>(state)]);
  }
  close_box();
}

void show_fit_result(const double* coefficients, std::int16_t model, std::int16_t term_count) {
  if (app_state.data.point_count == 0) {
    return;
  }
  auto& text = app_state.scratch_text;
  open_box(kResultBox);
  if (model != FIT_NONE) {
    std::snprintf(text.data(), text.size(), "R\xFD = %lg", app_state.fit_result.r_squared);
    out_scratch_text();
  }
  if (model >= FIT_LINEAR && model <= FIT_POWER) {
    std::snprintf(text.data(), text.size(), "\nA = %lg\nB = %g", coefficients[1], coefficients[0]);
    out_scratch_text();
  } else if (model == FIT_POLYNOMIAL) {
    const int lines = std::min<int>(term_count, kMaxCoefficients);
    for (int i = 0; i < lines; ++i) {
      std::snprintf(text.data(), text.size(), "\nA_%d = %g", i, coefficients[i]);
      out_scratch_text();
    }
  }
  close_box();
}
