/*
 * Turns the command-line text for a user's own formula and for the choice of file columns into
 * checked values. The options are first registered on a CLI11 command, which fills the option
 * structs as it parses; the finishing functions run after that. The model has to be finished
 * before the columns, because its predictor names decide which column names are accepted and
 * required. Bad column text is reported through the Reporter and ends in a false return.
 */
#include "tools/batch/cli/model_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <string_view>
#include <system_error>
#include <utility>

#include "tools/batch/fit/own_model_setup.h"

namespace batch {

namespace {

// The parts of `text` between commas.
std::vector<std::string_view> comma_parts(std::string_view text) {
  // Empty parts are kept: "x=1," gives "x=1" and "", and empty text gives one empty part, so a
  // stray comma reaches the caller's checks. The parts are views into the caller's text, which
  // must outlive them.
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t comma = text.find(',');
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) {
      return parts;
    }
    text.remove_prefix(comma + 1);
  }
}

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

// "X,Y" (or "X,Y,SIGMA" where `with_sigma`): the 1-based fields of x and y,
// and of the standard deviation of y, in a file of pairs.
std::optional<PairColumns> columns_from(const std::string& text, bool with_sigma) {
  PairColumns columns;
  columns.chosen = true;
  // The pointers let one loop fill x, y and sigma in the order they are written.
  std::array<std::size_t*, 3> fields{&columns.x, &columns.y, &columns.sigma};
  const char* p = text.data();
  const char* const end = p + text.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      // Only the third field may be absent: "2,3" ends here with sigma untouched, while "2" alone
      // fails the comma test below.
      if (i == 2 && p == end) {
        break;  // no σ
      }
      if (p == end || *p != ',' || (i == 2 && !with_sigma)) {
        return std::nullopt;
      }
      ++p;
    }
    // from_chars takes no leading space or sign and reports overflow as an error, so "1, 2" and
    // "+1,2" are refused.
    const auto [next, error] = std::from_chars(p, end, *fields[i]);
    if (error != std::errc{} || *fields[i] < 1 || *fields[i] > PairColumns::kMaxColumn) {
      return std::nullopt;
    }
    p = next;
  }
  // Text left after the third number, as in "1,2,3,4", makes the whole choice invalid.
  return p == end ? std::optional(columns) : std::nullopt;
}

// The names a file's columns may have: the predictors (x, or x1, x2, ...),
// y and, where taken, sigma.
std::vector<std::string> column_names(const std::vector<std::string>& predictors, bool with_sigma) {
  std::vector<std::string> names = predictors;
  names.emplace_back("y");
  if (with_sigma) {
    names.emplace_back("sigma");
  }
  return names;
}

// The name as the model calls it: x1 for x, and x for x1, where the model
// has one predictor named the other way.
std::string predictor_alias(std::string name, const std::vector<std::string>& predictors) {
  if (predictors.size() == 1 && (name == "x" || name == "x1")) {
    return predictors[0];
  }
  return name;
}

// "x1=2,x2=3,y=1,sigma=4": the fields by name; false after reporting.
bool named_columns(const ColumnsOption& given, const std::vector<std::string>& predictors,
                   PairColumns& columns, Reporter& reporter) {
  const std::vector<std::string> names = column_names(predictors, given.with_sigma);
  // Returns false so that each failed check can report and leave in one statement.
  const auto bad = [&](const std::string& why) {
    reporter.message("--columns: " + message_text(given.text, reporter.utf8()) + ": " + why);
    return false;
  };
  std::map<std::string, std::size_t, std::less<>> fields;
  for (const std::string_view part : comma_parts(given.text)) {
    const std::size_t equals = part.find('=');
    // The alias is applied before the lookups below, so they see only the model's own spelling.
    // Without an equals sign the whole part becomes the name, and the check below refuses it.
    const std::string name = predictor_alias(std::string(part.substr(0, equals)), predictors);
    std::size_t field = 0;
    const std::string_view number =
        equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1);
    const auto [next, error] = std::from_chars(number.data(), number.data() + number.size(), field);
    // The number must use up its whole part: "x=2a" parses as 2 but stops at the "a" and is
    // refused.
    if (equals == std::string_view::npos || error != std::errc{} ||
        next != number.data() + number.size() || field < 1 || field > PairColumns::kMaxColumn) {
      return bad("each column is NAME=FIELD, the field from 1 to " +
                 std::to_string(PairColumns::kMaxColumn));
    }
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      return bad(message_text(name, reporter.utf8()) + " is not one of " + listed(names));
    }
    // emplace leaves an existing entry alone and says so. With one predictor "x=1,x1=2" is caught
    // here too, as both names have become the same key.
    if (!fields.emplace(name, field).second) {
      return bad(name + " is named twice");
    }
  }
  for (const std::string& name : names) {
    // Sigma is optional; the other names must be present, which is what keeps the at() calls below
    // from throwing.
    if (name != "sigma" && !fields.contains(name)) {
      return bad("the field of " + name + " is missing");
    }
  }
  // The result is written only once every check has passed, so a failure leaves the caller's
  // columns as they were.
  columns = PairColumns{};
  columns.chosen = true;
  columns.y = fields.at("y");
  // A model of no predictor reads its x from y's field: a line needs no more.
  columns.x = predictors.empty() ? columns.y : fields.at(predictors[0]);
  for (std::size_t j = 1; j < predictors.size(); ++j) {
    columns.more_x.push_back(fields.at(predictors[j]));
  }
  // Field numbers start at 1, so 0 is free to mean that no sigma field was given.
  columns.sigma = fields.contains("sigma") ? fields.at("sigma") : 0;
  return true;
}

}  // namespace

