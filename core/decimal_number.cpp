#include "core/decimal_number.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with_word(const char* p, const char* last, std::string_view word) {
  if (last - p < static_cast<std::ptrdiff_t>(word.size())) {
    return false;
  }
  for (const char letter : word) {
    if (std::tolower(static_cast<unsigned char>(*p++)) != letter) {
      return false;
    }
  }
  return true;
}

// The end of "inf", "infinity", "nan" or "nan(chars)" at p, or nullptr.
const char* special_end(const char* p, const char* last) {
  if (starts_with_word(p, last, "infinity")) {
    return p + 8;
  }
  if (starts_with_word(p, last, "inf")) {
    return p + 3;
  }
  if (!starts_with_word(p, last, "nan")) {
    return nullptr;
  }
  p += 3;
  if (p != last && *p == '(') {
    const char* q = p + 1;
    while (q != last && (std::isalnum(static_cast<unsigned char>(*q)) != 0 || *q == '_')) {
      ++q;
    }
    if (q != last && *q == ')') {
      return q + 1;
    }
  }
  return p;
}

struct DecimalSpan {
  const char* end = nullptr;  // nullptr: no number
  bool nonzero_digit = false;
};

// Digits with an optional point (at least one digit) and an optional
// exponent, which counts only when it has digits.
DecimalSpan decimal_end(const char* p, const char* last) {
  DecimalSpan span;
  bool digits = false;
  const auto take_digits = [&] {
    while (p != last && is_digit(*p)) {
      digits = true;
      span.nonzero_digit = span.nonzero_digit || *p != '0';
      ++p;
    }
  };
  take_digits();
  if (p != last && *p == '.') {
    ++p;
    take_digits();
  }
  if (!digits) {
    return span;
  }
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) {
      ++q;
    }
    if (q != last && is_digit(*q)) {
      while (q != last && is_digit(*q)) {
        ++q;
      }
      p = q;
    }
  }
  span.end = p;
  return span;
}

}  // namespace

std::from_chars_result read_decimal_number(const char* first, const char* last, double& value) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  return std::from_chars(first, last, value, std::chars_format::general);
#else
  return read_decimal_number_by_strtod(first, last, value);
#endif
}

std::from_chars_result read_decimal_number_by_strtod(const char* first, const char* last,
                                                     double& value) {
  const char* p = first;
  if (p != last && *p == '-') {
    ++p;
  }
  DecimalSpan span{special_end(p, last), false};
  const bool special = span.end != nullptr;
  if (!special) {
    span = decimal_end(p, last);
  }
  if (span.end == nullptr) {
    return {first, std::errc::invalid_argument};
  }
  // strtod reads exactly the span checked above: it is copied so that the
  // characters after it (and a text without a terminating NUL) do not count.
  const std::string text(first, span.end);
  const double read = std::strtod(text.c_str(), nullptr);
  if (!special && (std::isinf(read) || (read == 0.0 && span.nonzero_digit))) {
    return {span.end, std::errc::result_out_of_range};
  }
  value = read;
  return {span.end, std::errc{}};
}
