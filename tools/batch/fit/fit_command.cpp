#include "tools/batch/fit/fit_command.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "core/fit_models.h"
#include "fit/fit_driver.h"
#include "fit/least_squares.h"
#include "numerics/parallel_pass.h"
#include "tools/batch/fit/fit_report.h"
#include "tools/batch/fit/fit_warnings.h"
#include "tools/batch/fit/precise_fit.h"
#include "tools/batch/input/file_io.h"
#include "tools/batch/input/report.h"
#include "tools/batch/input/work.h"

namespace batch {

namespace {

constexpr int kDefaultDegree = 2;

// The points as 32-bit floats, and the kind and degree the work brings.
struct MenuInput {
  std::span<const float> x;
  std::span<const float> y;
  FitType fit_type = FIT_BEST;
  int poly_degree = kDefaultDegree;
};

// A data file's points and settings as Retrieve reads them; pairs read for
// the menu's solver come as floats already, rounded as the point editor's
// conversion would. Without `points` only the settings (the precise solver
// fits the doubles).
MenuInput menu_input(const Work& work, bool points) {
  MenuInput input;
  if (!points) {
    input.fit_type = work.data_file ? work.record.fit_type : input.fit_type;
    input.poly_degree = work.data_file ? work.record.poly_degree : input.poly_degree;
    return input;
  }
  if (!work.data_file) {
    input.x = work.x_floats.span();
    input.y = work.y_floats.span();
    return input;
  }
  const DataFileRecord& record = work.record;
  input.x = record.data.x_values;
  input.y = record.data.y_values;
  input.fit_type = record.fit_type;
  input.poly_degree = record.poly_degree;
  return input;
}

void fill_menu_fit(const Work& work, const MenuInput& input, FitType kind, int degree,
                   std::size_t threads, FitReport& report) {
  MenuPoints points{work.x, work.y, input.x, input.y};
  points.beyond_floats = work.beyond_floats;
  points.below_floats = work.below_floats;
  fit_menu_points(points, kind, degree, threads, report.fit);
}

void fill_precise_fit(const Work& work, const FitOptions& options, FitType kind, int degree,
                      FitReport& report) {
  PreciseOptions precise;
  precise.kind = kind;
  precise.degree = degree;
  precise.intercept = options.intercept;
  precise.refine = options.refine;
  precise.rank = options.rank;
  precise.sigma = work.sigma;
  precise.absolute_sigma = options.absolute_sigma;
  precise.interval_level = options.interval_level;
  PreciseFit fit = precise_fit(work.x, work.y, precise);
  report.precise = true;
  report.weighted = !work.sigma.empty();
  report.absolute_sigma = options.absolute_sigma;
  report.interval_level = options.interval_level;
  // The figures alone; what the band needs stays behind.
  report.fit = std::move(static_cast<FitFigures&>(fit));
}

void fill_own_model_fit(const Work& work, const FitOptions& options, FitReport& report) {
  const OwnModel& model = *options.model;
  OwnModelFit fit = own_model_fit(model, own_model_data(work));
  report.precise = true;
  report.weighted = !work.sigma.empty();
  report.absolute_sigma = model.absolute_sigma;
  report.interval_level = model.interval_level;
  report.fit = std::move(static_cast<FitFigures&>(fit));
}

const char* failure_text(std::int16_t result) {
  return result == FIT_ERR_NO_MEMORY ? "not enough memory for the fit"
                                     : "the fit failed: the system is singular";
}

// The outcome of one file, or none after reporting its problem; its reading
// and the menu's passes on up to `threads` threads.
std::optional<FitReport> fit_file(const std::string& name, const FitOptions& options,
                                  const Streams& streams, Reporter& reporter, std::size_t threads) {
  Work work;
  // The menu's solver holds the points as floats: only those are kept.
  const PairValues values =
      options.precise || options.model ? PairValues::kDoubles : PairValues::kFloats;
  if (!load_work(name, streams.in, reporter, work, options.columns, values, threads)) {
    return std::nullopt;
  }
  if (options.model) {
    FitReport report;
    report.file = name;
    report.points = work.x.size();
    fill_own_model_fit(work, options, report);
    for (const std::string& warning : report.fit.warnings) {
      if (warning == report.fit.model->failure) {
        reporter.file_error(name, warning);
      } else {
        reporter.file_note(name, warning);
      }
    }
    return report;
  }
  const MenuInput input = menu_input(work, !options.precise);
  const FitType kind = options.type.value_or(input.fit_type);
  const int degree = options.degree.value_or(input.poly_degree);
  FitReport report;
  report.file = name;
  report.degree = degree;
  report.points = options.precise || work.data_file ? work.x.size() : work.x_floats.size();
  if (options.precise) {
    fill_precise_fit(work, options, kind, degree, report);
  } else {
    fill_menu_fit(work, input, kind, degree, threads, report);
  }
  if (report.fit.code != FIT_OK) {
    reporter.file_note(name, std::string(failure_text(report.fit.code)) + "; R² is shown as 0");
  }
  for (const std::string& warning : report.fit.warnings) {
    reporter.file_note(name, warning);
  }
  return report;
}

// The columns of the tables: the most terms a fit of this run can have, of
// any model of the table at the largest degree it may take.
ReportLayout layout_of(const FitOptions& options, bool utf8) {
  ReportLayout layout;
  layout.format = options.format;
  layout.utf8 = utf8;
  layout.precise = options.precise;
  layout.intervals = options.interval_level > 0.0;
  if (options.model) {
    layout.model = true;
    layout.precise = true;
    layout.intervals = options.model->interval_level > 0.0;
    layout.parameter_names = options.model->formula.parameters;
    layout.coefficient_columns = layout.parameter_names.size();
    return layout;
  }
  layout.in_y = options.refine;
  const int degree =
      options.degree.value_or(options.precise ? kMaxPreciseDegree : kMaxCoefficients - 1);
  layout.coefficient_columns = 0;
  for (const FitModelRow& row : fit_models()) {
    const auto terms =
        static_cast<std::size_t>(fit_model(row, static_cast<std::uint8_t>(degree)).term_count);
    layout.coefficient_columns = std::max(layout.coefficient_columns, terms);
  }
  return layout;
}

// One file's outcome, made by a worker: its report (none after a problem)
// and the messages it gave, written in its turn.
struct FileOutcome {
  std::optional<FitReport> report;
  std::string messages;
  std::exception_ptr failure;  // what escaped (no memory), thrown in its turn
};

// The files fitted on `workers` threads at once, each fit on `threads`, the
// outcomes taken in the order of the files. Only the files in flight hold
// their points; a few outcomes more (small) may wait for their turn.
class FileFits {
 public:
  FileFits(const FitOptions& options, const Streams& streams, std::size_t workers,
           std::size_t threads)
      : options_(options),
        streams_(streams),
        threads_(threads),
        window_(2 * workers),
        outcomes_(options.files.size()) {
    for (std::size_t w = 0; w < workers; ++w) {
      workers_.emplace_back([this] { work(); });
    }
  }
  FileFits(const FileFits&) = delete;
  FileFits& operator=(const FileFits&) = delete;
  ~FileFits() { stop(); }  // the workers end their files and are joined

