// One pass over the text: lines found with memchr, numbers read with
// std::from_chars, nothing copied.
#include "core/pairs_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <system_error>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* p, const char* end) {
  while (p != end && is_blank(*p)) {
    ++p;
  }
  return p;
}

// A finite number at p (optionally signed with '+', optionally in double
// quotes); p moves past it.
std::optional<double> read_number(const char*& p, const char* end) {
  const char* q = p;
  const bool quoted = q != end && *q == '"';
  if (quoted) {
    ++q;
  }
  if (q != end && *q == '+') {
    ++q;
    if (q != end && *q == '-') {
      return std::nullopt;
    }
  }
  double value = 0.0;
  const auto [next, error] = std::from_chars(q, end, value, std::chars_format::general);
  if (error != std::errc{} || !std::isfinite(value)) {
    return std::nullopt;
  }
  q = next;
  if (quoted) {
    if (q == end || *q != '"') {
      return std::nullopt;
    }
    ++q;
  }
  p = q;
  return value;
}

enum class LineKind { kBlank, kPair, kOther };

LineKind read_line(const char* p, const char* end, double& x, double& y) {
  p = skip_blanks(p, end);
  if (p == end) {
    return LineKind::kBlank;
  }
  const std::optional<double> first = read_number(p, end);
  if (!first) {
    return LineKind::kOther;
  }
  const char* after_first = p;
  p = skip_blanks(p, end);
  if (p != end && (*p == ',' || *p == ';')) {
    p = skip_blanks(p + 1, end);
  } else if (p == after_first) {
    return LineKind::kOther;  // no separator at all
  }
  const std::optional<double> second = read_number(p, end);
  if (!second || skip_blanks(p, end) != end) {
    return LineKind::kOther;
  }
  x = *first;
  y = *second;
  return LineKind::kPair;
}

}  // namespace

PairText read_pairs(std::string_view text) {
  PairText result;
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  result.x.reserve(lines);
  result.y.reserve(lines);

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
    double x = 0.0;
    double y = 0.0;
    switch (read_line(p, content_end, x, y)) {
      case LineKind::kPair:
        result.x.push_back(x);
        result.y.push_back(y);
        break;
      case LineKind::kOther:
        if (result.skipped_lines < PairText::kListedSkips) {
          result.first_skipped[result.skipped_lines] = line_number;
        }
        ++result.skipped_lines;
        break;
      case LineKind::kBlank:
        break;
    }
    p = newline != nullptr ? newline + 1 : end;
  }
  return result;
}
