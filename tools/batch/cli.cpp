// CLI11 reports parse errors and --help by exceptions; they are caught here,
// around the parse, and nowhere else.
#include "tools/batch/cli.h"

#include <CLI/CLI.hpp>
#include <array>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "core/fit_models.h"
#include "core/limits.h"
#include "tools/batch/convert_command.h"
#include "tools/batch/outputs.h"
#include "tools/batch/plot_command.h"
#include "tools/batch/precise_fit.h"
#include "tools/batch/report.h"

namespace batch {

namespace {

// The models of the model table by name, best fit and none.
const std::map<std::string, FitType>& fit_types() {
  // Built on the first call and kept until the program ends, so the --type check and chosen_type
  // look names up in one table.
  static const std::map<std::string, FitType> types = [] {
    std::map<std::string, FitType> names{{"best", FIT_BEST}, {"none", FIT_NONE}};
    for (const FitModelRow& row : fit_models()) {
      // emplace leaves an existing key alone, so a model row named "best" or "none" would not
      // replace the two entries above.
      names.emplace(row.name, static_cast<FitType>(row.fit_state));
    }
    return names;
  }();
  return types;
}

// The kind and degree options of fit and plot.
struct ModelOptions {
  std::string type;
  // 0 is itself a degree the user may ask for, so this value cannot show that --degree was left
  // out; the count of degree_option does.
  int degree = 0;
  CLI::Option* type_option = nullptr;
  CLI::Option* degree_option = nullptr;
};

// CLI11 keeps references to the fields of model and fills them during the parse, so model must
// stay at its address until then. The callers pass different limits: fit the precise solver's,
// plot the one for the ordinary coefficients.
void add_model_options(CLI::App& command, ModelOptions& model, int max_degree,
                       const char* degree_help) {
  model.type_option =
      command.add_option("--type", model.type, "Kind of fit (default: the data file's, else best)")
          ->check(CLI::IsMember(fit_types()))
          ->type_name("KIND");
  model.degree_option = command.add_option("--degree", model.degree, degree_help)
                            ->check(CLI::Range(0, max_degree))
                            ->type_name("N");
}

// An empty result means that --type was not given, which differs from --type none: that returns
// FIT_NONE.
std::optional<FitType> chosen_type(const ModelOptions& model) {
  if (model.type_option->count() == 0) {
    return std::nullopt;
  }
  // at() finds the name, because IsMember has already refused one that is not a key of this table.
  return fit_types().at(model.type);
}

// "--degree 0" returns 0 and a missing --degree returns nothing, so the count is tested and not
// the number.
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

constexpr const char* kPlotDescription =
    "Draw the plot that the interactive program draws for this work (its plot settings, "
    "titles and axis values, unless an option overrides them) and write it as PNG (the "
    "mode's pixels, one bit a pixel in the two-colour modes) or as the PCX file that "
    "Save-PCX writes.";

constexpr const char* kConvertDescription =
    "Convert IN to OUT, chosen by the extension of OUT: a PCX image to .png (through the "
    "program's own loader), x-y pairs to a .vnt data file (as Save writes it), a data file "
    "to .csv (or .txt) pairs.";

// A switch with its negation, e.g. --grid and --no-grid.
struct Switch {
  CLI::Option* on = nullptr;
  CLI::Option* off = nullptr;
};

// The name "grid" makes --grid and --no-grid. Two flags are needed because there are three cases:
// on, off and not said. Since they exclude each other, giving both is a parse error.
Switch add_switch(CLI::App& command, const std::string& name, const std::string& what) {
  Switch option;
  option.on = command.add_flag("--" + name)
                  ->description("Turn " + what + " on (default: the data file's, else off)");
  option.off = command.add_flag("--no-" + name)->description("Turn " + what + " off");
  option.on->excludes(option.off);
  return option;
}

// An empty result leaves the choice to the data file. The order of the tests does not matter, as
// the parse lets no more than one of the flags through.
std::optional<bool> switch_value(const Switch& option) {
  if (option.on->count() > 0) {
    return true;
  }
  if (option.off->count() > 0) {
    return false;
  }
  return std::nullopt;
}

// The parse writes into these fields through references taken in add_plot_command, so the struct
// must not be moved or copied between that call and the end of the parse.
struct PlotCommand {
  CLI::App* command = nullptr;
  PlotOptions options;
  ModelOptions model;
  // 0 is not a mode the --mode check accepts, so it reaches the plot options only when --mode was
  // not given.
  int mode = 0;
  Switch grid;
  Switch log_x;
  Switch log_y;
  // Each option with the text it fills. The order is title, subtitle, x title, y title, and
  // finish_plot_options relies on it.
  std::array<std::pair<CLI::Option*, std::string>, 4> titles{};
};

void add_plot_command(CLI::App& app, PlotCommand& plot) {
  plot.command = app.add_subcommand("plot", "Draw the plot of a piece of work as PNG or PCX");
  plot.command->footer(kPlotDescription);
  plot.command->add_option("FILE", plot.options.file, "A data file (.VNT) or x-y pairs")
      ->required();
  plot.command->add_option("-o,--output", plot.options.output, "OUT.png or OUT.pcx")
      ->required()
      ->type_name("OUT");
  // A polynomial of degree n has n + 1 coefficients, so the highest degree is one below the
  // coefficient limit.
  add_model_options(*plot.command, plot.model, kMaxCoefficients - 1,
                    "Polynomial degree, 0 to 9 (default: the data file's, else 2)");
  plot.command
      ->add_option("--mode", plot.mode,
                   "Graphics mode: 17 (640x480), 15 (640x350), 6 (640x200) "
                   "or 8 (720x348) (default: 17)")
      ->check(CLI::IsMember({17, 15, 6, 8}));
  plot.grid = add_switch(*plot.command, "grid", "grid lines");
  plot.log_x = add_switch(*plot.command, "log-x", "the logarithmic x axis");
  plot.log_y = add_switch(*plot.command, "log-y", "the logarithmic y axis");
  const std::array<std::pair<const char*, const char*>, 4> titles{{
      {"--title", "Main title"},
      {"--subtitle", "Subtitle"},
      {"--x-title", "X axis title"},
      {"--y-title", "Y axis title"},
  }};
  for (std::size_t i = 0; i < titles.size(); ++i) {
    plot.titles[i].first =
        plot.command->add_option(titles[i].first, plot.titles[i].second, titles[i].second)
            ->type_name("TEXT");
  }
}

// The plot options after parsing; false after reporting a bad one.
bool finish_plot_options(PlotCommand& plot, Reporter& reporter) {
  PlotOptions& options = plot.options;
  const OutputKind kind = output_kind(options.output);
  // The check follows the parse because CLI11 takes OUT as plain text. A kind that is known but is
  // no image is refused here too.
  if (kind != OutputKind::kPng && kind != OutputKind::kPcx) {
    reporter.message("--output: " + options.output + " does not end in .png or .pcx");
    return false;
  }
  options.type = chosen_type(plot.model);
  options.degree = chosen_degree(plot.model);
  options.mode = static_cast<std::int16_t>(plot.mode);
  options.grid = switch_value(plot.grid);
  options.log_x = switch_value(plot.log_x);
  options.log_y = switch_value(plot.log_y);
  // Must list the fields in the order of the names in add_plot_command, since the loop pairs them
  // by index.
  std::array<std::optional<std::string>*, 4> fields{&options.title, &options.subtitle,
                                                    &options.x_title, &options.y_title};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& [option, text] = plot.titles[i];
    // A title that was not given leaves its field empty, so that the one from the data file can
    // stand.
    if (option->count() == 0) {
      continue;
    }
    *fields[i] = title_in_cp437(text);
    if (!*fields[i]) {
      reporter.message(option->get_name() +
                       ": a title holds at most 69 characters of code page 437, no tabs or "
                       "line ends");
      return false;
    }
  }
  return true;
}

void print_parse_error(const CLI::App& app, const CLI::ParseError& error, const Streams& streams) {
  std::ostringstream out;
  std::ostringstream err;
  // exit() writes help and version text to the first stream and errors to the second. Strings
  // catch both, because Streams holds C files and the error text gets the tool's name in front.
  // Its return value is dropped; batch_main picks the exit code itself.
  app.exit(error, out, err);
  std::fputs(out.str().c_str(), streams.out);
  if (!err.str().empty()) {
    std::fputs(("quorvex-batch: " + err.str()).c_str(), streams.err);
  }
}

}  // namespace

