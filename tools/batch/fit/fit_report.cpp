/*
 * Turns one FitReport into text, a line of JSON or a row of a table. Text is put together directly
 * by fit_report_text; the other formats pass through report_fields, whose list is then written by
 * json_value or, for CSV and TSV, by table_row. For tables the layout alone decides which columns
 * exist, and the report only whether they hold a value, so the header, made from an empty report,
 * lines up with the rows. Nothing is kept between calls, but a field can point at the layout's
 * parameter names, so the layout must outlive the list.
 */
#include "tools/batch/fit/fit_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/fit_models.h"
#include "core/utf8.h"
#include "tools/batch/fit/fit_basics.h"
#include "tools/batch/input/report.h"

namespace batch {

namespace {

// A level as a percentage in as few digits as give it back: 95%, 99.9999999%
// (never 100% for a level below 1).
std::string percent(double level) {
  // More digits are tried only while the text, read back and divided by 100, misses the level.
  // 0.95 stops at six digits with "95"; 0.999999999 gives "100" at six to eight digits, which
  // reads back as 1, so it needs at least nine. If no length gives the level back, the text of 17
  // digits stays.
  std::string text;
  for (int digits = 6; digits <= 17; ++digits) {
    text = format("%.*g", digits, 100.0 * level);
    if (std::strtod(text.c_str(), nullptr) / 100.0 == level) {
      break;
    }
  }
  return text + "%";
}

// How the model of a fit_state names its coefficients; none for no model.
std::optional<CoefficientNames> names_of(std::int16_t fit_state) {
  const FitModelRow* row = fit_model_row(fit_state);
  return row != nullptr ? std::optional(row->coefficient_names) : std::nullopt;
}

// Whether the terms of the model of a fit_state are the degree's (the
// polynomial), so that the degree is part of its report.
bool counts_terms_by_degree(std::int16_t fit_state) {
  const FitModelRow* row = fit_model_row(fit_state);
  return row != nullptr && row->fixed_terms == 0;
}

// The menu's lines: "R² = %lg", then "A = %lg" and "B = %g", or "A_%d = %g"
// (R² "undefined" from the precise solver where it has none).
void add_menu_lines(const FitReport& report, std::string& text) {
  // Only the precise solver's R² is checked; the menu solver's is printed as it comes, whatever
  // its value.
  if (report.precise && !std::isfinite(report.fit.r_squared)) {
    text += "R² = undefined\n";
  } else {
    text += format("R² = %lg\n", report.fit.r_squared);
  }
  const std::vector<double>& c = report.fit.coefficients;
  const std::optional<CoefficientNames> names = names_of(report.fit.fit_state);
  // Without a model `names` is empty and equals neither enumerator, so no coefficient line is
  // added. The size check keeps c[1] within a short list.
  if (names == CoefficientNames::kAThenB && c.size() >= 2) {
    // The coefficients are stored as [B, A] but shown with A first: {3, 2} prints "A = 2", then "B
    // = 3".
    text += format("A = %lg\nB = %g\n", c[1], c[0]);
  } else if (names == CoefficientNames::kIndexed) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      text += format("A_%d = %g\n", static_cast<int>(i), c[i]);
    }
  }
}

// Infinities count as undefined here just as NaN does. The line end is part of the result, so
// callers append it as it is.
std::string value_or_undefined(const char* label, double value) {
  if (!std::isfinite(value)) {
    return std::string(label) + " = undefined\n";
  }
  return format("%s = %lg\n", label, value);
}

// "LABEL(A) = ..." and "LABEL(B) = ...", or "LABEL(A_k) = ..." for each k,
// with the text of entry k given by `line`.
template <typename Line>
void add_per_coefficient(const FitReport& report, std::size_t count, const char* label, Line&& line,
                         std::string& text) {
  const std::optional<CoefficientNames> names = names_of(report.fit.fit_state);
  // `line` gets the index in the stored order, not the order of printing, so it can index the
  // caller's list directly.
  const auto add = [&](const std::string& name, std::size_t k) {
    text += std::string(label) + "(" + name + ") = " + line(k) + "\n";
  };
  // A is entry 1 and B entry 0, as in the coefficients. With an empty list `count` is 0 and
  // neither branch adds a line.
  if (names == CoefficientNames::kAThenB && count >= 2) {
    add("A", 1);
    add("B", 0);
  } else if (names == CoefficientNames::kIndexed) {
    for (std::size_t k = 0; k < count; ++k) {
      add(format("A_%d", static_cast<int>(k)), k);
    }
  }
}

