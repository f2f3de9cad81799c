// The reader scans as the program's reader always has: each title as
// "%69[^\t\n]", each number as "%d" or "%g" after any white space, the rest
// of each header line dropped, the points as "%g %g\n"; a value that does
// not read keeps what was there. Every problem is kept with its line for
// callers that refuse such files.
#include "core/data_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "core/fit_models.h"
#include "core/limits.h"
#include "core/text_scanner.h"

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr int kPolyDegreeMax = 9;

// Lines 1 to 23, written by one formatted print.
constexpr const char* kHeaderFormat =
    "%s\tData FILE (no blank lines allowed)\n"
    "%.69s\tMain Title\n"
    "%.69s\tSubtitle\n"
    "%.69s\tX axis Title\n"
    "%.69s\tY axis Title\n"
    "%.69s\tX axis Scale Title\n"
    "%.69s\tY axis Scale Title\n"
    "%d\tPlot Type (linear=1 exp=2 log=3 power=4 polynomial=5 best=-1 none=0)\n"
    "%d\tPolynomial Degree\n"
    "%d\tSteps\n"
    "%d\tGrid (on=1 off=0)\n"
    "%d\tAutoscale (on=1 off=0)\n"
    "%d\t     Use log on X (on=1 off=0)\n"
    "%d\t     Use log on Y (on=1 off=0)\n"
    "%.7g\t     Minimum X \n"
    "%.7g\t     Maximum X \n"
    "%.7g\t     Minimum Y \n"
    "%.7g\t     Maximum Y \n"
    "%.7g\t     X scale factor\n"
    "%.7g\t     Y scale factor\n"
    "%.7g\t     X tic interval\n"
    "%.7g\t     Y tic interval\n"
    "%d\tNumber of X-Y data points\n";
static_assert(kDataFileTitleLength == 69);

// The text as the DOS text mode reads it, from the bytes on disk: CR LF is a
// line feed, Ctrl+Z ends the file. Read as the scanner asks, a block at a
// time.
class TextModeSource {
 public:
  explicit TextModeSource(const TextSource& bytes) : bytes_(bytes) {}

  std::size_t read(char* to, std::size_t size) {
    std::size_t count = 0;
    while (count < size && !ended_) {
      int c = take();
      if (c < 0 || c == kCtrlZ) {
        ended_ = true;
        break;
      }
      if (c == '\r' && peek() == '\n') {
        c = take();
      }
      to[count++] = static_cast<char>(c);
    }
    return count;
  }

 private:
  int peek() {
    if (next_ >= block_.size()) {
      block_.resize(TextScanner::kBlockBytes);
      block_.resize(bytes_(block_.data(), block_.size()));
      next_ = 0;
    }
    return next_ < block_.size() ? static_cast<unsigned char>(block_[next_]) : -1;
  }
  int take() {
    const int c = peek();
    next_ += c >= 0 ? 1 : 0;
    return c;
  }

  const TextSource& bytes_;
  std::string block_;
  std::size_t next_ = 0;
  bool ended_ = false;
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first four characters of a field (up to a NUL, as a C string) are the
// signature in any case.
bool begins_with_signature(std::string_view field) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (i >= field.size() || field[i] == '\0' || upper(field[i]) != data_file_signature[i]) {
      return false;
    }
  }
  return true;
}

// The value the file's int field gets from a scanned integer.
int as_int(long value) {
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long>(value)));
}

class Reader {
 public:
  Reader(TextModeSource& text, DataFileReading& reading)
      : scanner_([&text](char* to, std::size_t size) { return text.read(to, size); }),
        reading_(reading) {}

  void first_field() {
    if (scanner_.field(kDataFileFirstFieldLength, reading_.first_field) != ScanStatus::kOk) {
      reading_.first_field.clear();
    }
  }

  void skip_line() { scanner_.skip_line(); }

  void title(std::string& title) {
    title.clear();
    if (scanner_.field(kDataFileTitleLength, title) == ScanStatus::kEnd) {
      note(scanner_.item_line(), "the file ends in its header");
    }
    scanner_.skip_line();
  }

