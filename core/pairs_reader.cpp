// One pass over the text: the common line of two plain numbers read straight
// through to its line end, any other found with memchr, fields cut at their
// separator, numbers read with read_decimal_number (std::from_chars where the
// library has it), nothing copied (but a skipped line that has commas, tried
// again with decimal points).
#include "core/pairs_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "core/decimal_number.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* p, const char* end) {
  while (p != end && is_blank(*p)) {
    ++p;
  }
  return p;
}

const char* trim_blanks(const char* begin, const char* end) {
  while (end != begin && is_blank(end[-1])) {
    --end;
  }
  return end;
}

bool contains(const char* p, const char* end, char c) {
  return std::memchr(p, c, static_cast<std::size_t>(end - p)) != nullptr;
}

// The whole of [p, end) as a finite number (optionally signed with '+',
// optionally in double quotes).
std::optional<double> read_number(const char* p, const char* end) {
  const bool quoted = p != end && *p == '"';
  if (quoted) {
    if (end - p < 2 || end[-1] != '"') {
      return std::nullopt;
    }
    ++p;
    --end;
  }
  if (p != end && *p == '+') {
    ++p;
    if (p != end && *p == '-') {
      return std::nullopt;
    }
  }
  double value = 0.0;
  const auto [next, error] = read_decimal_number(p, end, value);
  if (error != std::errc{} || next != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The end of the field that starts at p: the next separator outside double
// quotes, or for blanks the next blank.
const char* field_end(const char* p, const char* end, char separator) {
  bool quoted = false;
  for (; p != end; ++p) {
    if (*p == '"') {
      quoted = !quoted;
    } else if (!quoted && (separator == ' ' ? is_blank(*p) : *p == separator)) {
      break;
    }
  }
  return p;
}

enum class LineKind { kBlank, kPair, kOther, kNonpositiveSigma };

struct LineValues {
  double x = 0.0;
  double y = 0.0;
  double sigma = 0.0;
  // The further predictors, columns.more_x.size() of them.
  double* more = nullptr;
};

// The field numbers a line must hold beyond x, y and σ, found on it.
class MoreFields {
 public:
  explicit MoreFields(const std::vector<std::size_t>& fields) : fields_(fields) {}
  // Whether `field` is one of them; reading its value into `values`.
  [[nodiscard]] bool wanted(std::size_t field) const {
    return std::find(fields_.begin(), fields_.end(), field) != fields_.end();
  }
  void store(std::size_t field, double value, LineValues& values) {
    for (std::size_t j = 0; j < fields_.size(); ++j) {
      if (fields_[j] == field) {
        values.more[j] = value;
        ++found_;
      }
    }
  }
  [[nodiscard]] bool all_found() const { return found_ == fields_.size(); }
  [[nodiscard]] std::size_t last() const {
    return fields_.empty() ? 0 : *std::max_element(fields_.begin(), fields_.end());
  }

 private:
  const std::vector<std::size_t>& fields_;
  std::size_t found_ = 0;
};

// The data of the line [p, end): before its comment, without the blanks
// around it.
void cut_to_data(const char*& p, const char*& end) {
  if (const void* hash = std::memchr(p, '#', static_cast<std::size_t>(end - p))) {
    end = static_cast<const char*>(hash);
  }
  p = skip_blanks(p, end);
  end = trim_blanks(p, end);
}

// Semicolons when the data has one, else commas when it has one, else blanks.
char separator_of(const char* p, const char* end) {
  return contains(p, end, ';') ? ';' : contains(p, end, ',') ? ',' : ' ';
}

// The line [p, end) without its line end.
LineKind read_line(const char* p, const char* end, const PairColumns& columns, LineValues& values) {
  cut_to_data(p, end);
  if (p == end) {
    return LineKind::kBlank;
  }
  const char separator = separator_of(p, end);
  MoreFields more(columns.more_x);
  const std::size_t last_wanted = std::max({columns.x, columns.y, columns.sigma, more.last()});
  bool have_x = false;
  bool have_y = false;
  bool have_sigma = columns.sigma == 0;
  std::size_t field = 0;
  for (;;) {
    ++field;
    const char* start = skip_blanks(p, end);
    const char* stop = field_end(start, end, separator);
    if (field == columns.x || field == columns.y || field == columns.sigma || more.wanted(field)) {
      const std::optional<double> value = read_number(start, trim_blanks(start, stop));
      if (!value) {
        return LineKind::kOther;
      }
      if (field == columns.x) {
        values.x = *value;
        have_x = true;
      }
      if (field == columns.y) {
        values.y = *value;
        have_y = true;
      }
      if (field == columns.sigma) {
        values.sigma = *value;
        have_sigma = true;
      }
      more.store(field, *value, values);
    }
    if (stop == end) {
      break;
    }
    if (field >= last_wanted && columns.chosen) {
      break;  // the fields after the chosen ones may be anything
    }
    p = separator == ' ' ? skip_blanks(stop, end) : stop + 1;
    if (separator != ' ' && p == end) {
      ++field;  // a separator at the end leaves an empty last field
      break;
    }
  }
  const bool shape = columns.chosen || field == 2;
  if (!(have_x && have_y && have_sigma && more.all_found() && shape)) {
    return LineKind::kOther;
  }
  return columns.sigma == 0 || values.sigma > 0.0 ? LineKind::kPair : LineKind::kNonpositiveSigma;
}

// The common line of the default columns, two plain numbers with a comma, a
// semicolon or blanks between them, read straight through; anything else
// (quotes, a sign, a comment, more fields, text that is not a number) goes
// to read_line. A line this reads whole holds no other separator, so
// read_line would cut it in the same two fields and read the same numbers.
LineKind read_plain_line(const char* p, const char* end, const PairColumns& columns,
                         LineValues& values) {
  const char* q = skip_blanks(p, end);
  double x = 0.0;
  auto [next, error] = read_decimal_number(q, end, x);
  if (error == std::errc{} && next != q && std::isfinite(x)) {
    const char* after = skip_blanks(next, end);
    const bool separated = after != next;
    if (after != end && (*after == ',' || *after == ';')) {
      after = skip_blanks(after + 1, end);
    } else if (!separated) {
      after = nullptr;
    }
    double y = 0.0;
    if (after != nullptr && after != end) {
      const auto [last, y_error] = read_decimal_number(after, end, y);
      if (y_error == std::errc{} && last != after && std::isfinite(y) &&
          skip_blanks(last, end) == end) {
        values.x = x;
        values.y = y;
        return LineKind::kPair;
      }
    }
  }
  return read_line(p, end, columns, values);
}

// read_plain_line's pair on the line that starts at p, read without first
// looking for the line's end: a number stops at a CR or LF, so the numbers
// read over the rest of the text are those read over the line. The line is
// taken only when the second number is followed by its line end (LF, CR LF,
// or the end of the text, after a CR or not); the start of the next line,
// or nullptr for a line that read_plain_line has to read.
const char* read_plain_pair(const char* p, const char* end, LineValues& values) {
  const char* q = skip_blanks(p, end);
  double x = 0.0;
  const auto [next, error] = read_decimal_number(q, end, x);
  if (error != std::errc{} || !std::isfinite(x)) {
    return nullptr;
  }
  const char* after = skip_blanks(next, end);
  if (after != end && (*after == ',' || *after == ';')) {
    after = skip_blanks(after + 1, end);
  } else if (after == next) {
    return nullptr;
  }
  double y = 0.0;
  const auto [last, y_error] = read_decimal_number(after, end, y);
  if (y_error != std::errc{} || !std::isfinite(y)) {
    return nullptr;
  }
  const char* line_end = last;
  if (line_end != end && *line_end == '\r') {
    ++line_end;
  }
  if (line_end != end && *line_end != '\n') {
    return nullptr;
  }
  values.x = x;
  values.y = y;
  return line_end == end ? end : line_end + 1;
}

// The fields of a line, cut as read_line cuts them: how many, how many are
// numbers, and which of the first 64 are (bit k for field k + 1).
struct LineFields {
  std::size_t count = 0;
  std::size_t numbers = 0;
  std::uint64_t number_bits = 0;
};

LineFields line_fields(const char* p, const char* end) {
  LineFields fields;
  cut_to_data(p, end);
  if (p == end) {
    return fields;
  }
  const char separator = separator_of(p, end);
  for (;;) {
    const char* start = skip_blanks(p, end);
    const char* stop = field_end(start, end, separator);
    if (read_number(start, trim_blanks(start, stop))) {
      ++fields.numbers;
      if (fields.count < 64) {
        fields.number_bits |= std::uint64_t{1} << fields.count;
      }
    }
    ++fields.count;
    if (stop == end) {
      break;
    }
    p = separator == ' ' ? skip_blanks(stop, end) : stop + 1;
    if (separator != ' ' && p == end) {
      ++fields.count;  // an empty last field
      break;
    }
  }
  return fields;
}

// Adds a skipped line of these fields to the survey of those that hold
// numbers.
void survey_fields(std::size_t lines, std::size_t fewest, std::size_t most, std::uint64_t bits,
                   PairText& into) {
  if (lines == 0) {
    return;
  }
  if (into.numeric_lines == 0) {
    into.fewest_fields = fewest;
    into.most_fields = most;
    into.number_fields = bits;
  } else {
    into.fewest_fields = std::min(into.fewest_fields, fewest);
    into.most_fields = std::max(into.most_fields, most);
    into.number_fields &= bits;
  }
  into.numeric_lines += lines;
}

// A skipped line with commas, read again with them taken as decimal points.
bool reads_with_decimal_points(const char* p, const char* end, const PairColumns& columns) {
  if (!contains(p, end, ',')) {
    return false;
  }
  std::string line(p, end);
  std::replace(line.begin(), line.end(), ',', '.');
  std::vector<double> more(columns.more_x.size());
  LineValues values;
  values.more = more.data();
  return read_line(line.data(), line.data() + line.size(), columns, values) == LineKind::kPair;
}

}  // namespace

PairText read_pairs(std::string_view text, const PairColumns& columns) {
  PairText result;
  read_pairs(text, columns, result);
  return result;
}

void read_pairs(std::string_view text, const PairColumns& columns, PairText& into) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  read_pair_lines(text, columns, into);
}

