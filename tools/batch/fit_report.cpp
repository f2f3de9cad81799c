/*
 * Turns a FitReport into lines of text for a reader or into one JSON object. Both look up the
 * model's name and equation by its fit_state; the text also takes from there how the coefficients
 * are called, while the JSON lists them in stored order. The figures of the precise solver are
 * added only when the report is marked precise. Values that are not finite become "undefined" in
 * the precise lines and null in the JSON. Strings are escaped on the way into the JSON, so the
 * only raw line break is the one that ends the object.
 */
#include "tools/batch/fit_report.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/fit_models.h"

namespace batch {

namespace {

// Meant for short pieces: the output must fit in 127 characters, so names and equations are joined
// outside. A negative return from snprintf, its sign of an error, gives an empty string.
template <typename... Values>
std::string format(const char* pattern, Values... values) {
  std::array<char, 128> buffer{};
  const int length = std::snprintf(buffer.data(), buffer.size(), pattern, values...);
  return std::string(buffer.data(), static_cast<std::size_t>(std::max(length, 0)));
}

// How the model of a fit_state names its coefficients; none for no model.
std::optional<CoefficientNames> names_of(std::int16_t fit_state) {
  const FitModelRow* row = fit_model_row(fit_state);
  return row != nullptr ? std::optional(row->coefficient_names) : std::nullopt;
}

// The menu's lines: "R² = %lg", then "A = %lg" and "B = %g", or "A_%d = %g".
void add_menu_lines(const FitReport& report, std::string& text) {
  text += format("R² = %lg\n", report.r_squared);
  const std::vector<double>& c = report.coefficients;
  const std::optional<CoefficientNames> names = names_of(report.fit_state);
  // The constant B is stored first but printed second. An absent model matches neither branch and
  // prints no coefficients.
  if (names == CoefficientNames::kAThenB && c.size() >= 2) {
    text += format("A = %lg\nB = %g\n", c[1], c[0]);
  } else if (names == CoefficientNames::kIndexed) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      text += format("A_%d = %g\n", static_cast<int>(i), c[i]);
    }
  }
}

std::string value_or_undefined(const char* label, double value) {
  if (!std::isfinite(value)) {
    return std::string(label) + " = undefined\n";
  }
  return format("%s = %lg\n", label, value);
}

void add_precise_lines(const FitReport& report, std::string& text) {
  text += value_or_undefined("adjusted R²", report.adjusted_r_squared);
  text += value_or_undefined("residual SD", report.residual_sd);
  const std::vector<double>& se = report.standard_errors;
  const std::optional<CoefficientNames> names = names_of(report.fit_state);
  if (names == CoefficientNames::kAThenB && se.size() >= 2) {
    text += value_or_undefined("SE(A)", se[1]);
    text += value_or_undefined("SE(B)", se[0]);
  } else if (names == CoefficientNames::kIndexed) {
    for (std::size_t i = 0; i < se.size(); ++i) {
      text += value_or_undefined(format("SE(A_%d)", static_cast<int>(i)).c_str(), se[i]);
    }
  }
}

std::string json_number(double value) {
  // JSON has no NaN or infinity, hence null. 17 significant digits are enough to read back exactly
  // the same double.
  return std::isfinite(value) ? format("%.17g", value) : std::string("null");
}

std::string json_numbers(const std::vector<double>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i == 0 ? "" : ",") + json_number(values[i]);
  }
  return text + "]";
}

// The length of the UTF-8 sequence at the start of `text`, 0 when invalid.
std::size_t utf8_sequence(std::string_view text) {
  // The text must not be empty, which the loop of json_string ensures.
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) {
    return 1;
  }
  // C0 and C1 could only start overlong forms, and bytes above F4 only codes beyond U+10FFFF, so
  // the ranges leave them out.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0U) != 0x80U) {
      return 0;
    }
    // Each following byte adds 6 bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
    code = (code << 6U) | (next & 0x3FU);
  }
  // An overlong form spends more bytes than its code needs, as E0 80 80 does for 0. Two-byte forms
  // need no check, since the lead range already excludes them.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

}  // namespace

std::string_view kind_name(std::int16_t fit_state) {
  const FitModelRow* row = fit_model_row(fit_state);
  return row != nullptr ? row->name : "none";
}

std::string_view equation_form(std::int16_t fit_state) {
  const FitModelRow* row = fit_model_row(fit_state);
  return row != nullptr ? row->equation : "";
}

std::string fit_report_text(const FitReport& report) {
  std::string text = report.file + ": " + std::string(kind_name(report.fit_state)) + "\n";
  // Without a model the text ends after its first line, whereas the JSON keeps all its basic keys.
  if (report.fit_state == FIT_NONE) {
    return text;
  }
  text += std::string(equation_form(report.fit_state)) + "\n";
  add_menu_lines(report, text);
  if (report.precise) {
    add_precise_lines(report, text);
  }
  return text;
}

std::string fit_report_json(const FitReport& report) {
  std::string text = "{\"file\":" + json_string(report.file);
  text += ",\"kind\":" + json_string(kind_name(report.fit_state));
  text += ",\"fit_state\":" + std::to_string(report.fit_state);
  text += ",\"degree\":" + std::to_string(report.degree);
  text += ",\"points\":" + std::to_string(report.points);
  text += ",\"result\":" + std::to_string(report.result);
  text += ",\"r_squared\":" + json_number(report.r_squared);
  text += ",\"coefficients\":" + json_numbers(report.coefficients);
  text += ",\"equation\":" + json_string(equation_form(report.fit_state));
  if (report.precise) {
    text += ",\"adjusted_r_squared\":" + json_number(report.adjusted_r_squared);
    text += ",\"residual_sd\":" + json_number(report.residual_sd);
    text += ",\"standard_errors\":" + json_numbers(report.standard_errors);
  }
  return text + "}\n";
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const char c = text[0];
    const std::size_t length = utf8_sequence(text);
    if (length == 0) {
      // Only one byte is dropped, so the next is tried as a start of its own: FF followed by "a"
      // gives one replacement character and then the "a".
      out += "\\ufffd";
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += format("\\u%04x", static_cast<unsigned>(c));
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out + "\"";
}

}  // namespace batch