// CLI11 keeps references to the fields of `options` and writes to them while parsing, so the
// struct must stay in place until then. The needs() calls make the parse fail when one of the
// other options comes without --model.
void add_own_model_options(CLI::App& command, OwnModelOptions& options) {
  options.model =
      command
          .add_option("--model", options.formula,
                      "Fit your own formula, y = ... in x (or x1, x2, ...) and parameters, say "
                      "'y = a*exp(k*x) + c' (the man page has the language)")
          ->type_name("EXPRESSION");
  command
      .add_option("--start", options.starts,
                  "Starting values of the parameters, NAME=VALUE,... (default 1 each)")
      ->type_name("NAME=VALUE,...")
      ->needs(options.model);
  command
      .add_option("--fix", options.fixes,
                  "Hold parameters at these values, NAME=VALUE,...; not fitted")
      ->type_name("NAME=VALUE,...")
      ->needs(options.model);
  command
      .add_option("--bounds", options.bounds,
                  "Keep parameters within bounds, NAME=LOW:HIGH,... (either may be left out)")
      ->type_name("NAME=LOW:HIGH,...")
      ->needs(options.model);
  options.max_iterations_option =
      command
          .add_option("--max-iterations", options.max_iterations,
                      "Steps of the fit before it gives up (default 1000)")
          ->check(CLI::Range(1, 1000000))
          ->type_name("N")
          ->needs(options.model);
}

bool finish_own_model(const OwnModelOptions& options, bool absolute_sigma, double interval_level,
                      Reporter& reporter, std::optional<OwnModel>& model) {
  model.reset();
  // No --model is a success that leaves `model` empty; callers tell it from a failure by the
  // return value.
  if (options.model->count() == 0) {
    return true;
  }
  OwnModelText text;
  text.formula = options.formula;
  text.starts = options.starts;
  text.fixes = options.fixes;
  text.bounds = options.bounds;
  text.max_iterations = options.max_iterations;
  text.absolute_sigma = absolute_sigma;
  text.interval_level = interval_level;
  // Built aside, so that `model` stays empty if the set-up fails.
  OwnModel own;
  if (!set_up_own_model(text, reporter, own)) {
    return false;
  }
  model = std::move(own);
  return true;
}

// Settles the columns from --columns, or from the model's predictors, and then adds --sigma. With
// neither option and at most one predictor, `columns` keeps what the caller passed in. After a
// false return it may already be changed, since the --sigma conflict is found last.
bool finish_columns(const ColumnsOption& given, const OwnModel* model, PairColumns& columns,
                    Reporter& reporter) {
  const std::vector<std::string> predictors =
      model != nullptr ? predictor_names(*model) : std::vector<std::string>{"x"};
  if (given.option->count() > 0) {
    // An equals sign anywhere selects the form by name; plain numbers are accepted only for models
    // of at most one predictor.
    if (given.text.find('=') != std::string::npos) {
      if (!named_columns(given, predictors, columns, reporter)) {
        return false;
      }
    } else if (predictors.size() > 1) {
      // For predictors x1 and x2 the example reads "x1=1,x2=2,y=3".
      std::string example;
      for (std::size_t j = 0; j < predictors.size(); ++j) {
        example += predictors[j] + "=" + std::to_string(j + 1) + ",";
      }
      example += "y=" + std::to_string(predictors.size() + 1);
      reporter.message("--columns: a model of several predictors names the field of each, " +
                       example + " say");
      return false;
    } else {
      const std::optional<PairColumns> chosen = columns_from(given.text, given.with_sigma);
      if (!chosen) {
        reporter.message("--columns: " + file_label(given.text, reporter.utf8()) + " is not " +
                         (given.with_sigma ? "two or three field numbers X,Y[,SIGMA]"
                                           : "two field numbers X,Y") +
                         " from 1 to " + std::to_string(PairColumns::kMaxColumn) +
                         ", or the fields by name, x=1,y=2" + (given.with_sigma ? ",sigma=3" : ""));
        return false;
      }
      columns = *chosen;
    }
  } else if (predictors.size() > 1) {
    // x1 ... xk, then y, by default.
    columns = PairColumns{};
    columns.chosen = true;
    columns.x = 1;
    // With three predictors x is field 1, more_x holds 2 and 3, and y is field 4.
    for (std::size_t j = 1; j < predictors.size(); ++j) {
      columns.more_x.push_back(j + 1);
    }
    columns.y = predictors.size() + 1;
  }
  // The pointer may be null, which counts as --sigma not given.
  if (given.sigma_option != nullptr && given.sigma_option->count() > 0) {
    // A nonzero field here means sigma is already set, for instance by the third number of
    // "1,2,3".
    if (columns.sigma != 0) {
      reporter.message(
          "--sigma: the standard deviation's field is given twice (--sigma and --columns)");
      return false;
    }
    columns.sigma = given.sigma;
    columns.chosen = true;
  }
  return true;
}

}  // namespace batch