PairText read_pair_lines(std::string_view text, const PairColumns& columns) {
  PairText result;
  read_pair_lines(text, columns, result);
  return result;
}

void read_pair_lines(std::string_view text, const PairColumns& columns, PairText& result) {
  result.x.clear();
  result.y.clear();
  result.sigma.clear();
  result.more_x.resize(columns.more_x.size());
  for (std::vector<double>& values : result.more_x) {
    values.clear();
  }
  std::vector<double> more(columns.more_x.size());
  result.nonpositive_sigma_line = 0;
  result.skipped_lines = 0;
  result.first_skipped = {};
  result.decimal_comma_lines = 0;
  result.first_pair_line = 0;
  result.last_skip_before_pairs = 0;
  result.numeric_lines = 0;
  result.fewest_fields = 0;
  result.most_fields = 0;
  result.number_fields = 0;

  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t line_number = 0;
  while (p != end) {
    ++line_number;
    LineValues values;
    values.more = more.data();
    if (!columns.chosen) {
      if (const char* next = read_plain_pair(p, end, values)) {
        if (result.first_pair_line == 0) {
          result.first_pair_line = line_number;
        }
        result.x.push_back(values.x);
        result.y.push_back(values.y);
        p = next;
        continue;
      }
    }
    const auto* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const char* line_end = newline != nullptr ? newline : end;
    const char* content_end = line_end;
    if (content_end != p && content_end[-1] == '\r') {
      --content_end;
    }
    const LineKind kind = columns.chosen ? read_line(p, content_end, columns, values)
                                         : read_plain_line(p, content_end, columns, values);
    switch (kind) {
      case LineKind::kPair:
        if (result.first_pair_line == 0) {
          result.first_pair_line = line_number;
        }
        result.x.push_back(values.x);
        result.y.push_back(values.y);
        if (columns.sigma != 0) {
          result.sigma.push_back(values.sigma);
        }
        for (std::size_t j = 0; j < more.size(); ++j) {
          result.more_x[j].push_back(more[j]);
        }
        break;
      case LineKind::kNonpositiveSigma:
        if (result.nonpositive_sigma_line == 0) {
          result.nonpositive_sigma_line = line_number;
        }
        break;
      case LineKind::kOther: {
        if (result.skipped_lines < PairText::kListedSkips) {
          result.first_skipped[result.skipped_lines] = line_number;
        }
        ++result.skipped_lines;
        if (result.first_pair_line == 0) {
          result.last_skip_before_pairs = line_number;
        }
        if (reads_with_decimal_points(p, content_end, columns)) {
          ++result.decimal_comma_lines;
        }
        const LineFields fields = line_fields(p, content_end);
        if (fields.numbers >= 2) {
          survey_fields(1, fields.count, fields.count, fields.number_bits, result);
        }
        break;
      }
      case LineKind::kBlank:
        break;
    }
    p = newline != nullptr ? newline + 1 : end;
  }
  result.lines = line_number;
}

