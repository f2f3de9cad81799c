// CLI11 reports parse errors and --help by exceptions; they are caught here,
// around the parse, and nowhere else.
#include "tools/batch/cli/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/codes.h"
#include "core/fit_models.h"
#include "core/limits.h"
#include "core/pairs_reader.h"
#include "tools/batch/cli/model_options.h"
#include "tools/batch/fit/fit_command.h"
#include "tools/batch/fit/fit_report.h"
#include "tools/batch/fit/own_model_setup.h"
#include "tools/batch/fit/precise_fit.h"
#include "tools/batch/input/file_io.h"
#include "tools/batch/input/report.h"
#include "tools/batch/pc/convert_command.h"
#include "tools/batch/pc/outputs.h"
#include "tools/batch/pc/plot_command.h"

namespace batch {

namespace {

// The models of the model table by name, best fit and none.
const std::map<std::string, FitType>& fit_types() {
  // A local static is filled once, at the first call, and the reference returned stays valid until
  // the program ends.
  static const std::map<std::string, FitType> types = [] {
    std::map<std::string, FitType> names{{"best", FIT_BEST}, {"none", FIT_NONE}};
    for (const FitModelRow& row : fit_models()) {
      // Names already present win: a row called "best" or "none" would be ignored here.
      names.emplace(row.name, static_cast<FitType>(row.fit_state));
    }
    return names;
  }();
  return types;
}

// The kind and degree options of fit and plot.
struct ModelOptions {
  // Meaningful only when type_option has a count above 0; the same holds for degree, whose
  // starting 0 is also a degree one can ask for.
  std::string type;
  int degree = 0;
  CLI::Option* type_option = nullptr;
  CLI::Option* degree_option = nullptr;
};

// Stores references to model's fields in the command, so model has to outlive the parse without
// moving. The option pointers are kept as well, since the count of each tells "not given" from a
// value.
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

// Nothing is returned when the user did not choose, so that the data file's kind or a best fit can
// apply; "--type none" is a choice and returns FIT_NONE.
std::optional<FitType> chosen_type(const ModelOptions& model) {
  if (model.type_option->count() == 0) {
    return std::nullopt;
  }
  // The lookup cannot fail after a successful parse, because the option was checked against the
  // keys of this same table.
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
    "separated by a comma, a semicolon, a tab or blanks (a # starts a comment); - reads "
    "standard input.\n"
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

// The plain form for plot and convert. The text is only stored here; finish_columns turns it into
// field numbers after the parse, when it is known whether there is a model of the user's own.
void add_columns_option(CLI::App& command, ColumnsOption& columns) {
  columns.option = command
                       .add_option("--columns", columns.text,
                                   "The fields of x and y in a file of pairs, from 1 (default: "
                                   "1,2, a line of exactly two numbers)")
                       ->type_name("X,Y");
}

// The form for fit, where a third field may hold the standard deviations. The sigma field can thus
// come from --columns or from --sigma, so later code tests the finished columns and not the
// --sigma option.
void add_columns_and_sigma_options(CLI::App& command, ColumnsOption& columns) {
  columns.with_sigma = true;
  columns.option = command
                       .add_option("--columns", columns.text,
                                   "The fields of x and y in a file of pairs, from 1, and of the "
                                   "standard deviation of y if a third is given, or by name, "
                                   "x=1,y=3,sigma=4 (with --model x1=..,x2=.. for each "
                                   "predictor) (default: 1,2, a line of exactly two numbers)")
                       ->type_name("X,Y[,SIGMA]");
  columns.sigma_option =
      command
          .add_option("--sigma", columns.sigma,
                      "The field of the standard deviation of each y (above 0): the points are "
                      "weighted by 1/sigma^2; implies --precise")
          ->check(CLI::Range(std::size_t{1}, PairColumns::kMaxColumn))
          ->type_name("COLUMN");
}

// Shared by the tool and its commands, so the version can be asked for before or after the command
// word.
constexpr const char* kVersionFlags = "-v,--version";
constexpr const char* kVersionText = "quorvex-batch " QUORVEX_BATCH_VERSION;

// What every command takes besides its own options.
void add_common_options(CLI::App& command, bool& quiet) {
  // fit, plot and convert bind their --quiet to the same bool. That works because a run has just
  // one command, and batch_main can read the result without asking which one it was.
  command.set_version_flag(kVersionFlags, kVersionText, "Show the version and exit");
  command.add_flag("-q,--quiet", quiet, "No notes on standard error (errors are still written)");
}

// A switch with its negation, e.g. --grid and --no-grid.
struct Switch {
  CLI::Option* on = nullptr;
  CLI::Option* off = nullptr;
};

// For "log-x" this makes --log-x and --no-log-x. The exclusion turns giving both into a parse
// error, so switch_value need not rank them.
Switch add_switch(CLI::App& command, const std::string& name, const std::string& what) {
  Switch option;
  option.on = command.add_flag("--" + name)
                  ->description("Turn " + what + " on (default: the data file's, else off)");
  option.off = command.add_flag("--no-" + name)->description("Turn " + what + " off");
  option.on->excludes(option.off);
  return option;
}

// Three answers: on, off, or nothing, which leaves the data file's setting in force.
std::optional<bool> switch_value(const Switch& option) {
  if (option.on->count() > 0) {
    return true;
  }
  if (option.off->count() > 0) {
    return false;
  }
  return std::nullopt;
}

// Holds what the parse fills in and what finish_plot_options then checks and copies into options.
// CLI11 keeps references into it, so it must stay in place from add_plot_command to the end of the
// parse.
struct PlotCommand {
  CLI::App* command = nullptr;
  PlotOptions options;
  CLI::Option* image = nullptr;
  // Stays empty without --image, and finish_plot_options reads an empty name as png.
  std::string image_name;
  ModelOptions model;
  ColumnsOption columns;
  OwnModelOptions own;
  bool absolute_sigma = false;
  // 0 is outside the accepted modes and so marks that --mode was not given.
  int mode = 0;
  Switch grid;
  Switch log_x;
  Switch log_y;
  std::array<std::pair<CLI::Option*, std::string>, 4> titles{};
};

void add_plot_command(CLI::App& app, PlotCommand& plot, bool& quiet) {
  plot.command = app.add_subcommand("plot", "Draw the plot of a piece of work as PNG or PCX");
  plot.command->footer(kPlotDescription);
  plot.command->add_option("FILE", plot.options.file, "A data file (.VNT) or x-y pairs")
      ->required();
  plot.command
      ->add_option("-o,--output", plot.options.output,
                   "OUT.png or OUT.pcx; - (or /dev/stdout) writes the image to standard output, "
                   "which must not be a terminal")
      ->required()
      ->type_name("OUT");
  plot.image = plot.command
                   ->add_option("--image", plot.image_name,
                                "Image format, png or pcx, where OUT's name does not tell it "
                                "(default for standard output: png)")
                   ->check(CLI::IsMember({"png", "pcx"}))
                   ->type_name("FORMAT");
  add_model_options(*plot.command, plot.model, kMaxCoefficients - 1,
                    "Polynomial degree, 0 to 9 (default: the data file's, else 2)");
  add_columns_option(*plot.command, plot.columns);
  // This has to come before the lines below, which link other options to plot.own.model.
  add_own_model_options(*plot.command, plot.own);
  // A model of the user's own takes the place of the built-in kinds, so --type and --degree cannot
  // go with it. excludes works in both directions and returns the option it is called on, hence
  // the chain.
  plot.own.model->excludes(plot.model.type_option)->excludes(plot.model.degree_option);
  // plot does not use add_columns_and_sigma_options, because its --sigma has other help text and
  // requires --model. It therefore sets the flag and adds the option itself.
  plot.columns.with_sigma = true;
  plot.columns.sigma_option =
      plot.command
          ->add_option("--sigma", plot.columns.sigma,
                       "With --model: the field of the standard deviation of each y (above 0), "
                       "the points weighted by 1/sigma^2")
          ->check(CLI::Range(std::size_t{1}, PairColumns::kMaxColumn))
          ->type_name("COLUMN")
          ->needs(plot.own.model);
  // Only --model can be demanded here. The sigma may come from --sigma or from a field of
  // --columns, so finish_plot_options tests for it once the columns are known.
  plot.command
      ->add_flag("--absolute-sigma", plot.absolute_sigma,
                 "With --model and --sigma: the sigma are known, the band not scaled by the "
                 "residual variance")
      ->needs(plot.own.model);
  plot.command
      ->add_option("--mode", plot.mode,
                   "Graphics mode: 17 (640x480), 15 (640x350), 6 (640x200) "
                   "or 8 (720x348) (default: 17)")
      ->check(CLI::IsMember({17, 15, 6, 8}));
  plot.command
      ->add_option("--band", plot.options.band_level,
                   "Draw the confidence band of the mean curve at LEVEL (0.95, say), dotted, from "
                   "the precise fit of the model shown")
      ->check(CLI::Range(0.0, 1.0))
      ->type_name("LEVEL");
  plot.grid = add_switch(*plot.command, "grid", "grid lines");
  plot.log_x = add_switch(*plot.command, "log-x", "the logarithmic x axis");
  plot.log_y = add_switch(*plot.command, "log-y", "the logarithmic y axis");
  const std::array<std::pair<const char*, const char*>, 4> titles{{
      {"--title", "Main title"},
      {"--subtitle", "Subtitle"},
      {"--x-title", "X axis title"},
      {"--y-title", "Y axis title"},
  }};
  // The parse writes each text into plot.titles by reference; the index ties it to the field of
  // the same place in finish_plot_options.
  for (std::size_t i = 0; i < titles.size(); ++i) {
    plot.titles[i].first =
        plot.command->add_option(titles[i].first, plot.titles[i].second, titles[i].second)
            ->type_name("TEXT");
  }
  add_common_options(*plot.command, quiet);
}

// The plot options after parsing; false after reporting a bad one.
bool finish_plot_options(PlotCommand& plot, Reporter& reporter) {
  PlotOptions& options = plot.options;
  // A level of 0 is refused only when --band was given, as a 0 without the option is no mistake of
  // the user's. A level of 1 is refused because the interval for it would have no bounds.
  if (options.band_level >= 1.0 || options.band_level < 0.0 ||
      (plot.command->count("--band") > 0 && options.band_level == 0.0)) {
    reporter.message("--band: LEVEL is a probability between 0 and 1, 0.95 say");
    return false;
  }
  const bool asked = plot.image->count() > 0;
  const OutputKind image = plot.image_name == "pcx" ? OutputKind::kPcx : OutputKind::kPng;
  const OutputKind named = output_kind(options.output);
  // The ending of OUT decides, and --image may only agree with it: "-o a.png --image png" passes
  // and "-o a.png --image pcx" is refused.
  if (named == OutputKind::kPng || named == OutputKind::kPcx) {
    if (asked && image != named) {
      reporter.message("--image " + plot.image_name + ": " +
                       file_label(options.output, reporter.utf8()) + " is another format");
      return false;
    }
    options.image = named;
  } else if (named == OutputKind::kUnnamed && (asked || names_standard_output(options.output))) {
    options.image = image;
  } else {
    reporter.message(
        "--output: " + file_label(options.output, reporter.utf8()) +
        " does not end in .png or .pcx" +
        (named == OutputKind::kUnnamed ? "; give the format with --image png or --image pcx" : ""));
    return false;
  }
  // The order matters: finish_own_model fills options.model, and finish_columns then gets that
  // model, or null when there is none, to match named fields with its predictors. Each writes its
  // own message on failure, so nothing is added here.
  if (!finish_own_model(plot.own, plot.absolute_sigma, options.band_level, reporter,
                        options.model) ||
      !finish_columns(plot.columns, options.model ? &*options.model : nullptr, options.columns,
                      reporter)) {
    return false;
  }
  if (options.model && predictor_names(*options.model).size() > 1) {
    const std::vector<std::string> names = predictor_names(*options.model);
    // names[0] and names[1] exist because the size is above 1; with three or more predictors the
    // rest are shown as dots.
    reporter.message("--model: a model of several predictors (" + names[0] + ", " + names[1] +
                     (names.size() > 2 ? ", ..." : "") +
                     ") cannot be drawn over one x axis; quorvex-batch fit fits it");
    return false;
  }
  // --sigma already requires --model at the parse, so this is for a sigma field that came in
  // through --columns.
  if (!options.model && options.columns.sigma != 0) {
    reporter.message("--columns: a field of standard deviations weighs only the fit of --model");
    return false;
  }
  // Tested on the finished columns, so that a sigma from either --sigma or --columns satisfies it.
  if (plot.absolute_sigma && options.columns.sigma == 0) {
    reporter.message(
        "--absolute-sigma: needs the standard deviations of y (--sigma or a field of --columns)");
    return false;
  }
  options.type = chosen_type(plot.model);
  options.degree = chosen_degree(plot.model);
  options.mode = static_cast<std::int16_t>(plot.mode);
  options.grid = switch_value(plot.grid);
  options.log_x = switch_value(plot.log_x);
  options.log_y = switch_value(plot.log_y);
  // Pointers in the order of the titles in add_plot_command. A change of order in one place must
  // be made in the other, or the texts land in the wrong fields.
  std::array<std::optional<std::string>*, 4> fields{&options.title, &options.subtitle,
                                                    &options.x_title, &options.y_title};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& [option, text] = plot.titles[i];
    if (option->count() == 0) {
      continue;
    }
    *fields[i] = title_in_cp437(text);
    // An empty result from title_in_cp437 means the text cannot be used as a title. It cannot be
    // confused with a missing option, which was skipped above.
    if (!*fields[i]) {
      reporter.message(option->get_name() +
                       ": a title holds at most 69 characters of code page 437, no tabs or "
                       "line ends");
      return false;
    }
  }
  return true;
}

// The names of the tool's commands, in the order they were added.
std::vector<std::string> command_names(const CLI::App& app) {
  std::vector<std::string> names;
  // The empty filter selects all commands that were added. Called without an argument,
  // get_subcommands would return just those met in the parse, and before the parse that is none.
  for (const CLI::App* command : app.get_subcommands(std::function<bool(const CLI::App*)>{})) {
    names.push_back(command->get_name());
  }
  return names;
}

// The comparison is exact, so "Fit" is not taken for "fit".
bool is_command(const CLI::App& app, std::string_view word) {
  const std::vector<std::string> names = command_names(app);
  return std::find(names.begin(), names.end(), word) != names.end();
}

// "fit, plot, convert and help" (or "... or help").
std::string command_list(const CLI::App& app, const char* last_joint) {
  const std::vector<std::string> names = command_names(app);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With fit, plot, convert and help the joints are nothing, ", ", ", " and then last_joint. The
    // first name is tested before the last, so a list of one name gets no joint.
    text += i == 0 ? "" : i + 1 == names.size() ? last_joint : ", ";
    text += names[i];
  }
  return text;
}

// Used both for the first word of the command line and for the topic of help, so that a mistyped
// command reads the same in either place.
std::string unknown_command_text(const CLI::App& app, std::string_view word, bool utf8) {
  return "'" + message_text(word, utf8) + "' is not a command; the commands are " +
         command_list(app, " and ") + " (quorvex-batch help COMMAND shows a command's options)";
}

// A parse error's text, and where to read more: the help of the command
// that was being read, else the tool's.
std::string failure_text(const CLI::App* app, const CLI::Error& error) {
  const std::string text = std::string(error.what()) + "\n";
  // Without a filter this gives the commands the parse has met, so it is empty when the error came
  // before a command word was read.
  const std::vector<CLI::App*> commands = app->get_subcommands();
  if (!commands.empty()) {
    return text + "Run 'quorvex-batch help " + commands.front()->get_name() +
           "' for its options.\n";
  }
  return text + "Run 'quorvex-batch help' for the commands and options.\n";
}

// `help [COMMAND]`: the tool's help, or that command's.
struct HelpCommand {
  CLI::App* command = nullptr;
  // Empty when no command was named, which print_help takes as a request for the help of the whole
  // tool.
  std::string topic;
};

void add_help_command(CLI::App& app, HelpCommand& help) {
  help.command = app.add_subcommand("help", "Show the help of the tool, or of a command");
  // The list is made at this moment: the other commands must have been added before, and help
  // itself was added one line above, so it reads "fit, plot, convert or help".
  help.command->add_option("COMMAND", help.topic, command_list(app, " or "));
}

int print_help(const CLI::App& app, const HelpCommand& help, const Streams& streams) {
  Reporter reporter(streams);
  const CLI::App* topic = &app;
  std::string name = "quorvex-batch";
  if (!help.topic.empty()) {
    // Must come before get_subcommand, which throws for an unknown name; print_help runs outside
    // the try block of batch_main, so nothing there would catch it.
    if (!is_command(app, help.topic)) {
      reporter.message(unknown_command_text(app, help.topic, streams.utf8));
      return kExitUsage;
    }
    topic = app.get_subcommand(help.topic);
    // The name shown in the usage line, "quorvex-batch fit" for the topic fit.
    name += " " + help.topic;
  }
  // As --help writes it (App::help would show the help command's own).
  const std::string text =
      topic->get_formatter()->make_help(topic, name, CLI::AppFormatMode::Normal);
  // Help is the output asked for here, so a failure to write it, to a full disk for example, is
  // reported and gives the exit code of a file error.
  return write_stream(streams.out, output_text(text, streams.utf8), "standard output", reporter)
             ? kExitOk
             : kExitFileError;
}

// The help, the version or a parse error; the exit code.
int print_parse_error(const CLI::App& app, const CLI::ParseError& error, const Streams& streams) {
  std::ostringstream out;
  std::ostringstream err;
  // exit() sorts the text: help and version go to out, an error to err, worded by the failure_text
  // that batch_main installed. Its return value is not used, since the tool has its own exit
  // codes.
  app.exit(error, out, err);
  if (!err.str().empty()) {
    std::fputs(
        ("quorvex-batch: " + message_text(output_text(err.str(), streams.utf8), streams.utf8))
            .c_str(),
        streams.err);
  }
  Reporter reporter(streams);
  // For a parse error out is empty and the exit code is decided below. For help or version this is
  // the real output, and a failed write outranks the success.
  if (!write_stream(streams.out, output_text(out.str(), streams.utf8), "standard output",
                    reporter)) {
    return kExitFileError;
  }
  // Help and version carry the code 0; the different codes CLI11 has for errors are folded into
  // one.
  return error.get_exit_code() == 0 ? kExitOk : kExitUsage;
}

// The keys serve both as the check of --format and for the lookup in finish_fit_options, so a
// format added here is accepted and found at once.
const std::map<std::string, ReportFormat>& report_formats() {
  static const std::map<std::string, ReportFormat> formats{{"text", ReportFormat::kText},
                                                           {"json", ReportFormat::kJson},
                                                           {"csv", ReportFormat::kCsv},
                                                           {"tsv", ReportFormat::kTsv}};
  return formats;
}

const std::map<std::string, Rank>& ranks() {
  // The default of rank_name must be one of these keys, because finish_statistics_options looks it
  // up even when --rank was not given.
  static const std::map<std::string, Rank> names{
      {"r2", Rank::kRSquared}, {"adjusted", Rank::kAdjusted}, {"aicc", Rank::kAicc}};
  return names;
}

// The options of the precise solver's statistics; each implies --precise.
struct StatisticsOptions {
  CLI::Option* no_intercept = nullptr;
  CLI::Option* refine = nullptr;
  CLI::Option* rank = nullptr;
  CLI::Option* intervals = nullptr;
  CLI::Option* absolute_sigma = nullptr;
  std::string rank_name = "r2";
  double level = 0.0;
  bool drop_constant = false;
};

// --refine and --absolute-sigma write straight into fit, while the rank and the level go into
// statistics first, since they need a lookup or a check after the parse. Both structs must stay in
// place until then.
void add_statistics_options(CLI::App& command, FitOptions& fit, StatisticsOptions& statistics) {
  statistics.no_intercept = command.add_flag(
      "--no-intercept", statistics.drop_constant,
      "Leave out the constant term of the linear and polynomial models (R² is then uncentred, "
      "and a best fit ranks by the residuals in y); implies --precise");
  statistics.refine = command.add_flag(
      "--refine", fit.refine,
      "Fit the exponential and power models by least squares in y (Levenberg-Marquardt from "
      "the fit of ln y, over the points where the model is defined); implies --precise");
  statistics.rank =
      command
          .add_option("--rank", statistics.rank_name,
                      "How a best fit chooses: r2 (the highest R², the menu's rule), adjusted "
                      "(the highest adjusted R²) or aicc (the lowest AICc), both of the "
                      "residuals in y (default: r2); implies --precise")
          ->check(CLI::IsMember(ranks()))
          ->type_name("RULE");
  statistics.intervals =
      command
          .add_option("--intervals", statistics.level,
                      "Confidence intervals of the coefficients at LEVEL (0.95, say), from the t "
                      "distribution; the covariance is in JSON; implies --precise")
          ->check(CLI::Range(0.0, 1.0))
          ->type_name("LEVEL");
  statistics.absolute_sigma = command.add_flag(
      "--absolute-sigma", fit.absolute_sigma,
      "The sigma given are known: standard errors not scaled by the residual variance (normal "
      "quantiles for the intervals); implies --precise");
}

// The statistics options after parsing; false after reporting a bad one.
bool finish_statistics_options(const StatisticsOptions& statistics, FitOptions& fit,
                               Reporter& reporter) {
  fit.intercept = statistics.no_intercept->count() == 0;
  fit.rank = ranks().at(statistics.rank_name);
  if (statistics.intervals->count() > 0) {
    // Range has let 0 and 1 through, and both are refused here. Written as a negated test, the
    // condition also refuses a NaN, for which each comparison is false.
    if (!(statistics.level > 0.0 && statistics.level < 1.0)) {
      reporter.message("--intervals: LEVEL is a probability between 0 and 1, 0.95 say");
      return false;
    }
    fit.interval_level = statistics.level;
  }
  // Counts are tested and not values: "--rank r2" names the default and still turns the precise
  // solver on. A --precise given by the user is kept by the or.
  for (const CLI::Option* option : {statistics.no_intercept, statistics.refine, statistics.rank,
                                    statistics.intervals, statistics.absolute_sigma}) {
    fit.precise = fit.precise || option->count() > 0;
  }
  // Leaving out the constant of a degree 0 polynomial would leave no coefficient. An empty type or
  // degree compares unequal, so this applies only when both were given on the command line.
  if (!fit.intercept && fit.type == FIT_POLYNOMIAL && fit.degree == 0) {
    reporter.message("--no-intercept: a polynomial of degree 0 has no term left to fit");
    return false;
  }
  // Catches the sigma field given through --columns as well as --sigma; neither is in the loop
  // above.
  fit.precise = fit.precise || fit.columns.sigma != 0;
  if (fit.absolute_sigma && fit.columns.sigma == 0) {
    reporter.message(
        "--absolute-sigma: needs the standard deviations of y (--sigma or a third "
        "field of --columns)");
    return false;
  }
  return true;
}

struct FitCommand {
  CLI::App* command = nullptr;
  FitOptions options;
  ModelOptions model;
  // Has to be a key of report_formats, as it is looked up even without --format.
  std::string format_name = "text";
  bool json = false;
  ColumnsOption columns;
  StatisticsOptions statistics;
  OwnModelOptions own;
};

void add_fit_command(CLI::App& app, FitCommand& fit, bool& quiet) {
  fit.command = app.add_subcommand("fit", "Fit curves and print R² and the coefficients");
  add_common_options(*fit.command, quiet);
  fit.command->footer(kFitDescription);
  fit.command->add_option("FILE", fit.options.files, "Data files (.VNT) or text files of x-y pairs")
      ->required();
  // Degrees up to the precise limit pass the parse, because whether the precise solver will run is
  // known only after all options are read. finish_fit_options applies the lower limit.
  add_model_options(*fit.command, fit.model, kMaxPreciseDegree,
                    "Polynomial degree: 0 to 9, with --precise 0 to 20 (default: the data "
                    "file's, else 2)");
  CLI::Option* format_option =
      fit.command
          ->add_option("--format", fit.format_name,
                       "text (the menu's lines), json (one object a line), csv or tsv (a header "
                       "row, then one row a file) (default: text)")
          ->check(CLI::IsMember(report_formats()))
          ->type_name("FORMAT");
  // Giving both is a parse error, even for "--json --format json", so finish_fit_options never has
  // to choose between them.
  fit.command->add_flag("--json", fit.json, "Short for --format json")->excludes(format_option);
  add_columns_and_sigma_options(*fit.command, fit.columns);
  fit.command->add_flag("--precise", fit.options.precise,
                        "Points as doubles, solved to the limit of the data on every core; also "
                        "adjusted R², residual SD, standard errors and the condition number");
  add_statistics_options(*fit.command, fit.options, fit.statistics);
  add_own_model_options(*fit.command, fit.own);
  // These options pick or tune the built-in models and have no meaning for a formula of the user's
  // own. --intervals, --sigma and --absolute-sigma are left out of the list because they apply to
  // both.
  for (CLI::Option* other :
       {fit.model.type_option, fit.model.degree_option, fit.statistics.no_intercept,
        fit.statistics.refine, fit.statistics.rank}) {
    fit.own.model->excludes(other);
  }
}

// The fit options after parsing; false after reporting a bad one.
bool finish_fit_options(FitCommand& fit, Reporter& reporter) {
  FitOptions& options = fit.options;
  options.format = fit.json ? ReportFormat::kJson : report_formats().at(fit.format_name);
  // false and 0.0 stand in for the absolute sigma and the interval level, which are settled only
  // by finish_statistics_options. They are copied into the model after that call.
  if (!finish_own_model(fit.own, false, 0.0, reporter, options.model) ||
      !finish_columns(fit.columns, options.model ? &*options.model : nullptr, options.columns,
                      reporter)) {
    return false;
  }
  options.type = chosen_type(fit.model);
  options.degree = chosen_degree(fit.model);
  // Needs the columns, type and degree set above, and decides options.precise, which the degree
  // check below reads.
  if (!finish_statistics_options(fit.statistics, options, reporter)) {
    return false;
  }
  if (options.model) {
    options.model->absolute_sigma = options.absolute_sigma;
    options.model->interval_level = options.interval_level;
  }
  // Comes last because other options imply --precise: "--degree 15" alone is refused, but
  // "--degree 15 --intervals 0.95" passes.
  if (options.degree && *options.degree > kMaxCoefficients - 1 && !options.precise) {
    reporter.message("--degree: at most 9 without --precise");
    return false;
  }
  return true;
}

// The names and their options are kept apart from ConvertOptions, which receives only the one kind
// that finish_convert_options works out from them and from OUT.
struct ConvertCommand {
  CLI::App* command = nullptr;
  ConvertOptions options;
  ColumnsOption columns;
  std::string image_name;
  CLI::Option* image = nullptr;
  std::string data_name;
  CLI::Option* data = nullptr;
};

// convert's kinds of output by the names --image and --data give them.
const std::map<std::string, OutputKind>& convert_kinds() {
  // There is no entry for PCX, as convert does not write it. The keys must cover the names that
  // the checks of --image and --data accept, or the lookup after the parse would throw.
  static const std::map<std::string, OutputKind> kinds{
      {"png", OutputKind::kPng}, {"vnt", OutputKind::kDataFile}, {"csv", OutputKind::kPairs}};
  return kinds;
}

void add_convert_command(CLI::App& app, ConvertCommand& convert, bool& quiet) {
  convert.command = app.add_subcommand("convert", "Convert PCX to PNG, pairs to .VNT, .VNT to CSV");
  convert.command->footer(kConvertDescription);
  convert.command->add_option("IN", convert.options.input, "A PCX image, a data file or x-y pairs")
      ->required();
  convert.command
      ->add_option("OUT", convert.options.output,
                   "OUT.png, OUT.vnt or OUT.csv (or .txt); - (or /dev/stdout) writes to "
                   "standard output: a PNG, unless --data asks for the points")
      ->required();
  add_columns_option(*convert.command, convert.columns);
  convert.image = convert.command
                      ->add_option("--image", convert.image_name,
                                   "png: a PCX image's PNG, where OUT's name does not tell it")
                      ->check(CLI::IsMember({"png"}))
                      ->type_name("FORMAT");
  convert.data = convert.command
                     ->add_option("--data", convert.data_name,
                                  "vnt (the data file Save writes) or csv (x,y pairs): the points, "
                                  "where OUT's name does not tell it")
                     ->check(CLI::IsMember({"vnt", "csv"}))
                     ->type_name("FORMAT");
  // At most one of the two can be given, so finish_convert_options may take the first it finds.
  convert.image->excludes(convert.data);
  add_common_options(*convert.command, quiet);
}

// The convert options after parsing; false after reporting a bad one.
bool finish_convert_options(ConvertCommand& convert, Reporter& reporter) {
  ConvertOptions& options = convert.options;
  const CLI::Option* const given = convert.image->count() > 0  ? convert.image
                                   : convert.data->count() > 0 ? convert.data
                                                               : nullptr;
  // With neither option, given is null and this refers to the empty data_name; it is then not
  // read, because the uses below first test given.
  const std::string& given_name = given == convert.image ? convert.image_name : convert.data_name;
  // kUnknown: neither option was given.
  const OutputKind asked = given != nullptr ? convert_kinds().at(given_name) : OutputKind::kUnknown;
  const OutputKind named = output_kind(options.output);
  // The ending of OUT decides and an option may only confirm it: "out.csv --data csv" passes,
  // "out.csv --data vnt" is refused.
  if (named == OutputKind::kPng || named == OutputKind::kDataFile || named == OutputKind::kPairs) {
    if (given != nullptr && asked != named) {
      reporter.message(given->get_name() + " " + given_name + ": " +
                       file_label(options.output, reporter.utf8()) + " is another format");
      return false;
    }
    options.kind = named;
  } else if (named == OutputKind::kUnnamed &&
             (given != nullptr || names_standard_output(options.output))) {
    // For "-" alone this is a PNG, and kind_by_default records that nobody asked for it. For "-
    // --data csv" it is the pairs, with the mark left false.
    options.kind = given != nullptr ? asked : OutputKind::kPng;
    options.kind_by_default = given == nullptr;
  } else {
    // A PCX name ends here too. The advice about --image and --data is added only for a name that
    // tells no format, where one of them would settle the matter.
    reporter.message("OUT: " + file_label(options.output, reporter.utf8()) +
                     " does not end in .png, .vnt, .csv or .txt" +
                     (named == OutputKind::kUnnamed
                          ? "; give the format with --image png, --data vnt or --data csv"
                          : ""));
    return false;
  }
  // convert fits nothing, so there is no model to pass and the fields are those of x and y.
  return finish_columns(convert.columns, nullptr, options.columns, reporter);
}

}  // namespace

