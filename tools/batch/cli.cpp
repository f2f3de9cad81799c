// CLI11 reports parse errors and --help by exceptions; they are caught here,
// around the parse, and nowhere else.
#include "tools/batch/cli.h"

#include <CLI/CLI.hpp>
#include <map>
#include <sstream>
#include <string>

#include "tools/batch/precise_fit.h"
#include "tools/batch/report.h"

namespace batch {

namespace {

const std::map<std::string, FitType>& fit_types() {
  static const std::map<std::string, FitType> types{
      {"linear", FIT_LINEAR}, {"exponential", FIT_EXPONENTIAL}, {"logarithmic", FIT_LOGARITHMIC},
      {"power", FIT_POWER},   {"polynomial", FIT_POLYNOMIAL},   {"best", FIT_BEST},
      {"none", FIT_NONE}};
  return types;
}

// The kind and degree options of fit and plot.
struct ModelOptions {
  std::string type;
  int degree = 0;
  CLI::Option* type_option = nullptr;
  CLI::Option* degree_option = nullptr;
};

void add_model_options(CLI::App& command, ModelOptions& model) {
  model.type_option =
      command.add_option("--type", model.type, "Kind of fit (default: the data file's, else best)")
          ->check(CLI::IsMember(fit_types()))
          ->type_name("KIND");
  model.degree_option =
      command
          .add_option("--degree", model.degree,
                      "Polynomial degree: 0 to 9, with --precise 0 to 20 (default: the data "
                      "file's, else 2)")
          ->check(CLI::Range(0, kMaxPreciseDegree))
          ->type_name("N");
}

std::optional<FitType> chosen_type(const ModelOptions& model) {
  if (model.type_option->count() == 0) {
    return std::nullopt;
  }
  return fit_types().at(model.type);
}

std::optional<int> chosen_degree(const ModelOptions& model) {
  if (model.degree_option->count() == 0) {
    return std::nullopt;
  }
  return model.degree;
}

constexpr const char* kDescription =
    "Fits curves to x-y data and plots them as the interactive quorvex program does, "
    "for scripts and pipelines.\n"
    "A FILE is a quorvex data file (.VNT) or a text file of x-y pairs, one pair a line, "
    "separated by a comma, a semicolon, a tab or blanks; - reads standard input.\n"
    "Exit codes: 0 success, 1 a file cannot be read or written, 2 bad usage.";

constexpr const char* kFitDescription =
    "Fit each FILE and print the kind, the equation form, R² and the coefficients as the "
    "main menu shows them, or one JSON object per file.";

void print_parse_error(const CLI::App& app, const CLI::ParseError& error, const Streams& streams) {
  std::ostringstream out;
  std::ostringstream err;
  app.exit(error, out, err);
  std::fputs(out.str().c_str(), streams.out);
  if (!err.str().empty()) {
    std::fputs(("quorvex-batch: " + err.str()).c_str(), streams.err);
  }
}

}  // namespace

int batch_main(int argc, const char* const* argv, const Streams& streams) {
  CLI::App app(kDescription, "quorvex-batch");
  app.require_subcommand(1);
  app.set_version_flag("--version", "quorvex-batch " QUORVEX_BATCH_VERSION);

  FitOptions fit;
  ModelOptions fit_model;
  CLI::App* fit_command = app.add_subcommand("fit", kFitDescription);
  fit_command->add_option("FILE", fit.files, "Data files (.VNT) or text files of x-y pairs")
      ->required();
  add_model_options(*fit_command, fit_model);
  fit_command->add_flag("--json", fit.json, "One JSON object per file on its own line");
  fit_command->add_flag("--precise", fit.precise,
                        "Points as doubles, Householder QR; also adjusted R², residual SD and "
                        "standard errors");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    print_parse_error(app, error, streams);
    return error.get_exit_code() == 0 ? kExitOk : kExitUsage;
  }

  Reporter reporter(streams.err);
  if (fit_command->parsed()) {
    fit.type = chosen_type(fit_model);
    fit.degree = chosen_degree(fit_model);
    if (fit.degree && *fit.degree > kMaxCoefficients - 1 && !fit.precise) {
      reporter.message("--degree: at most 9 without --precise");
      return kExitUsage;
    }
    return run_fit_command(fit, streams);
  }
  return kExitUsage;
}

}  // namespace batch