  // A "%d" line; false when it did not read.
  bool integer(const char* what, long& value) {
    const ScanStatus status = scanner_.integer(value);
    report(status, what);
    scanner_.skip_line();
    return status == ScanStatus::kOk;
  }

  void short_value(const char* what, std::int16_t& field) {
    long value = 0;
    if (integer(what, value)) {
      field = static_cast<std::int16_t>(as_int(value));
    }
  }

  void real(const char* what, float& field) {
    report(scanner_.real(field), what);
    scanner_.skip_line();
  }

  // One "%g %g\n"; false when the text ended before it (the reader stops).
  bool point(std::size_t index, std::size_t count, float& x, float& y, double& exact_x,
             double& exact_y) {
    const ScanStatus first = scanner_.real(x, &exact_x);
    if (first == ScanStatus::kEnd) {
      missing_points(index, count);
      return false;
    }
    if (first == ScanStatus::kOk) {
      const ScanStatus second = scanner_.real(y, &exact_y);
      if (second == ScanStatus::kOk) {
        // The blanks after the last point decide nothing: they stay unread.
        if (index + 1 < count) {
          scanner_.skip_white_space();
        }
        return true;
      }
      if (second == ScanStatus::kEnd) {
        missing_points(index, count);
        return true;
      }
    }
    note(scanner_.item_line(), "point " + std::to_string(index + 1) + " is not two numbers");
    return true;
  }

  void note(std::size_t line, std::string message) {
    if (!reading_.problem) {
      reading_.problem = DataFileProblem{line, std::move(message)};
    }
  }

  [[nodiscard]] std::size_t item_line() const { return scanner_.item_line(); }

 private:
  void report(ScanStatus status, const char* what) {
    if (status == ScanStatus::kEnd) {
      note(scanner_.item_line(), std::string("the file ends before ") + what);
    } else if (status == ScanStatus::kNoMatch) {
      note(scanner_.item_line(), std::string(what) + " is not a number");
    }
  }

  void missing_points(std::size_t index, std::size_t count) {
    note(scanner_.item_line(), "the file ends after " + std::to_string(index) + " of its " +
                                   std::to_string(count) + " points");
  }

  TextScanner scanner_;
  DataFileReading& reading_;
};

// A plot type that is not a kind of fit reads as none, a degree beyond what
// a fit holds as the highest degree.
void read_fit_settings(Reader& reader, DataFileRecord& record) {
  long value = 0;
  if (reader.integer("the plot type", value)) {
    const int code = as_int(value);
    record.fit_type = is_fit_kind(code) ? static_cast<FitType>(code) : FIT_NONE;
  }
  if (reader.integer("the polynomial degree", value)) {
    const int degree = as_int(value);
    record.poly_degree = static_cast<std::uint8_t>(
        degree >= 0 && degree <= kPolyDegreeMax ? degree : kPolyDegreeMax);
  }
}

void read_header(Reader& reader, DataFileRecord& record) {
  for (std::string* title : {&record.main_title, &record.subtitle, &record.x_axis_title,
                             &record.y_axis_title, &record.x_scale_title, &record.y_scale_title}) {
    reader.title(*title);
  }
  read_fit_settings(reader, record);
  PlotSettings& plot = record.plot;
  reader.short_value("the steps", plot.steps);
  reader.short_value("the grid flag", plot.grid);
  reader.short_value("the autoscale flag", plot.autoscale);
  reader.short_value("the log X flag", plot.log_x);
  reader.short_value("the log Y flag", plot.log_y);
  reader.real("the minimum X", record.x_axis.scale_min);
  reader.real("the maximum X", record.x_axis.scale_max);
  reader.real("the minimum Y", record.y_axis.scale_min);
  reader.real("the maximum Y", record.y_axis.scale_max);
  reader.real("the X scale factor", record.x_axis.scale_factor);
  reader.real("the Y scale factor", record.y_axis.scale_factor);
  reader.real("the X tic interval", record.x_axis.tick_interval);
  reader.real("the Y tic interval", record.y_axis.tick_interval);
}