int batch_main(int argc, const char* const* argv, const Streams& streams) {
  CLI::App app(kDescription, "quorvex-batch");
  app.require_subcommand(1);
  app.set_version_flag(kVersionFlags, kVersionText, "Show the version and exit");
  // app.exit() calls this when print_parse_error hands it an error, so the hint about help is part
  // of the text it captures.
  app.failure_message(failure_text);
  app.footer("quorvex-batch help COMMAND (or COMMAND --help) shows the options of a command.");

  // Declared with the command structs ahead of the parse, because CLI11 writes through references
  // to them while parsing.
  bool quiet = false;
  FitCommand fit;
  add_fit_command(app, fit, quiet);
  PlotCommand plot;
  add_plot_command(app, plot, quiet);
  ConvertCommand convert;
  add_convert_command(app, convert, quiet);
  HelpCommand help;
  // Added last, since its own help text lists the commands present at that moment. The order of
  // these calls is also the order in the messages.
  add_help_command(app, help);

  // The command word first: an unknown one, or none, is named with the list
  // of commands rather than as an argument that CLI11 did not expect.
  if (argc < 2) {
    Reporter(streams).message("a command is required: " + command_list(app, " or ") +
                              " (quorvex-batch help shows them)");
    return kExitUsage;
  }
  // A word that begins with a dash, such as --help, is left to CLI11. An empty argument does not
  // begin with one and is reported as an unknown command.
  if (argv[1][0] != '-' && !is_command(app, argv[1])) {
    Reporter(streams).message(unknown_command_text(app, argv[1], streams.utf8));
    return kExitUsage;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version requests come this way too, as CLI11 throws for them; print_parse_error
    // tells them from errors by their exit code.
    return print_parse_error(app, error, streams);
  }

  // Handled ahead of the others because it takes no --quiet and has no options to finish.
  if (help.command->parsed()) {
    return print_help(app, help, streams);
  }
  // streams is const and --quiet is known only after the parse, so the commands get a copy with
  // the flag set.
  Streams command_streams = streams;
  command_streams.quiet = quiet;
  Reporter reporter(command_streams);
  if (fit.command->parsed()) {
    // The same pattern for each command: the finish function checks and completes the options and
    // reports what is wrong, and the command runs only if it returned true.
    return finish_fit_options(fit, reporter) ? run_fit_command(fit.options, command_streams)
                                             : kExitUsage;
  }
  if (plot.command->parsed()) {
    return finish_plot_options(plot, reporter) ? run_plot_command(plot.options, command_streams)
                                               : kExitUsage;
  }
  if (convert.command->parsed()) {
    return finish_convert_options(convert, reporter)
               ? run_convert_command(convert.options, command_streams)
               : kExitUsage;
  }
  return kExitUsage;
}

}  // namespace batch