int batch_main(int argc, const char* const* argv, const Streams& streams) {
  CLI::App app(kDescription, "quorvex-batch");
  // Exactly one command must be given; the chain of tests after the parse depends on it.
  app.require_subcommand(1);
  app.set_version_flag("--version", "quorvex-batch " QUORVEX_BATCH_VERSION);

  FitOptions fit;
  ModelOptions fit_model;
  CLI::App* fit_command = app.add_subcommand("fit", "Fit curves and print R² and the coefficients");
  fit_command->footer(kFitDescription);
  fit_command->add_option("FILE", fit.files, "Data files (.VNT) or text files of x-y pairs")
      ->required();
  // The limit here is the precise one, because --precise may follow --degree on the command line.
  // The lower limit is applied after the parse, when both are known.
  add_model_options(*fit_command, fit_model, kMaxPreciseDegree,
                    "Polynomial degree: 0 to 9, with --precise 0 to 20 (default: the data "
                    "file's, else 2)");
  fit_command->add_flag("--json", fit.json, "One JSON object per file on its own line");
  fit_command->add_flag("--precise", fit.precise,
                        "Points as doubles, Householder QR; also adjusted R², residual SD and "
                        "standard errors");

  PlotCommand plot;
  add_plot_command(app, plot);

  ConvertOptions convert;
  CLI::App* convert_command =
      app.add_subcommand("convert", "Convert PCX to PNG, pairs to .VNT, .VNT to CSV");
  convert_command->footer(kConvertDescription);
  convert_command->add_option("IN", convert.input, "A PCX image, a data file or x-y pairs")
      ->required();
  convert_command->add_option("OUT", convert.output, "OUT.png, OUT.vnt or OUT.csv")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    print_parse_error(app, error, streams);
    // --help and --version also arrive as exceptions, with exit code 0, and count as success.
    // CLI11's various error codes all become the one for bad usage.
    return error.get_exit_code() == 0 ? kExitOk : kExitUsage;
  }

  Reporter reporter(streams.err);
  if (fit_command->parsed()) {
    fit.type = chosen_type(fit_model);
    fit.degree = chosen_degree(fit_model);
    // "--degree 12" alone stops here, while "--degree 12 --precise" goes on. An absent degree is
    // not tested, as the data file's or the default applies.
    if (fit.degree && *fit.degree > kMaxCoefficients - 1 && !fit.precise) {
      reporter.message("--degree: at most 9 without --precise");
      return kExitUsage;
    }
    return run_fit_command(fit, streams);
  }
  if (plot.command->parsed()) {
    // finish_plot_options has already written its message when it returns false, so only the exit
    // code is left to give.
    return finish_plot_options(plot, reporter) ? run_plot_command(plot.options, streams)
                                               : kExitUsage;
  }
  if (convert_command->parsed()) {
    const OutputKind kind = output_kind(convert.output);
    // A PCX name is a known kind, but convert reads PCX and does not write it, so it is refused
    // like an unknown ending.
    if (kind == OutputKind::kUnknown || kind == OutputKind::kPcx) {
      reporter.message("OUT: " + convert.output + " does not end in .png, .vnt, .csv or .txt");
      return kExitUsage;
    }
    return run_convert_command(convert, streams);
  }
  return kExitUsage;
}

}  // namespace batch
