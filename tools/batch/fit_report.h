// The outcome of a fit as the batch tool prints it: the lines of the main
// menu's boxes in plain UTF-8, or one JSON object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

struct FitReport {
  std::string file;
  std::int16_t fit_state = 0;  // 0 to 5
  int degree = 2;
  std::size_t points = 0;
  std::int16_t result = 0;  // of the final fit
  double r_squared = 0.0;
  std::vector<double> coefficients;  // entry k multiplies basis function k
  bool precise = false;
  double adjusted_r_squared = 0.0;
  double residual_sd = 0.0;
  std::vector<double> standard_errors;
};

// The name of the model in the model table ("linear", ...), or "none".
std::string_view kind_name(std::int16_t fit_state);
// The model's equation in plain UTF-8 ("y = A∙x + B", ...); empty for none.
std::string_view equation_form(std::int16_t fit_state);

// "FILE: KIND", the equation form, then "R² = ...", "A = ...", "B = ..." (or
// "A_0 = ..." and on) formatted as the menu's result box formats them; with
// the precise solver also the adjusted R², the residual standard deviation
// and the standard errors. Each line ends with "\n".
std::string fit_report_text(const FitReport& report);
// One JSON object on one line (ending with "\n"); every number as %.17g,
// null where it is not finite.
std::string fit_report_json(const FitReport& report);

// `text` as a JSON string literal; bytes that are not UTF-8 become U+FFFD.
std::string json_string(std::string_view text);

}  // namespace batch
