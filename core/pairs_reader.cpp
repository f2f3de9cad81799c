// One pass over the text: lines found with memchr, fields cut at their
// separator, numbers read with read_decimal_number (std::from_chars where the
// library has it), nothing copied (but a skipped line that has commas, tried
// again with decimal points).
#include "core/pairs_reader.h"

#include <algorithm>
#include <cmath>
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
};

// The line [p, end) without its line end.
LineKind read_line(const char* p, const char* end, const PairColumns& columns, LineValues& values) {
  if (const void* hash = std::memchr(p, '#', static_cast<std::size_t>(end - p))) {
    end = static_cast<const char*>(hash);
  }
  p = skip_blanks(p, end);
  end = trim_blanks(p, end);
  if (p == end) {
    return LineKind::kBlank;
  }
  const char separator = contains(p, end, ';') ? ';' : contains(p, end, ',') ? ',' : ' ';
  const std::size_t last_wanted = std::max({columns.x, columns.y, columns.sigma});
  bool have_x = false;
  bool have_y = false;
  bool have_sigma = columns.sigma == 0;
  std::size_t field = 0;
  for (;;) {
    ++field;
    const char* start = skip_blanks(p, end);
    const char* stop = field_end(start, end, separator);
    if (field == columns.x || field == columns.y || field == columns.sigma) {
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
  if (!(have_x && have_y && have_sigma && shape)) {
    return LineKind::kOther;
  }
  return columns.sigma == 0 || values.sigma > 0.0 ? LineKind::kPair : LineKind::kNonpositiveSigma;
}

// A skipped line with commas, read again with them taken as decimal points.
bool reads_with_decimal_points(const char* p, const char* end, const PairColumns& columns) {
  if (!contains(p, end, ',')) {
    return false;
  }
  std::string line(p, end);
  std::replace(line.begin(), line.end(), ',', '.');
  LineValues values;
  return read_line(line.data(), line.data() + line.size(), columns, values) == LineKind::kPair;
}

}  // namespace

PairText read_pairs(std::string_view text, const PairColumns& columns) {
  PairText result;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  result.x.reserve(lines);
  result.y.reserve(lines);
  if (columns.sigma != 0) {
    result.sigma.reserve(lines);
  }

  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t line_number = 0;
  while (p != end) {
    ++line_number;
    const auto* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const char* line_end = newline != nullptr ? newline : end;
    const char* content_end = line_end;
    if (content_end != p && content_end[-1] == '\r') {
      --content_end;
    }
    LineValues values;
    switch (read_line(p, content_end, columns, values)) {
      case LineKind::kPair:
        result.x.push_back(values.x);
        result.y.push_back(values.y);
        if (columns.sigma != 0) {
          result.sigma.push_back(values.sigma);
        }
        break;
      case LineKind::kNonpositiveSigma:
        if (result.nonpositive_sigma_line == 0) {
          result.nonpositive_sigma_line = line_number;
        }
        break;
      case LineKind::kOther:
        if (result.skipped_lines < PairText::kListedSkips) {
          result.first_skipped[result.skipped_lines] = line_number;
        }
        ++result.skipped_lines;
        if (reads_with_decimal_points(p, content_end, columns)) {
          ++result.decimal_comma_lines;
        }
        break;
      case LineKind::kBlank:
        break;
    }
    p = newline != nullptr ? newline + 1 : end;
  }
  return result;
}
