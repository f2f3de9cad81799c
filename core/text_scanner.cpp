// The library reads one character ahead and can put back only that one: a
// number that fails after a sign, a "0x" or part of "nan" or "infinity" has
// used up what it read. The characters of a number are collected by its
// rules and then converted with strtol, strtof and strtod, as the library
// converts them; what is handed to them is the same number written in
// bounded room (NumberText).
#include "core/text_scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kEnd = -1;

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Beyond this an exponent (and a count of digits) only says "too large".
constexpr std::int64_t kExponentLimit = 1'000'000'000'000;

std::int64_t saturated(std::int64_t value) {
  return std::clamp(value, -kExponentLimit, kExponentLimit);
}

}  // namespace

// A number's characters as the conversion needs them: its sign, its
// significant digits (from the first that is not 0) up to the most that can
// decide a double's rounding, a last digit 1 standing for any later digit
// that is not 0, and where the point falls, counted. The value converted is
// that of the characters read, in room that does not grow with them.
class TextScanner::NumberText {
 public:
  void sign(char c) { negative_ = c == '-'; }
  void hex() { hex_ = true; }
  void word(std::string characters) { word_ = std::move(characters); }

  void digit(int c, bool after_point) {
    got_digit_ = true;
    if (digits_.empty() && c == '0') {
      if (after_point) {
        shift_ = saturated(shift_ - 1);
      }
      return;
    }
    if (!after_point) {
      shift_ = saturated(shift_ + 1);
    }
    if (digits_.size() < kept_digits()) {
      digits_ += static_cast<char>(c);
    } else if (c != '0') {
      sticky_ = true;
    }
  }

  void exponent_sign(char c) { exponent_negative_ = c == '-'; }
  void exponent_digit(int c) {
    got_exponent_digit_ = true;
    exponent_ = saturated(exponent_ * 10 + (c - '0'));
  }

  // The text strtod reads to the same value; empty when it reads none (a
  // decimal number without a digit).
  [[nodiscard]] std::string text() const {
    std::string out = negative_ ? "-" : "";
    if (!word_.empty()) {
      return out + word_;
    }
    if (!got_digit_ && !hex_) {
      return "";
    }
    out += hex_ ? "0x0." : "0.";
    if (digits_.empty()) {
      return out + "0";
    }
    out += digits_;
    if (sticky_) {
      out += '1';
    }
    const std::int64_t exponent =
        got_exponent_digit_ ? (exponent_negative_ ? -exponent_ : exponent_) : 0;
    // A hex digit is four bits of the binary exponent "p" gives.
    const std::int64_t shift = hex_ ? shift_ * 4 : shift_;
    out += hex_ ? 'p' : 'e';
    out += std::to_string(saturated(shift + exponent));
    return out;
  }

 private:
  // More significant digits than a double's rounding can depend on (767
  // decimal digits make the longest halfway case).
  [[nodiscard]] std::size_t kept_digits() const { return hex_ ? 40 : 800; }

  bool negative_ = false;
  bool hex_ = false;
  std::string word_;  // "nan", "inf", "infinity" as written
  bool got_digit_ = false;
  std::string digits_;
  bool sticky_ = false;
  std::int64_t shift_ = 0;  // the point's place after the first digit kept
  bool exponent_negative_ = false;
  bool got_exponent_digit_ = false;
  std::int64_t exponent_ = 0;
};

TextScanner::TextScanner(TextSource source, std::size_t block_bytes)
    : source_(std::move(source)), block_bytes_(std::max<std::size_t>(block_bytes, 1)) {}

bool TextScanner::fill() {
  if (!source_) {
    return false;
  }
  const std::size_t used = position_ - base_;
  std::string block;
  if (used > 0) {
    block += text_[used - 1];  // what put_back may give back
  }
  const std::size_t kept = block.size();
  block.resize(kept + block_bytes_);
  const std::size_t got = source_(block.data() + kept, block_bytes_);
  if (got == 0) {
    source_ = nullptr;  // the end; asked no more
    return false;
  }
  block.resize(kept + got);
  block_ = std::move(block);
  text_ = block_;
  base_ = position_ - kept;
  return true;
}

bool TextScanner::at_end() { return position_ - base_ >= text_.size() && !fill(); }

int TextScanner::peek() {
  return at_end() ? kEnd : static_cast<unsigned char>(text_[position_ - base_]);
}

int TextScanner::take() {
  const int c = peek();
  if (c != kEnd) {
    ++position_;
    if (c == '\n') {
      ++line_;
    }
  }
  return c;
}

void TextScanner::put_back(int c) {
  if (c != kEnd) {
    --position_;
    if (c == '\n') {
      --line_;
    }
  }
}

std::size_t TextScanner::line() {
  return at_end() && position_ > base_ && text_[position_ - base_ - 1] == '\n' ? line_ - 1 : line_;
}

void TextScanner::skip_white_space() {
  while (is_space(peek())) {
    take();
  }
}

