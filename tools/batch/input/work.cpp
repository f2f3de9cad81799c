#include "tools/batch/input/work.h"

#include <algorithm>
#include <new>
#include <optional>

#include "core/limits.h"
#include "core/pairs_reader.h"
#include "numerics/parallel_pass.h"
#include "tools/batch/input/file_io.h"
#include "tools/batch/input/pair_input.h"

namespace batch {

namespace {

std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "skipped 2 lines that are not x-y pairs: lines 3, 5". A first line that is
// not a pair is a header: it is skipped without a word.
std::string skipped_note(const PairText& pairs) {
  std::size_t skipped = pairs.skipped_lines;
  std::size_t first_listed = 0;
  const std::size_t listed_total = std::min(pairs.skipped_lines, PairText::kListedSkips);
  if (skipped > 0 && pairs.first_skipped[0] == 1) {
    --skipped;
    first_listed = 1;
  }
  if (skipped == 0) {
    return "";
  }
  std::string note = "skipped " + plural(skipped, "line", "lines") + " that " +
                     (skipped == 1 ? "is" : "are") + " not x-y pairs: line";
  const std::size_t listed = listed_total - first_listed;
  note += listed == 1 ? " " : "s ";
  for (std::size_t i = first_listed; i < listed_total; ++i) {
    note += (i == first_listed ? "" : ", ") + std::to_string(pairs.first_skipped[i]);
  }
  if (skipped > listed) {
    note += ", ...";
  }
  return note;
}

// Every problem of the reader refuses the file here, the first one with its
// line.
bool load_data_file(const std::string& bytes, Reporter& reporter, Work& work) {
  DataFileReading reading = read_data_file(bytes, DataFileRecord{});
  if (reading.problem) {
    reporter.line_error(work.name, reading.problem->line, reading.problem->message);
    return false;
  }
  if (reading.record.data.point_count == 0) {
    reporter.file_error(work.name, "the data file holds no points");
    return false;
  }
  work.record = std::move(reading.record);
  work.x = std::move(reading.exact_x);
  work.y = std::move(reading.exact_y);
  return true;
}

// The pairs read, checked: a σ not above 0 refuses the file with its line,
// and so does a file without pairs; skipped lines are noted.
bool take_pairs(PairReading& reading, Reporter& reporter, Work& work, const PairColumns& columns) {
  const PairText& pairs = reading.pairs;
  if (pairs.nonpositive_sigma_line != 0) {
    reporter.line_error(
        work.name, pairs.nonpositive_sigma_line,
        "the standard deviation (field " + std::to_string(columns.sigma) + ") is not above 0");
    return false;
  }
  if (pairs.x.empty() && reading.x.empty()) {
    reporter.file_error(work.name,
                        pairs.decimal_comma_lines > 0
                            ? "no x-y pairs in the file; its numbers seem to have a decimal comma "
                              "(1,5): write them with a decimal point (1.5)"
                            : "no x-y pairs in the file");
    return false;
  }
  if (const std::string note = skipped_note(pairs); !note.empty()) {
    reporter.file_note(work.name, note);
  }
  work.x = std::move(reading.pairs.x);
  work.y = std::move(reading.pairs.y);
  work.sigma = std::move(reading.pairs.sigma);
  work.more_x = std::move(reading.pairs.more_x);
  work.x_floats = std::move(reading.x);
  work.y_floats = std::move(reading.y);
  work.beyond_floats = reading.beyond_floats;
  work.below_floats = reading.below_floats;
  return true;
}

// A data file holds at most 1500 points: once its header and points have
// arrived (they read without a problem), the rest of the file is not read.
bool data_file_complete(std::string_view bytes) {
  return has_data_file_signature(bytes) && !read_data_file(bytes, DataFileRecord{}).problem;
}

// The bytes read first: enough to know a data file by its signature.
constexpr std::size_t kHeadBytes = std::size_t{1} << 16;

bool read_work(const std::string& name, std::FILE* standard_input, Reporter& reporter, Work& work,
               const PairColumns& columns, PairValues values, std::size_t threads) {
  std::string error;
  std::optional<TextInput> input = TextInput::open(name, standard_input, error);
  if (!input) {
    reporter.file_error(name, error);
    return false;
  }
  std::string head(kHeadBytes, '\0');
  std::size_t got = 0;
  if (!input->read_next(head.data(), head.size(), got, error)) {
    reporter.file_error(name, error);
    return false;
  }
  head.resize(got);
  const bool ended = got < kHeadBytes;
  if (head.empty()) {
    reporter.file_error(name, "the file is empty");
    return false;
  }
  work.data_file = has_data_file_signature(head);
  if (!work.data_file) {
    PairReading reading;
    if (!read_pairs_in_blocks(*input, std::move(head), ended, columns, values,
                              threads != 0 ? threads : stats::worker_count(), reading, error)) {
      reporter.file_error(name, error);
      return false;
    }
    return take_pairs(reading, reporter, work, columns);
  }
  const std::optional<std::string> bytes =
      read_text_rest(*input, std::move(head), ended, data_file_complete, error);
  if (!bytes) {
    reporter.file_error(name, error);
    return false;
  }
  if (columns.sigma != 0) {
    reporter.file_error(name, "a data file has no standard deviations of y (--sigma)");
    return false;
  }
  if (!columns.more_x.empty()) {
    reporter.file_error(name,
                        "a data file holds one predictor, x: a model of x1, x2, ... needs "
                        "a file of columns");
    return false;
  }
  return load_data_file(*bytes, reporter, work);
}

}  // namespace

bool load_work(const std::string& name, std::FILE* standard_input, Reporter& reporter, Work& work,
               const PairColumns& columns, PairValues values, std::size_t threads) {
  work = Work{};
  work.name = name;
  try {
    return read_work(name, standard_input, reporter, work, columns, values, threads);
  } catch (const std::bad_alloc&) {
    work = Work{};
    reporter.file_error(name, "not enough memory to hold it");
    return false;
  }
}

bool program_points(const Work& work, Reporter& reporter, DataSet& data) {
  if (work.data_file) {
    data = work.record.data;
    return true;
  }
  if (work.x.size() > kMaxPoints) {
    reporter.file_error(work.name, std::to_string(work.x.size()) +
                                       " points: the program holds at most " +
                                       std::to_string(kMaxPoints));
    return false;
  }
  data.point_count = static_cast<std::uint16_t>(work.x.size());
  data.x_values.assign(work.x.begin(), work.x.end());
  data.y_values.assign(work.y.begin(), work.y.end());
  return true;
}

}  // namespace batch