std::string number_or_undefined(double value) {
  return std::isfinite(value) ? format("%lg", value) : std::string("undefined");
}

void add_precise_lines(const FitReport& report, std::string& text) {
  text += value_or_undefined("adjusted R²", report.fit.adjusted_r_squared);
  text += value_or_undefined("residual SD", report.fit.residual_sd);
  text += value_or_undefined("SSE", report.fit.sse);
  const std::vector<double>& se = report.fit.standard_errors;
  // The count is that of the standard errors themselves, not of the coefficients, so a fit without
  // them prints no SE lines and `se` is not read past its end.
  add_per_coefficient(
      report, se.size(), "SE", [&](std::size_t k) { return number_or_undefined(se[k]); }, text);
  text += "R² space = " + std::string(report.fit.r_squared_space) +
          (report.fit.centred ? "" : " (uncentred)") + "\n";
  if (report.weighted) {
    text += std::string("weights = 1/σ²") + (report.absolute_sigma ? " (σ known)" : "") + "\n";
  }
  // Unlike the figures above, a condition number that is not finite drops its line instead of
  // reading "undefined".
  if (std::isfinite(report.fit.condition)) {
    text += format("condition number = %.3g\n", report.fit.condition);
  }
  // The bounds are shown only when there is one for each coefficient. `upper` is read at the same
  // indices as `lower` without a check of its own, so it must be as long.
  if (report.interval_level > 0.0 && report.fit.lower.size() == report.fit.coefficients.size()) {
    const std::string label = percent(report.interval_level) + " CI";
    add_per_coefficient(
        report, report.fit.lower.size(), label.c_str(),
        [&](std::size_t k) {
          return number_or_undefined(report.fit.lower[k]) + " to " +
                 number_or_undefined(report.fit.upper[k]);
        },
        text);
  }
  if (report.fit.in_y) {
    text += value_or_undefined("SSE in y", report.fit.sse_y);
    text += format("converged = %s (%d iterations)\n", report.fit.converged ? "yes" : "no",
                   report.fit.iterations);
  }
}

// 17 significant digits are enough to read back the same double. JSON has no way to write NaN or
// an infinity, hence null.
std::string json_number(double value) {
  return std::isfinite(value) ? format("%.17g", value) : std::string("null");
}

std::string hex_bytes(std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) {
    // The step through unsigned char matters where char is signed: the byte 0xE9 would otherwise
    // widen to ffffffe9 instead of giving "e9".
    hex += format("%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
  }
  return hex;
}

void append_unicode_escape(std::string& out, char32_t code) {
  if (code >= 0x10000) {
    const char32_t value = code - 0x10000;
    out += format("\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (value >> 10U)),
                  static_cast<unsigned>(0xDC00 + (value & 0x3FFU)));
  } else {
    out += format("\\u%04x", static_cast<unsigned>(code));
  }
}

// Tries the variant's alternatives one by one; std::monostate matches none of them and falls
// through to null. `ascii` matters only for the two kinds that hold text.
std::string json_value(const FieldValue& value, bool ascii) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    return json_string(*text, ascii);
  }
  if (const auto* whole = std::get_if<long long>(&value)) {
    return std::to_string(*whole);
  }
  if (const auto* number = std::get_if<double>(&value)) {
    return json_number(*number);
  }
  if (const auto* numbers = std::get_if<std::vector<double>>(&value)) {
    std::string text = "[";
    // An entry that is not finite becomes null in its place, so the later entries keep their
    // index: {1, NaN, 3} gives [1,null,3].
    for (std::size_t i = 0; i < numbers->size(); ++i) {
      if (i != 0) {
        text += ',';
      }
      text += json_number((*numbers)[i]);
    }
    return text + "]";
  }
  if (const auto* truth = std::get_if<bool>(&value)) {
    return *truth ? "true" : "false";
  }
  if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
    std::string text = "[";
    for (std::size_t i = 0; i < texts->size(); ++i) {
      if (i != 0) {
        text += ',';
      }
      text += json_string((*texts)[i], ascii);
    }
    return text + "]";
  }
  return "null";
}