// The number of points: false when the file names one that the program
// cannot hold.
bool read_point_count(Reader& reader, DataFileReading& reading) {
  long value = reading.record.data.point_count;
  const bool scanned = reader.integer("the number of points", value);
  reading.count_in_file = value;
  if (!scanned) {
    return true;
  }
  if (value < 0 || value > kMaxPoints) {
    reading.refusal = DataFileRefusal::kPointCount;
    reader.note(reader.item_line(), value < 0 ? "the number of points is negative"
                                              : std::to_string(value) +
                                                    " points: a data file holds at most " +
                                                    std::to_string(kMaxPoints));
    return false;
  }
  reading.record.data.point_count = static_cast<std::uint16_t>(value);
  return true;
}

void read_points(Reader& reader, DataFileReading& reading) {
  DataSet& data = reading.record.data;
  const std::size_t count = data.point_count;
  data.x_values.assign(count, 0.0F);
  data.y_values.assign(count, 0.0F);
  reading.exact_x.assign(count, 0.0);
  reading.exact_y.assign(count, 0.0);
  for (std::size_t i = 0; i < count; ++i) {
    if (!reader.point(i, count, data.x_values[i], data.y_values[i], reading.exact_x[i],
                      reading.exact_y[i])) {
      break;  // the points the file does not supply stay 0
    }
  }
}

template <typename... Values>
void append_formatted(std::string& out, const char* format, Values... values) {
  const int length = std::snprintf(nullptr, 0, format, values...);
  if (length <= 0) {
    return;
  }
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(length) + 1);
  std::snprintf(out.data() + start, static_cast<std::size_t>(length) + 1, format, values...);
  out.pop_back();
}

// Text mode on disk: every line feed is written as CR LF.
std::string with_dos_line_ends(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

}  // namespace

bool has_data_file_signature(std::string_view bytes) { return begins_with_signature(bytes); }

DataFileReading read_data_file(std::string_view bytes, const DataFileRecord& previous) {
  std::size_t next = 0;
  return read_data_file(
      [bytes, &next](char* to, std::size_t size) {
        const std::size_t count = std::min(size, bytes.size() - next);
        std::copy_n(bytes.data() + next, count, to);
        next += count;
        return count;
      },
      previous);
}

DataFileReading read_data_file(const TextSource& bytes, const DataFileRecord& previous) {
  DataFileReading reading;
  reading.record = previous;
  TextModeSource text(bytes);
  Reader reader(text, reading);
  reader.first_field();
  if (!begins_with_signature(reading.first_field)) {
    reading.refusal = DataFileRefusal::kSignature;
    reading.problem = DataFileProblem{1, "not a data file"};
    return reading;  // the rest of its first line unread
  }
  reader.skip_line();
  read_header(reader, reading.record);
  if (!read_point_count(reader, reading)) {
    return reading;
  }
  read_points(reader, reading);
  return reading;
}

std::string write_data_file(const DataFileRecord& r) {
  std::string text;
  append_formatted(
      text, kHeaderFormat, data_file_signature.data(), r.main_title.c_str(), r.subtitle.c_str(),
      r.x_axis_title.c_str(), r.y_axis_title.c_str(), r.x_scale_title.c_str(),
      r.y_scale_title.c_str(), static_cast<int>(r.fit_type), static_cast<int>(r.poly_degree),
      static_cast<int>(r.plot.steps), static_cast<int>(r.plot.grid),
      static_cast<int>(r.plot.autoscale), static_cast<int>(r.plot.log_x),
      static_cast<int>(r.plot.log_y), static_cast<double>(r.x_axis.scale_min),
      static_cast<double>(r.x_axis.scale_max), static_cast<double>(r.y_axis.scale_min),
      static_cast<double>(r.y_axis.scale_max), static_cast<double>(r.x_axis.scale_factor),
      static_cast<double>(r.y_axis.scale_factor), static_cast<double>(r.x_axis.tick_interval),
      static_cast<double>(r.y_axis.tick_interval), static_cast<int>(r.data.point_count));
  for (std::size_t i = 0; i < r.data.point_count; ++i) {
    append_formatted(text, "%.7g\t%.7g\n", static_cast<double>(r.data.x_values[i]),
                     static_cast<double>(r.data.y_values[i]));
  }
  return with_dos_line_ends(text);
}
