#include "tools/batch/input/work.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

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

// "skipped 2 lines that are not x-y pairs: lines 3, 5", or none. A header
// is skipped without a word: a first line that is not a pair, and the last
// line before the first pair, wherever that stands.
std::optional<ReadingNote> skipped_note(const PairText& pairs) {
  const std::size_t first_header = pairs.skipped_lines > 0 && pairs.first_skipped[0] == 1 ? 1 : 0;
  const std::size_t last_header = pairs.first_pair_line != 0 ? pairs.last_skip_before_pairs : 0;
  const auto header = [&](std::size_t line) { return line == first_header || line == last_header; };
  std::size_t skipped = pairs.skipped_lines;
  skipped -= first_header != 0 ? 1 : 0;
  skipped -= last_header != 0 && last_header != first_header ? 1 : 0;
  if (skipped == 0) {
    return std::nullopt;
  }
  // The first few skipped lines, but the headers among them.
  ReadingNote note;
  const std::size_t kept = std::min(pairs.skipped_lines, PairText::kListedSkips);
  for (std::size_t i = 0; i < kept; ++i) {
    if (!header(pairs.first_skipped[i])) {
      note.lines.push_back(pairs.first_skipped[i]);
    }
  }
  note.text = "skipped " + plural(skipped, "line", "lines") + " that " +
              (skipped == 1 ? "is" : "are") + " not x-y pairs: line" +
              (note.lines.size() == 1 ? " " : "s ");
  for (std::size_t i = 0; i < note.lines.size(); ++i) {
    note.text += (i == 0 ? "" : ", ") + std::to_string(note.lines[i]);
  }
  if (skipped > note.lines.size()) {
    note.text += ", ...";
  }
  return note;
}

// The fields (from 1) that are a number on every skipped line of numbers,
// within the fields that every such line has.
std::vector<std::size_t> common_number_fields(const PairText& pairs) {
  std::vector<std::size_t> fields;
  for (std::size_t k = 0; k < std::min<std::size_t>(pairs.fewest_fields, 64); ++k) {
    if (((pairs.number_fields >> k) & 1U) != 0) {
      fields.push_back(k + 1);
    }
  }
  return fields;
}

// "fields 1, 2 and 4" (two at least), the first few.
std::string field_list(const std::vector<std::size_t>& fields) {
  constexpr std::size_t kNamed = 6;
  std::string text = "fields ";
  const std::size_t named = std::min(fields.size(), kNamed);
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) {
      text += i + 1 == named && named == fields.size() ? " and " : ", ";
    }
    text += std::to_string(fields[i]);
  }
  return named < fields.size() ? text + ", ..." : text;
}

// "x in field 1, x2 in field 2 and y in field 3": where the reader looked.
std::string fields_asked(const PairColumns& columns) {
  std::vector<std::pair<std::string, std::size_t>> fields{
      {columns.more_x.empty() ? "x" : "x1", columns.x}};
  for (std::size_t j = 0; j < columns.more_x.size(); ++j) {
    std::string name = std::to_string(j + 2);
    name.insert(name.begin(), 'x');
    fields.emplace_back(std::move(name), columns.more_x[j]);
  }
  fields.emplace_back("y", columns.y);
  if (columns.sigma != 0) {
    fields.emplace_back("sigma", columns.sigma);
  }
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      text.append(i + 1 == fields.size() ? " and " : ", ");
    }
    text.append(fields[i].first).append(" in field ").append(std::to_string(fields[i].second));
  }
  return text;
}

// How --columns would choose among the fields that are numbers: the first
// and the last for x and y ("--columns 1,3"), or with further predictors
// the first ones for x1, x2, ... and the last for y ("--columns
// x1=1,x2=2,y=3"); none when there are too few.
std::string columns_example(const std::vector<std::size_t>& numbers, const PairColumns& columns) {
  const std::size_t predictors = columns.more_x.size() + 1;
  if (numbers.size() < predictors + 1) {
    return "";
  }
  if (predictors == 1) {
    return std::to_string(numbers.front()) + "," + std::to_string(numbers.back());
  }
  std::string example;
  for (std::size_t j = 0; j < predictors; ++j) {
    example.append("x").append(std::to_string(j + 1)).append("=");
    example.append(std::to_string(numbers[j])).append(",");
  }
  return example.append("y=").append(std::to_string(numbers.back()));
}

// Why a file of text holds no x-y pairs, and what to do about it: numbers
// with a decimal comma, or lines of numbers whose fields --columns chooses
// ("its lines hold 3 numbers; choose the fields of x and y with --columns,
// e.g. --columns 1,3").
std::string no_pairs_text(const PairText& pairs, const PairColumns& columns) {
  std::string text = "no x-y pairs in the file";
  if (columns.chosen) {
    text += " with " + fields_asked(columns);
  }
  if (pairs.decimal_comma_lines > 0) {
    return text +
           "; its numbers seem to have a decimal comma (1,5): write them with a decimal point "
           "(1.5)";
  }
  if (pairs.numeric_lines == 0) {
    return text;
  }
  const std::vector<std::size_t> numbers = common_number_fields(pairs);
  const std::string span =
      pairs.fewest_fields == pairs.most_fields
          ? std::to_string(pairs.fewest_fields)
          : std::to_string(pairs.fewest_fields) + " to " + std::to_string(pairs.most_fields);
  if (pairs.fewest_fields == pairs.most_fields && numbers.size() == pairs.fewest_fields) {
    text += ": its lines hold " + span + " numbers";
  } else if (numbers.size() >= 2) {
    text +=
        ": its lines hold " + span + " fields, of which " + field_list(numbers) + " are numbers";
  } else {
    text += ": its lines hold " + span + " fields";
  }
  const std::string example = columns_example(numbers, columns);
  if (columns.more_x.empty()) {
    return text + "; choose the fields of x and y with --columns" +
           (example.empty() ? " X,Y" : ", e.g. --columns " + example);
  }
  if (example.empty()) {
    const std::size_t predictors = columns.more_x.size() + 1;
    return text + ", where the model's " + std::to_string(predictors) + " predictors and y need " +
           std::to_string(predictors + 1);
  }
  return text + "; choose the fields with --columns, e.g. --columns " + example;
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
    reporter.file_error(work.name, no_pairs_text(pairs, columns));
    return false;
  }
  if (std::optional<ReadingNote> note = skipped_note(pairs)) {
    reporter.file_note(work.name, note->text);
    work.notes.push_back(std::move(*note));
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