// A table cell: numbers as in JSON, undefined ones empty; text quoted for CSV
// when it holds the separator, a quote or a line end.
std::string table_cell(const std::optional<FieldValue>& value, std::size_t index, char separator) {
  if (!value) {
    return "";
  }
  // `index` counts only for a list of numbers. A list shorter than its columns gives empty cells
  // for the rest, which keeps the row as wide as the header.
  if (const auto* numbers = std::get_if<std::vector<double>>(&*value)) {
    return index < numbers->size() && std::isfinite((*numbers)[index])
               ? json_number((*numbers)[index])
               : "";
  }
  if (const auto* number = std::get_if<double>(&*value)) {
    return std::isfinite(*number) ? json_number(*number) : "";
  }
  if (const auto* whole = std::get_if<long long>(&*value)) {
    return std::to_string(*whole);
  }
  if (const auto* truth = std::get_if<bool>(&*value)) {
    return *truth ? "true" : "false";
  }
  // Declared out here because `text` may point at it until the end of the function.
  std::string joined;
  const auto* text = std::get_if<std::string>(&*value);
  if (const auto* texts = std::get_if<std::vector<std::string>>(&*value)) {
    for (const std::string& part : *texts) {
      // The parts "a" and "b" give "a; b"; an empty list leaves the cell empty.
      joined += (joined.empty() ? "" : "; ") + part;
    }
    text = &joined;
  }
  if (text == nullptr) {
    return "";
  }
  // Inside the quotes a quote is doubled, so a"b,c is written as "a""b,c".
  if (separator == ',' && text->find_first_of(",\"\r\n") != std::string::npos) {
    std::string quoted = "\"";
    for (const char c : *text) {
      quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
  }
  return *text;
}

// Formats other than TSV get a comma; the callers ask only for CSV and TSV.
char separator_of(ReportFormat format) { return format == ReportFormat::kTsv ? '\t' : ','; }

// Writes the header and the data rows with the same loop, so both skip the same fields and give
// each field the same number of cells. That number is field.columns, not the length of the value.
std::string table_row(const std::vector<ReportField>& fields, char separator, bool header) {
  std::string row;
  bool first = true;
  for (const ReportField& field : fields) {
    if (!field.in_tables) {
      continue;
    }
    // More than one column marks a list even where the value is absent, as many are in the empty
    // report that the header is made from.
    const bool list = field.columns > 1 ||
                      (field.value && std::holds_alternative<std::vector<double>>(*field.value));
    for (std::size_t i = 0; i < field.columns; ++i) {
      // `first` spans all the fields, so a separator stands before each cell but the row's first,
      // empty cells included.
      row += first ? "" : std::string(1, separator);
      first = false;
      if (header) {
        // The name comes from column_names where it reaches that far, else from the index:
        // coefficients_a or coefficients_0.
        const bool named = field.column_names != nullptr && i < field.column_names->size();
        row += !list   ? std::string(field.name)
               : named ? std::string(field.name) + "_" + (*field.column_names)[i]
                       : std::string(field.name) + "_" + std::to_string(i);
      } else {
        row += table_cell(field.value, i, separator);
      }
    }
  }
  return row + "\n";
}

// FieldValue keeps whole numbers as long long, an alternative that a std::size_t would not select
// by itself.
long long whole(std::size_t value) { return static_cast<long long>(value); }

// Appends a field made in its place: a field built aside and moved in makes
// gcc 12 warn of the variant's uninitialised members at -O3.
ReportField& add_field(std::vector<ReportField>& fields, std::string_view name,
                       std::optional<FieldValue> value, bool in_tables = true,
                       std::size_t columns = 1) {
  // The reference returned is into the vector and is good only until the next field is added, so
  // callers that set column_names do it in the same statement.
  ReportField& field = fields.emplace_back();
  // The field keeps a view, not a copy, of its name; the callers pass string literals, which last.
  field.name = name;
  field.value.swap(value);
  field.in_tables = in_tables;
  field.columns = columns;
  return field;
}

// A value only where `present`; absent from JSON and empty in tables else.
template <typename Value>
std::optional<FieldValue> where(bool present, Value value) {
  // `value` has been evaluated by the time of the call even when `present` is false, so the
  // expression passed must be valid without a fit too.
  return present ? std::optional<FieldValue>(std::move(value)) : std::nullopt;
}

void add_precise_fields(const FitReport& report, const ReportLayout& layout,
                        std::vector<ReportField>& fields) {
  const std::size_t columns = layout.coefficient_columns;
  // Without a model, the fields wrapped in where(fitted, ...) have no value, but they are still
  // added so that the columns stay the same.
  const bool fitted = report.fit.fit_state != FIT_NONE;
  add_field(fields, "adjusted_r_squared", report.fit.adjusted_r_squared);
  add_field(fields, "residual_sd", report.fit.residual_sd);
  add_field(fields, "sse", where(fitted, report.fit.sse));
  add_field(fields, "standard_errors", report.fit.standard_errors, true, columns);
  add_field(fields, "r_squared_space", where(fitted, std::string(report.fit.r_squared_space)));
  add_field(fields, "r_squared_centred", where(fitted, report.fit.centred));
  add_field(fields, "weighted", report.weighted);
  add_field(fields, "absolute_sigma", report.absolute_sigma);
  add_field(fields, "condition_number", where(fitted, report.fit.condition));
  // The matrix goes to JSON only; in a table it would need a column for each pair of coefficients.
  add_field(fields, "covariance", where(fitted, report.fit.covariance), false);
  // The layout decides whether the three fields exist, the report whether they are filled: a fit
  // without bounds in a run with intervals gets empty cells.
  if (layout.intervals) {
    const bool intervals = fitted && !report.fit.lower.empty();
    add_field(fields, "interval_level", where(intervals, report.interval_level));
    add_field(fields, "lower", where(intervals, report.fit.lower), true, columns);
    add_field(fields, "upper", where(intervals, report.fit.upper), true, columns);
  }
  // In a run with fits in y, a fit made otherwise still has these fields, without values.
  if (layout.in_y) {
    add_field(fields, "sse_y", where(report.fit.in_y, report.fit.sse_y));
    add_field(fields, "converged", where(report.fit.in_y, report.fit.converged));
    add_field(fields, "iterations",
              where(report.fit.in_y, static_cast<long long>(report.fit.iterations)));
  }
}

// The names of the parameters whose flag is set.
std::vector<std::string> names_where(const ModelFigures& model, const std::vector<bool>& flags) {
  std::vector<std::string> names;
  // Stops at the shorter of the two lists, so empty flags give no names. Flags {false, true, true}
  // with names a, b, c give b and c.
  for (std::size_t k = 0; k < flags.size() && k < model.names.size(); ++k) {
    if (flags[k]) {
      names.push_back(model.names[k]);
    }
  }
  return names;
}

// The fields of a fit of the user's own model. Lists of the parameters have
// the layout's names in tables (coefficients_a, ...).
void add_model_fields(const FitReport& report, const ReportLayout& layout, bool tables,
                      std::vector<ReportField>& fields) {
  const FitFigures& fit = report.fit;
  // Takes the place of the missing figures when the report has none, as in the header's empty
  // report, so the lines below can read `model` freely. It must outlive the reference bound to it.
  const ModelFigures empty;
  const ModelFigures& model = fit.model ? *fit.model : empty;
  const bool present = fit.model.has_value();
  // The columns follow the layout's names rather than the report's, since the header's report has
  // no parameters.
  const std::size_t columns = layout.parameter_names.size();
  // The fields keep this pointer, so `layout` must live as long as they are in use.
  const std::vector<std::string>* names = &layout.parameter_names;
  // JSON takes the text unchanged, because json_string escapes it later.
  const auto text = [&](const std::string& value) {
    return tables ? output_text(value, layout.utf8) : value;
  };
  add_field(fields, "model", where(present, text(model.formula)));
  add_field(fields, "response", where(present, text(model.response)));
  add_field(fields, "parameters", where(present, model.names), false);
  add_field(fields, "points", whole(report.points));
  add_field(fields, "r_squared", where(present, fit.r_squared));
  add_field(fields, "coefficients", where(present, fit.coefficients), true, columns).column_names =
      names;
  add_field(fields, "standard_errors", where(present, fit.standard_errors), true, columns)
      .column_names = names;
  add_field(fields, "covariance", where(present, fit.covariance), false);
  add_field(fields, "residual_sd", where(present, fit.residual_sd));
  add_field(fields, "sse", where(present, fit.sse));
  add_field(fields, "r_squared_space", where(present, text(model.response)));
  add_field(fields, "weighted", report.weighted);
  add_field(fields, "absolute_sigma", report.absolute_sigma);
  add_field(fields, "condition_number", where(present, fit.condition));
  add_field(fields, "fixed", where(present, names_where(model, model.fixed)));
  add_field(fields, "at_bound", where(present, names_where(model, model.at_bound)));
  add_field(fields, "iterations", where(present, static_cast<long long>(fit.iterations)));
  add_field(fields, "refinements", where(present, static_cast<long long>(model.refinements)));
  add_field(fields, "converged", where(present, fit.converged));
  add_field(fields, "termination", where(present, model.termination));
  if (layout.intervals) {
    const bool intervals = present && !fit.lower.empty();
    add_field(fields, "interval_level", where(intervals, report.interval_level));
    add_field(fields, "lower", where(intervals, fit.lower), true, columns).column_names = names;
    add_field(fields, "upper", where(intervals, fit.upper), true, columns).column_names = names;
  }
}

// "NAME = VALUE" a parameter, "SE(NAME) = ...", and so on, for the user's
// own model; the fixed and held ones say so.
void add_model_lines(const FitReport& report, bool utf8, std::string& text) {
  const FitFigures& fit = report.fit;
  // The caller must have checked that the report has a model; there is no test here.
  const ModelFigures& model = *fit.model;
  const std::string response = message_text(model.response, utf8);
  const std::size_t count = model.names.size();
  // A fixed parameter is called fixed even if its bound flag is set too. Flag lists that are too
  // short count as not set.
  const auto held = [&](std::size_t k) {
    return k < model.fixed.size() && model.fixed[k]         ? " (fixed)"
           : k < model.at_bound.size() && model.at_bound[k] ? " (at its bound)"
                                                            : "";
  };
  // A missing entry reads as NaN and so prints as "undefined": a fit that left no coefficients
  // still has a line for each parameter.
  const auto at = [](const std::vector<double>& values, std::size_t k) {
    return k < values.size() ? values[k] : std::numeric_limits<double>::quiet_NaN();
  };
  if (model.transformed) {
    text += "fitted in " + response + ": the residuals, SSE and R² are of " + response + "\n";
  }
  text += value_or_undefined("R²", fit.r_squared);
  for (std::size_t k = 0; k < count; ++k) {
    text += model.names[k] + " = " + number_or_undefined(at(fit.coefficients, k)) + held(k) + "\n";
  }
  for (std::size_t k = 0; k < count; ++k) {
    text +=
        "SE(" + model.names[k] + ") = " + number_or_undefined(at(fit.standard_errors, k)) + "\n";
  }
  text += value_or_undefined("residual SD", fit.residual_sd);
  text += value_or_undefined("SSE", fit.sse);
  text += "R² space = " + response + "\n";
  if (report.weighted) {
    text += std::string("weights = 1/σ²") + (report.absolute_sigma ? " (σ known)" : "") + "\n";
  }
  if (std::isfinite(fit.condition)) {
    text += format("condition number = %.3g\n", fit.condition);
  }
  if (report.interval_level > 0.0 && fit.lower.size() == count) {
    const std::string label = percent(report.interval_level) + " CI";
    for (std::size_t k = 0; k < count; ++k) {
      text += label + "(" + model.names[k] + ") = " + number_or_undefined(fit.lower[k]) + " to " +
              number_or_undefined(fit.upper[k]) + "\n";
    }
  }
  // One iteration without refinements reads "(1 iteration, 0 refinements)"; a count of 0 takes the
  // plural.
  text += format("stopped: %s (%d iteration%s, %d refinement%s)\n", model.termination.c_str(),
                 fit.iterations, fit.iterations == 1 ? "" : "s", model.refinements,
                 model.refinements == 1 ? "" : "s");
}

}  // namespace