void TextScanner::skip_line() {
  for (int c = take(); c != kEnd && c != '\n'; c = take()) {
  }
}

bool TextScanner::start_item() {
  skip_white_space();
  item_line_ = line();
  return !at_end();
}

ScanStatus TextScanner::field(std::size_t width, std::string& field) {
  item_line_ = line();
  if (at_end()) {
    return ScanStatus::kEnd;
  }
  std::string characters;
  while (characters.size() < width) {
    const int c = peek();
    if (c == kEnd || c == '\t' || c == '\n') {
      break;
    }
    characters += static_cast<char>(take());
  }
  if (characters.empty()) {
    return ScanStatus::kNoMatch;
  }
  field = std::move(characters);
  return ScanStatus::kOk;
}

ScanStatus TextScanner::integer(long& value) {
  if (!start_item()) {
    return ScanStatus::kEnd;
  }
  // Leading zeros are not kept; past 20 digits the value is beyond long,
  // which strtol holds at its limit whatever the digits.
  constexpr std::size_t kLongestKept = 21;
  std::string characters;
  bool got_digit = false;
  int c = take();
  if (c == '-' || c == '+') {
    characters += static_cast<char>(c);
    c = take();
  }
  const std::size_t sign = characters.size();
  while (is_digit(c)) {
    got_digit = true;
    if ((c != '0' || characters.size() > sign) && characters.size() < sign + kLongestKept) {
      characters += static_cast<char>(c);
    }
    c = take();
  }
  put_back(c);
  if (!got_digit) {
    return ScanStatus::kNoMatch;
  }
  if (characters.size() == sign) {
    characters += '0';
  }
  const int saved = errno;
  value = std::strtol(characters.c_str(), nullptr, 10);
  errno = saved;
  return ScanStatus::kOk;
}

bool TextScanner::take_word(std::string_view rest, std::string& characters) {
  for (const char letter : rest) {
    const int c = take();
    if (c == kEnd || lower(c) != letter) {
      return false;
    }
    characters += static_cast<char>(c);
  }
  return true;
}

bool TextScanner::collect_real(NumberText& number) {
  int c = take();
  if (c == '-' || c == '+') {
    number.sign(static_cast<char>(c));
    c = take();
    if (c == kEnd) {
      return false;
    }
  }
  if (lower(c) == 'n' || lower(c) == 'i') {
    std::string characters(1, static_cast<char>(c));
    bool whole = false;
    if (lower(c) == 'n') {
      whole = take_word("an", characters);
    } else if (take_word("nf", characters)) {
      whole = true;
      if (lower(peek()) == 'i') {
        characters += static_cast<char>(take());
        whole = take_word("nity", characters);
      }
    }
    number.word(std::move(characters));
    return whole;
  }
  char exponent = 'e';
  bool hex = false;
  bool got_digit = false;  // of the digits before the exponent
  bool got_any = false;    // any character after the sign
  bool got_dot = false;
  bool got_exponent = false;
  bool after_exponent_letter = false;
  if (c == '0') {
    got_any = true;
    c = take();
    if (lower(c) == 'x') {
      number.hex();
      hex = true;
      exponent = 'p';
      c = take();
    } else {
      number.digit('0', false);
      got_digit = true;
    }
  }
  for (;;) {
    const bool was_after_exponent_letter = std::exchange(after_exponent_letter, false);
    if (got_exponent && is_digit(c)) {
      number.exponent_digit(c);
    } else if (!got_exponent && (is_digit(c) || (hex && is_hex_digit(c)))) {
      number.digit(c, got_dot);
      got_digit = true;
    } else if (was_after_exponent_letter && (c == '-' || c == '+')) {
      number.exponent_sign(static_cast<char>(c));
    } else if (got_digit && !got_exponent && lower(c) == exponent) {
      got_exponent = true;
      got_dot = true;
      after_exponent_letter = true;
    } else if (!got_dot && c == '.') {
      got_dot = true;
    } else {
      put_back(c);
      break;
    }
    got_any = true;
    c = take();
    if (c == kEnd) {
      break;
    }
  }
  // "0x" alone is no number; "0x." is, as the conversion reads its "0".
  return got_any && !(hex && !got_digit && !got_dot);
}

ScanStatus TextScanner::real(float& value, double* exact) {
  if (!start_item()) {
    return ScanStatus::kEnd;
  }
  NumberText number;
  if (!collect_real(number)) {
    return ScanStatus::kNoMatch;
  }
  const std::string characters = number.text();
  if (characters.empty()) {
    return ScanStatus::kNoMatch;
  }
  const int saved = errno;
  char* end = nullptr;
  const float converted = std::strtof(characters.c_str(), &end);
  const bool converted_any = end != characters.c_str();
  if (converted_any) {
    value = converted;
    if (exact != nullptr) {
      *exact = std::strtod(characters.c_str(), nullptr);
    }
  }
  errno = saved;
  return converted_any ? ScanStatus::kOk : ScanStatus::kNoMatch;
}