  // The outcome of file `f`, once it is there; each taken once, in order.
  FileOutcome take(std::size_t f) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return outcomes_[f].has_value(); });
    FileOutcome outcome = std::move(*outcomes_[f]);
    outcomes_[f].reset();
    taken_ = f + 1;
    changed_.notify_all();
    return outcome;
  }

  // No further file is begun.
  void stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  void work() {
    for (;;) {
      std::size_t f = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || next_ < taken_ + window_; });
        if (stopped_ || next_ == outcomes_.size()) {
          return;
        }
        f = next_++;
      }
      FileOutcome outcome = fit_held(options_.files[f]);
      const std::lock_guard lock(mutex_);
      outcomes_[f] = std::move(outcome);
      changed_.notify_all();
    }
  }

  FileOutcome fit_held(const std::string& name) {
    FileOutcome outcome;
    try {
      Reporter reporter(streams_, outcome.messages);
      outcome.report = fit_file(name, options_, streams_, reporter, threads_);
    } catch (...) {
      outcome.report.reset();
      outcome.failure = std::current_exception();
    }
    return outcome;
  }

  const FitOptions& options_;
  const Streams& streams_;
  std::size_t threads_;
  std::size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::optional<FileOutcome>> outcomes_;
  std::size_t next_ = 0;   // files begun
  std::size_t taken_ = 0;  // outcomes taken
  bool stopped_ = false;
  std::vector<std::jthread> workers_;  // last: joined first
};