// "none" is the answer for FIT_NONE and for a state with no row in the model table alike.
std::string_view kind_name(std::int16_t fit_state) {
  const FitModelRow* row = fit_model_row(fit_state);
  return row != nullptr ? row->name : "none";
}

std::string_view equation_form(std::int16_t fit_state) {
  const FitModelRow* row = fit_model_row(fit_state);
  return row != nullptr ? row->equation : "";
}

std::string_view result_text(std::int16_t result) {
  switch (result) {
    case FIT_OK:
      return "ok";
    case FIT_ERR_NO_MEMORY:
      return "not enough memory";
    case FIT_ERR_SINGULAR:
      return "singular system";
    case FIT_ERR_SHAPE:
      return "too few points or terms";
    default:
      return "unknown result";
  }
}

namespace {

// Shared by both kinds of report as their last field. Without warnings it still has a value, an
// empty list: [] in JSON, an empty cell in a table.
void add_warnings_field(const FitReport& report, bool tables, bool utf8,
                        std::vector<ReportField>& fields) {
  std::vector<std::string> warnings;
  for (const std::string& warning : report.fit.warnings) {
    warnings.push_back(tables ? output_text(warning, utf8) : warning);
  }
  add_field(fields, "warnings", warnings);
}

}  // namespace

std::vector<ReportField> report_fields(const FitReport& report, const ReportLayout& layout) {
  const bool tables = layout.format == ReportFormat::kCsv || layout.format == ReportFormat::kTsv;
  const bool utf8 = layout.utf8;
  std::vector<ReportField> fields;
  // JSON keeps the name as given; tables show it as text output does.
  add_field(fields, "file", tables ? file_label(report.file, utf8) : report.file);
  // The bytes that cannot be decoded are lost in "file", so the hex digits are the way back to the
  // exact name. The field depends on the report, which only JSON allows: a table would lose its
  // alignment.
  if (!tables && !valid_utf8(report.file)) {
    add_field(fields, "file_hex", hex_bytes(report.file), false);
  }
  // The layout is asked, not report.fit.model, because the header's empty report has no model yet
  // needs the same columns as the rows.
  if (layout.model) {
    add_field(fields, "kind", std::string(kOwnModelKind));
    add_model_fields(report, layout, tables, fields);
    add_warnings_field(report, tables, utf8, fields);
    return fields;
  }
  add_field(fields, "kind", std::string(kind_name(report.fit.fit_state)));
  add_field(fields, "fit_state", static_cast<long long>(report.fit.fit_state));
  // A model with a fixed number of terms has no degree to show, so the field is left without a
  // value though report.degree is set.
  add_field(fields, "degree",
            counts_terms_by_degree(report.fit.fit_state)
                ? std::optional<FieldValue>(static_cast<long long>(report.degree))
                : std::nullopt);
  add_field(fields, "points", whole(report.points));
  add_field(fields, "result", static_cast<long long>(report.fit.code));
  add_field(fields, "result_text", std::string(result_text(report.fit.code)));
  add_field(fields, "r_squared", report.fit.r_squared);
  add_field(fields, "coefficients", report.fit.coefficients, true, layout.coefficient_columns);
  add_field(fields, "equation",
            tables ? output_text(equation_form(report.fit.fit_state), utf8)
                   : std::string(equation_form(report.fit.fit_state)));
  if (layout.precise) {
    add_precise_fields(report, layout, fields);
  }
  add_warnings_field(report, tables, utf8, fields);
  return fields;
}

