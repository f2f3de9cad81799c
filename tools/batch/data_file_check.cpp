// The reader's scanning, step by step: the text as the DOS text mode gives it
// (CR LF read as LF, Ctrl+Z ending the file), each title up to its tab or
// line end, each number after any white space including line ends, and the
// rest of every header line dropped.
#include "tools/batch/data_file_check.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "core/records.h"

namespace batch {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr int kTitleLines = 6;

// The names of header lines 8 to 22, for the messages.
constexpr std::array<const char*, 15> kHeaderValues{
    "the plot type",      "the polynomial degree", "the steps",         "the grid flag",
    "the autoscale flag", "the log X flag",        "the log Y flag",    "the minimum X",
    "the maximum X",      "the minimum Y",         "the maximum Y",     "the X scale factor",
    "the Y scale factor", "the X tic interval",    "the Y tic interval"};
constexpr std::size_t kIntegerValues = 7;

std::string text_mode_view(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == kCtrlZ) {
      break;
    }
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      continue;
    }
    text.push_back(c);
  }
  return text;
}

class Scanner {
 public:
  explicit Scanner(std::string text) : text_(std::move(text)) {}

  // The line of the scan position; at the end of a file whose last line has
  // its line end, that last line.
  [[nodiscard]] std::size_t line() const {
    return at_end() && !text_.empty() && text_.back() == '\n' ? line_ - 1 : line_;
  }
  [[nodiscard]] bool at_end() const { return position_ >= text_.size(); }

  void skip_line() {
    while (!at_end()) {
      if (text_[position_++] == '\n') {
        ++line_;
        return;
      }
    }
  }

  void skip_white_space() {
    while (!at_end() && std::isspace(static_cast<unsigned char>(text_[position_])) != 0) {
      if (text_[position_] == '\n') {
        ++line_;
      }
      ++position_;
    }
  }

  // "%d": an optionally signed decimal integer after white space.
  std::optional<long> integer() {
    skip_white_space();
    const char* start = text_.c_str() + position_;
    if (*start != '+' && *start != '-' && std::isdigit(static_cast<unsigned char>(*start)) == 0) {
      return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start) {
      return std::nullopt;
    }
    position_ += static_cast<std::size_t>(end - start);
    return value;
  }

  // "%g": a real number after white space.
  std::optional<double> real() {
    skip_white_space();
    const char* start = text_.c_str() + position_;
    if (at_end() || std::isspace(static_cast<unsigned char>(*start)) != 0) {
      return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start) {
      return std::nullopt;
    }
    position_ += static_cast<std::size_t>(end - start);
    return value;
  }

 private:
  std::string text_;
  std::size_t position_ = 0;
  std::size_t line_ = 1;
};

DataFileProblem problem(const Scanner& scanner, const std::string& what) {
  if (scanner.at_end()) {
    return {scanner.line(), "the file ends before " + what};
  }
  return {scanner.line(), what + " is not a number"};
}

std::optional<DataFileProblem> check_header(Scanner& scanner, long& point_count) {
  scanner.skip_line();  // the signature line
  for (int title = 0; title < kTitleLines; ++title) {
    if (scanner.at_end()) {
      return DataFileProblem{scanner.line(), "the file ends in its header"};
    }
    scanner.skip_line();
  }
  for (std::size_t i = 0; i < kHeaderValues.size(); ++i) {
    const bool found =
        i < kIntegerValues ? scanner.integer().has_value() : scanner.real().has_value();
    if (!found) {
      return problem(scanner, kHeaderValues[i]);
    }
    scanner.skip_line();
  }
  const std::optional<long> count = scanner.integer();
  if (!count) {
    return problem(scanner, "the number of points");
  }
  if (*count < 0) {
    return DataFileProblem{scanner.line(), "the number of points is negative"};
  }
  if (*count > kMaxPoints) {
    return DataFileProblem{scanner.line(), std::to_string(*count) +
                                               " points: a data file holds at most " +
                                               std::to_string(kMaxPoints)};
  }
  point_count = *count;
  scanner.skip_line();
  return std::nullopt;
}

}  // namespace

bool has_data_file_signature(std::string_view bytes) {
  const std::size_t field_end = bytes.find_first_of("\t\r\n");
  const std::string_view field = bytes.substr(0, field_end);
  return field.size() >= 4 && strncasecmp(field.data(), "VANT", 4) == 0;
}

std::optional<DataFileProblem> check_data_file(std::string_view bytes, DataFilePoints& points) {
  Scanner scanner(text_mode_view(bytes));
  long count = 0;
  if (std::optional<DataFileProblem> header = check_header(scanner, count)) {
    return header;
  }
  points.x.clear();
  points.y.clear();
  for (long i = 0; i < count; ++i) {
    const std::optional<double> x = scanner.real();
    const std::optional<double> y = x ? scanner.real() : std::nullopt;
    if (!y) {
      if (scanner.at_end()) {
        return DataFileProblem{scanner.line(), "the file ends after " + std::to_string(i) +
                                                   " of its " + std::to_string(count) + " points"};
      }
      return DataFileProblem{scanner.line(),
                             "point " + std::to_string(i + 1) + " is not two numbers"};
    }
    points.x.push_back(*x);
    points.y.push_back(*y);
  }
  return std::nullopt;
}

}  // namespace batch