// Writes one file's outcome: its messages, then its entry. False when
// standard output takes no more.
// Whether an outcome is a fit of the user's own model without a solution.
bool unsolved(const FileOutcome& outcome) {
  return outcome.report && outcome.report->fit.model && !outcome.report->fit.model->solved;
}

// The exit code of a run whose files were all read or not, and whose fits
// all found a solution or not.
int exit_code(bool all_done, bool all_solved) {
  return !all_done ? kExitFileError : !all_solved ? kExitNoFit : kExitOk;
}

bool write_outcome(const FileOutcome& outcome, const ReportLayout& layout, const Streams& streams,
                   Reporter& reporter, bool& printed) {
  if (!outcome.messages.empty()) {
    std::fputs(outcome.messages.c_str(), streams.err);
    std::fflush(streams.err);
  }
  if (!outcome.report) {
    return true;
  }
  // A write that fails ends the run: the rest could not be written either.
  if (!write_stream(streams.out, report_entry(*outcome.report, layout, !printed), "standard output",
                    reporter)) {
    return false;
  }
  printed = true;
  return true;
}

}  // namespace

void fit_menu_points(const MenuPoints& points, FitType kind, int degree, std::size_t threads,
                     FitFigures& figures) {
  // What the warnings read of the points is gathered in the fit's first
  // pass, on its threads.
  MenuSurvey survey(points, kind, degree);
  stats::SideWork side{points.x.size(),
                       [&survey](std::size_t index, std::size_t begin, std::size_t end) {
                         survey.gather(index, begin, end);
                       }};
  FitSampler sampler(points.x.data(), points.y.data(), points.x.size(),
                     stats::parallel_pass(threads, &side));
  FitResult result;
  const FitOutcome outcome = fit_points(sampler, kind, static_cast<std::uint8_t>(degree), result);
  figures.fit_state = result.fit_state;
  figures.code = outcome.code;
  figures.r_squared = result.r_squared;
  figures.coefficients.assign(result.coefficients.begin(),
                              result.coefficients.begin() + outcome.term_count);
  figures.warnings = menu_fit_warnings(survey, figures, degree, kind == FIT_BEST);
}

int run_fit_command(const FitOptions& options, const Streams& streams) {
  Reporter reporter(streams);
  const ReportLayout layout = layout_of(options, streams.utf8);
  if (!output_apart_from_inputs(options.files, std::string(kStandardOutput), streams, reporter)) {
    return kExitFileError;
  }
  if (!write_stream(streams.out, report_header(layout), "standard output", reporter)) {
    return kExitFileError;
  }
  // Files side by side on the cores, each on its share of them.
  const std::size_t cores = stats::worker_count();
  const std::size_t workers = std::min(options.files.size(), cores);
  const std::size_t threads = std::max<std::size_t>(1, cores / std::max<std::size_t>(workers, 1));
  bool all_done = true;
  bool all_solved = true;
  bool printed = false;
  // Standard input named more than once is read whole by the first: the
  // files then go one at a time.
  const bool input_again =
      std::count_if(options.files.begin(), options.files.end(),
                    [](const std::string& name) { return names_standard_input(name); }) > 1;
  if (workers <= 1 || input_again) {
    for (const std::string& name : options.files) {
      FileOutcome outcome;
      outcome.report = fit_file(name, options, streams, reporter, threads);
      all_done = all_done && outcome.report.has_value();
      all_solved = all_solved && !unsolved(outcome);
      if (!write_outcome(outcome, layout, streams, reporter, printed)) {
        return kExitFileError;
      }
    }
    return exit_code(all_done, all_solved);
  }
  FileFits fits(options, streams, workers, threads);
  for (std::size_t f = 0; f < options.files.size(); ++f) {
    const FileOutcome outcome = fits.take(f);
    if (outcome.failure) {
      fits.stop();
      std::rethrow_exception(outcome.failure);
    }
    all_done = all_done && outcome.report.has_value();
    all_solved = all_solved && !unsolved(outcome);
    if (!write_outcome(outcome, layout, streams, reporter, printed)) {
      return kExitFileError;
    }
  }
  return exit_code(all_done, all_solved);
}

}  // namespace batch