std::string report_header(const ReportLayout& layout) {
  if (layout.format != ReportFormat::kCsv && layout.format != ReportFormat::kTsv) {
    return "";
  }
  // Running an empty report through report_fields takes the names and their order from the code
  // that makes the rows, so the two cannot drift apart.
  return table_row(report_fields(FitReport{}, layout), separator_of(layout.format), true);
}

std::string report_entry(const FitReport& report, const ReportLayout& layout, bool first) {
  switch (layout.format) {
    case ReportFormat::kText: {
      std::string text = first ? "" : "\n";
      text += fit_report_text(report, layout.utf8);
      return text;
    }
    case ReportFormat::kJson: {
      std::string text;
      for (const ReportField& field : report_fields(report, layout)) {
        // A field without a value is left out altogether, while one whose number is not finite
        // stays as null.
        if (field.value) {
          // `text` is empty only before the first field, which gets the opening brace. "file"
          // always has a value, so the brace is always written.
          text += text.empty() ? '{' : ',';
          text += json_string(field.name);
          text += ':';
          // Without UTF-8 output, characters beyond ASCII are written as escapes.
          text += json_value(*field.value, !layout.utf8);
        }
      }
      return text + "}\n";
    }
    case ReportFormat::kCsv:
    case ReportFormat::kTsv:
      return table_row(report_fields(report, layout), separator_of(layout.format), false);
  }
  // Each enumerator returns above; this is reached only by a value outside them.
  return "";
}

