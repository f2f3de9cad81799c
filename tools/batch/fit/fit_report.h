// The outcome of a fit as the batch tool prints it, in one place: the lines of
// the main menu's boxes, one JSON object, or one row of a CSV or TSV table.
// Every format but text is made from one list of fields (report_fields), so
// a new field is added there once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/batch/fit/fit_figures.h"

namespace batch {

// One file's report: the file, its count of points, how it was fitted, and
// the figures of its fit.
struct FitReport {
  std::string file;  // as given; "-" is standard input
  int degree = 2;    // the polynomial's; shown only for a model whose terms it counts
  std::size_t points = 0;
  bool precise = false;         // the precise solver's figures
  bool weighted = false;        // by 1/σ²
  bool absolute_sigma = false;  // σ known: the covariance not scaled
  double interval_level = 0.0;  // of fit.lower and fit.upper; 0: none
  FitFigures fit;
};

enum class ReportFormat { kText, kJson, kCsv, kTsv };

// What the reports of one run share.
struct ReportLayout {
  ReportFormat format = ReportFormat::kText;
  bool utf8 = true;        // else text, CSV and TSV are ASCII and JSON escapes the rest
  bool precise = false;    // the precise solver's fields too
  bool intervals = false;  // and the intervals' bounds
  bool in_y = false;       // and the fits in y
  // CSV and TSV: the columns coefficient_0 ... (and standard_error_0 ...),
  // the most terms a fit of this run can have.
  std::size_t coefficient_columns = 10;
  // The fits of the user's own model (--model), whose parameters, by these
  // names, are the coefficients' columns: coefficients_NAME, ...
  bool model = false;
  std::vector<std::string> parameter_names;
};

// A field's value: null, text, a whole number, a number (null when not
// finite), a list of numbers, a truth value or a list of texts (in tables
// joined by "; ").
using FieldValue = std::variant<std::monostate, std::string, long long, double, std::vector<double>,
                                bool, std::vector<std::string>>;

struct ReportField {
  std::string_view name;
  std::optional<FieldValue> value;  // none: absent from JSON, an empty cell in a table
  bool in_tables = true;            // false: JSON only
  std::size_t columns = 1;          // in tables, for a list: name_0 ... name_{columns-1}
  // In tables, the columns of a list named name_NAME by these rather than
  // by their numbers.
  const std::vector<std::string>* column_names = nullptr;
};

// The fields of a report in their order; the same names for every report of
// one layout, so they also make the tables' header.
std::vector<ReportField> report_fields(const FitReport& report, const ReportLayout& layout);

// What comes before the first report: the header row of CSV and TSV.
std::string report_header(const ReportLayout& layout);
// One report, ending with "\n"; text puts a blank line before every report
// but the first.
std::string report_entry(const FitReport& report, const ReportLayout& layout, bool first);

// The name of the model in the model table ("linear", ...), or "none";
// "model" is the kind of the user's own model.
std::string_view kind_name(std::int16_t fit_state);
inline constexpr std::string_view kOwnModelKind = "model";
// The model's equation in plain UTF-8 ("y = A∙x + B", ...); empty for none.
std::string_view equation_form(std::int16_t fit_state);
// What a result code means: "ok", "not enough memory", ...
std::string_view result_text(std::int16_t result);

// "FILE: KIND", the equation form, then "R² = ...", "A = ...", "B = ..." (or
// "A_0 = ..." and on) formatted as the menu's result box formats them; with
// the precise solver also the adjusted R², the residual standard deviation,
// the standard errors, the space of R², the condition number, the intervals
// and the fit in y. Each line ends with "\n".
std::string fit_report_text(const FitReport& report, bool utf8 = true);
// One JSON object on one line (ending with "\n"); every number as %.17g,
// null where it is not finite. A file name that is not UTF-8 is written with
// U+FFFD in "file" and exactly, as hex digits of its bytes, in "file_hex".
std::string fit_report_json(const FitReport& report, bool utf8 = true);

// `text` as a JSON string literal; bytes that are not UTF-8 become U+FFFD;
// with `ascii`, every character above U+007F as \u escapes.
std::string json_string(std::string_view text, bool ascii = false);

}  // namespace batch
