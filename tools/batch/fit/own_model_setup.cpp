/*
 * Turns the texts of the model options into an OwnModel ready to fit, or reports the first mistake
 * and gives up. The formula is parsed first, because its parameter list gives every option its
 * valid names and the index k shared by all the vectors. Starts and fixed values are taken next,
 * then bounds, which are refused for a fixed parameter, and last each start is moved inside its
 * bounds with a note. each_assignment does the splitting and the name checks for all three options
 * and leaves the value to a callback.
 */
#include "tools/batch/fit/own_model_setup.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "numerics/model/formula.h"
#include "tools/batch/fit/fit_basics.h"

namespace batch {

namespace {

// Stands for a side of the bounds that was left open.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The parts of `text` between commas.
std::vector<std::string_view> comma_parts(std::string_view text) {
  // Empty parts are kept: "a=1,,b=2" gives three parts and an empty text gives one.
  // each_assignment then refuses the empty one because it has no equals sign.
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

// The whole text must be one number. std::from_chars ignores the locale and takes no leading blank
// or plus sign; "1.5x" leaves a rest and is refused, as are NaN and a value out of range. "inf" is
// accepted, so callers that need a finite number must check.
std::optional<double> number_from(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || next != end || std::isnan(value)) {
    return std::nullopt;
  }
  return value;
}

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

// The formula with a caret under the byte at `position`: control
// characters shown as blanks (and, without UTF-8, every other byte above
// ASCII as ?), the caret counted in characters.
std::string formula_with_caret(std::string_view formula, std::size_t position, bool utf8) {
  std::string shown;
  std::size_t column = 0;
  for (std::size_t i = 0; i < formula.size(); ++i) {
    const auto byte = static_cast<unsigned char>(formula[i]);
    // Bytes of the form 10xxxxxx continue a UTF-8 character and take no column of their own. An é
    // is two bytes, so a position of 2 just after it puts the caret in column 1.
    const bool continuation = utf8 && (byte & 0xC0U) == 0x80U;
    if (i < position && !continuation) {
      ++column;
    }
    // One blank for each control character, a tab included, keeps the text above as wide as the
    // columns counted for the caret.
    if (byte < 0x20 || byte == 0x7F) {
      shown += ' ';
    } else if (byte >= 0x80 && !utf8) {
      shown += '?';
    } else {
      shown += formula[i];
    }
  }
  return "  " + shown + "\n  " + std::string(column, ' ') + "^";
}

// The parameter that NAME=... of an option names; none after reporting.
std::optional<std::size_t> parameter_named(std::string_view option, std::string_view name,
                                           const numerics::Formula& formula, Reporter& reporter) {
  // An exact match, case included. The index found is also valid for model.parameters, which
  // follows the same order.
  const auto found = std::find(formula.parameters.begin(), formula.parameters.end(), name);
  if (found == formula.parameters.end()) {
    reporter.message(
        std::string(option) + ": " + message_text(name, reporter.utf8()) +
        " is not a parameter of the model (its parameters: " + listed(formula.parameters) + ")");
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - formula.parameters.begin());
}

// Each NAME=TEXT of a list of NAME=TEXT,... options, once a name; false
// after reporting.
template <typename Take>
bool each_assignment(std::string_view option, const std::vector<std::string>& values,
                     const numerics::Formula& formula, std::vector<bool>& given, Reporter& reporter,
                     Take&& take) {
  // The outer loop covers an option given several times, the inner one its comma list. `given`
  // spans both, so "a=1,a=2" is refused just like the same name in two separate options.
  for (const std::string& value : values) {
    for (const std::string_view part : comma_parts(value)) {
      // Split at the first equals sign: "a=b=1" names a and passes "b=1" on, which is then refused
      // as a number.
      const std::size_t equals = part.find('=');
      if (equals == std::string_view::npos) {
        reporter.message(std::string(option) + ": " + message_text(part, reporter.utf8()) +
                         " is not NAME=VALUE");
        return false;
      }
      const std::optional<std::size_t> k =
          parameter_named(option, part.substr(0, equals), formula, reporter);
      if (!k) {
        return false;
      }
      if (given[*k]) {
        reporter.message(std::string(option) + ": " + formula.parameters[*k] +
                         " is given more than once");
        return false;
      }
      given[*k] = true;
      // The callback reports its own errors, so a false is passed up without a further message.
      if (!take(*k, part.substr(equals + 1))) {
        return false;
      }
    }
  }
  return true;
}

// `started` is shared by the two options, so a parameter named in both can be caught, while
// given_start and given_fix each find repeats within one option.
bool take_starts(const OwnModelText& options, const numerics::Formula& formula, OwnModel& model,
                 std::vector<bool>& started, Reporter& reporter) {
  const auto take = [&](const char* option, bool fix) {
    // option and fix are captured by value because they are parameters of the outer lambda, which
    // has returned by the time this one runs. The references are to variables that live as long as
    // take_starts.
    return [&, option, fix](std::size_t k, std::string_view text) {
      const std::optional<double> value = number_from(text);
      if (!value || !std::isfinite(*value)) {
        reporter.message(std::string(option) + ": the value of " + formula.parameters[k] + ", " +
                         message_text(text, reporter.utf8()) + ", is not a finite number");
        return false;
      }
      // Only an earlier --start can have set this, as each_assignment has already refused a second
      // --fix of the same name.
      if (fix && started[k]) {
        reporter.message("--fix: " + formula.parameters[k] +
                         " has a --start too: a fixed parameter keeps the value of --fix");
        return false;
      }
      model.parameters[k].start = *value;
      model.parameters[k].fixed = fix;
      started[k] = true;
      return true;
    };
  };
  std::vector<bool> given_start(formula.parameters.size(), false);
  std::vector<bool> given_fix(formula.parameters.size(), false);
  // The && fixes the order: --start has to be complete before --fix for the conflict between them
  // to be seen.
  return each_assignment("--start", options.starts, formula, given_start, reporter,
                         take("--start", false)) &&
         each_assignment("--fix", options.fixes, formula, given_fix, reporter, take("--fix", true));
}

bool take_bounds(const OwnModelText& options, const numerics::Formula& formula, OwnModel& model,
                 Reporter& reporter) {
  std::vector<bool> bounded(formula.parameters.size(), false);
  return each_assignment(
      "--bounds", options.bounds, formula, bounded, reporter,
      [&](std::size_t k, std::string_view text) {
        const std::string& name = formula.parameters[k];
        numerics::ParameterSetup& setup = model.parameters[k];
        const std::size_t colon = text.find(':');
        // A colon in front leaves the lower side open and one at the end the upper: "0:" is 0 to
        // infinity, ":10" is -infinity to 10. Without a colon there is no upper bound to read, and
        // "5" is refused below.
        const std::optional<double> lower =
            colon == 0 ? std::optional(-kInfinity) : number_from(text.substr(0, colon));
        const std::optional<double> upper =
            colon == std::string_view::npos
                ? std::nullopt
                : (colon + 1 == text.size() ? std::optional(kInfinity)
                                            : number_from(text.substr(colon + 1)));
        if (!lower || !upper) {
          reporter.message("--bounds: " + name + "=" + message_text(text, reporter.utf8()) +
                           " is not NAME=LOW:HIGH (either may be left out: b=0: or b=:10)");
          return false;
        }
        // Equal bounds pass, since they still leave one value. start_notes relies on this check,
        // because std::clamp is undefined when the lower bound is above the upper.
        if (*lower > *upper) {
          reporter.message("--bounds: the bounds of " + name + " leave no value (" +
                           message_text(text, reporter.utf8()) + ")");
          return false;
        }
        // Works only because take_starts has run before and set the flag.
        if (setup.fixed) {
          reporter.message("--bounds: " + name + " is fixed (--fix)");
          return false;
        }
        setup.lower = *lower;
        setup.upper = *upper;
        return true;
      });
}

// The notes of the starts the setup chose: 1 where none was given, and a
// start moved inside its bounds.
std::vector<std::string> start_notes(const numerics::Formula& formula, OwnModel& model,
                                     const std::vector<bool>& started) {
  std::vector<std::string> notes;
  std::vector<std::string> unstarted;
  for (std::size_t k = 0; k < formula.parameters.size(); ++k) {
    numerics::ParameterSetup& setup = model.parameters[k];
    if (setup.fixed) {
      // A fixed parameter keeps its value and cannot have bounds, so there is nothing to move or
      // note.
      continue;
    }
    // With bounds of 2 to 5, a parameter without a --start goes from 1 to 2 and a given start of 9
    // goes to 5; either move is noted.
    const double inside = std::clamp(setup.start, setup.lower, setup.upper);
    const std::string& name = formula.parameters[k];
    if (!started[k]) {
      if (inside == setup.start) {
        unstarted.push_back(name);
      } else {
        notes.push_back(name + " has no --start: it starts at " + format("%.17g", inside) +
                        ", the nearest value to 1 within its bounds");
      }
    } else if (inside != setup.start) {
      // 17 significant digits identify a double exactly, so the note shows the very value used.
      notes.push_back("the start of " + name + ", " + format("%.17g", setup.start) +
                      ", lies outside its bounds: it starts at " + format("%.17g", inside));
    }
    // Stored after the notes are made, as they quote the start from before the move.
    setup.start = inside;
  }
  if (!unstarted.empty()) {
    // Names that simply start at 1 share a single note, placed ahead of those about moved starts.
    notes.insert(notes.begin(),
                 listed(unstarted) + (unstarted.size() == 1 ? " has no --start: it starts at 1"
                                                            : " have no --start: they start at 1"));
  }
  return notes;
}

}  // namespace

// Everything is built in a local model and moved out at the very end, so a false return leaves the
// caller's `model` as it was.
bool set_up_own_model(const OwnModelText& text, Reporter& reporter, OwnModel& model) {
  numerics::ParsedFormula parsed = numerics::parse_formula(text.formula);
  if (!parsed.ok()) {
    reporter.message("--model: " + parsed.error->message + "\n" +
                     formula_with_caret(text.formula, parsed.error->position, reporter.utf8()));
    return false;
  }
  OwnModel own;
  own.formula = std::move(parsed.formula);
  // One default setup for each parameter, in the formula's order; this has to exist before the
  // options write into it by index.
  own.parameters.assign(own.formula.parameters.size(), numerics::ParameterSetup{});
  own.absolute_sigma = text.absolute_sigma;
  own.max_iterations = text.max_iterations;
  own.interval_level = text.interval_level;
  std::vector<bool> started(own.parameters.size(), false);
  if (!take_starts(text, own.formula, own, started, reporter) ||
      !take_bounds(text, own.formula, own, reporter)) {
    return false;
  }
  // std::all_of is true for an empty list, so a formula without parameters would stop here too.
  if (std::all_of(own.parameters.begin(), own.parameters.end(),
                  [](const numerics::ParameterSetup& setup) { return setup.fixed; })) {
    reporter.message("--fix: every parameter of the model is fixed: there is nothing to fit");
    return false;
  }
  // Not only collects the notes: it also moves the starts in own.parameters inside their bounds,
  // which needs the bounds taken above.
  own.notes = start_notes(own.formula, own, started);
  model = std::move(own);
  return true;
}

std::vector<std::string> predictor_names(const OwnModel& model) {
  std::vector<std::string> names;
  for (int j = 0; j < model.formula.predictors; ++j) {
    names.push_back(numerics::predictor_name(model.formula, j));
  }
  return names;
}

}  // namespace batch