std::string fit_report_text(const FitReport& report, bool utf8) {
  // The report itself chooses the form here, as there is no layout to ask. The warnings are not
  // part of this text in either form.
  if (report.fit.model) {
    std::string text = file_label(report.file, utf8) + ": " + std::string(kOwnModelKind) + "\n";
    text += message_text(report.fit.model->formula, utf8) + "\n";
    add_model_lines(report, utf8, text);
    // The lines are put together in UTF-8, with signs such as ² and σ, and converted once, as a
    // whole.
    return output_text(text, utf8);
  }
  std::string text =
      file_label(report.file, utf8) + ": " + std::string(kind_name(report.fit.fit_state)) + "\n";
  // Without a model the report is its first line alone.
  if (report.fit.fit_state != FIT_NONE) {
    text += std::string(equation_form(report.fit.fit_state)) + "\n";
    add_menu_lines(report, text);
    if (report.precise) {
      add_precise_lines(report, text);
    }
  }
  return output_text(text, utf8);
}

std::string fit_report_json(const FitReport& report, bool utf8) {
  ReportLayout layout;
  layout.format = ReportFormat::kJson;
  layout.utf8 = utf8;
  layout.precise = report.precise;
  layout.model = report.fit.model.has_value();
  // `first` has no effect on JSON.
  return report_entry(report, layout, true);
}

std::string json_string(std::string_view text, bool ascii) {
  std::string out = "\"";
  while (!text.empty()) {
    const char c = text[0];
    // Decodes the character at the front of `text`, which shrinks from the front until it is
    // empty. A valid character must have a length of at least 1 or the loop would not end.
    const Utf8Character character = decode_utf8(text);
    const std::size_t length = character.length;
    if (character.status != Utf8Status::kValid) {
      out += "\\ufffd";
      // Moves on by a single byte, so that a valid character right after a bad byte is still
      // found. Two bad bytes in a row give two replacement characters.
      text.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      out += format("\\u%04x", static_cast<unsigned>(c));
    } else if (ascii && length > 1) {
      append_unicode_escape(out, character.value);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out + "\"";
}

}  // namespace batch
