/*
 * Turns field text into numbers without reporting errors: unreadable text gives 0 and values out
 * of range are held at the limit. The integer is built digit by digit, while the real is first
 * measured against the decimal grammar and only the accepted part goes to strtod.
 */
#include "console/field_numbers.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

const char* skip_digits(const char* p, int& count) {
  while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
    ++p;
    ++count;
  }
  return p;
}

}  // namespace

std::int32_t field_integer(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') {
    ++p;
  }
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') {
    ++p;
  }
  // One more than the largest positive value, since a negative number may reach -2147483648.
  // Holding the value here after each digit keeps the 64-bit product from overflowing, however
  // long the text.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  while (std::isdigit(static_cast<unsigned char>(*p)) != 0) {
    value = std::min(kLimit, value * 10 + (*p - '0'));
    ++p;
  }
  value = negative ? -value : std::min(value, kLimit - 1);
  return static_cast<std::int32_t>(value);
}

float field_real(const char* text) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p)) != 0) {
    ++p;
  }
  const char* start = p;
  if (*p == '+' || *p == '-') {
    ++p;
  }
  int mantissa_digits = 0;
  p = skip_digits(p, mantissa_digits);
  if (*p == '.') {
    p = skip_digits(p + 1, mantissa_digits);
  }
  if (mantissa_digits == 0) {
    return 0.0F;
  }
  // An exponent counts only if it has digits: "2e+" reads as 2.
  if (*p == 'e' || *p == 'E') {
    const char* exponent = p + 1;
    if (*exponent == '+' || *exponent == '-') {
      ++exponent;
    }
    int exponent_digits = 0;
    const char* end = skip_digits(exponent, exponent_digits);
    if (exponent_digits > 0) {
      p = end;
    }
  }
  const double value = std::strtod(std::string(start, p).c_str(), nullptr);
  return static_cast<float>(
      std::clamp(value, static_cast<double>(-FLT_MAX), static_cast<double>(FLT_MAX)));
}