void append_pairs(PairText& pairs, PairText&& later) {
  const std::size_t shift = pairs.lines;
  if (pairs.nonpositive_sigma_line == 0 && later.nonpositive_sigma_line != 0) {
    pairs.nonpositive_sigma_line = later.nonpositive_sigma_line + shift;
  }
  const std::size_t listed = std::min(later.skipped_lines, PairText::kListedSkips);
  for (std::size_t i = 0; i < listed && pairs.skipped_lines + i < PairText::kListedSkips; ++i) {
    pairs.first_skipped[pairs.skipped_lines + i] = later.first_skipped[i] + shift;
  }
  if (pairs.first_pair_line == 0) {
    if (later.last_skip_before_pairs != 0) {
      pairs.last_skip_before_pairs = later.last_skip_before_pairs + shift;
    }
    if (later.first_pair_line != 0) {
      pairs.first_pair_line = later.first_pair_line + shift;
    }
  }
  survey_fields(later.numeric_lines, later.fewest_fields, later.most_fields, later.number_fields,
                pairs);
  pairs.skipped_lines += later.skipped_lines;
  pairs.decimal_comma_lines += later.decimal_comma_lines;
  pairs.lines += later.lines;
  if (pairs.x.empty()) {
    pairs.x = std::move(later.x);
    pairs.y = std::move(later.y);
    pairs.sigma = std::move(later.sigma);
    pairs.more_x = std::move(later.more_x);
    return;
  }
  pairs.x.insert(pairs.x.end(), later.x.begin(), later.x.end());
  pairs.y.insert(pairs.y.end(), later.y.begin(), later.y.end());
  pairs.sigma.insert(pairs.sigma.end(), later.sigma.begin(), later.sigma.end());
  pairs.more_x.resize(std::max(pairs.more_x.size(), later.more_x.size()));
  for (std::size_t j = 0; j < later.more_x.size(); ++j) {
    pairs.more_x[j].insert(pairs.more_x[j].end(), later.more_x[j].begin(), later.more_x[j].end());
  }
}
