// The library reads one character ahead and can put back only that one: a
// number that fails after a sign, a "0x" or part of "nan" or "infinity" has
// used up what it read. The characters of a number are collected by its
// rules and then converted with strtol, strtof and strtod, as the library
// converts them.
#include "core/text_scanner.h"

#include <cerrno>
#include <cstdlib>

namespace {

constexpr int kEnd = -1;

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

int TextScanner::peek() const {
  return at_end() ? kEnd : static_cast<unsigned char>(text_[position_]);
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

std::size_t TextScanner::line() const {
  return at_end() && !text_.empty() && text_.back() == '\n' ? line_ - 1 : line_;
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
  std::size_t length = 0;
  while (length < width && position_ + length < text_.size() && text_[position_ + length] != '\t' &&
         text_[position_ + length] != '\n') {
    ++length;
  }
  if (length == 0) {
    return ScanStatus::kNoMatch;
  }
  field.assign(text_.substr(position_, length));
  position_ += length;
  return ScanStatus::kOk;
}

ScanStatus TextScanner::integer(long& value) {
  if (!start_item()) {
    return ScanStatus::kEnd;
  }
  std::string characters;
  int c = take();
  if (c == '-' || c == '+') {
    characters += static_cast<char>(c);
    c = take();
  }
  while (is_digit(c)) {
    characters += static_cast<char>(c);
    c = take();
  }
  put_back(c);
  if (characters.empty() || characters == "-" || characters == "+") {
    return ScanStatus::kNoMatch;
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

bool TextScanner::collect_real(std::string& characters) {
  int c = take();
  bool got_sign = false;
  if (c == '-' || c == '+') {
    characters += static_cast<char>(c);
    got_sign = true;
    c = take();
    if (c == kEnd) {
      return false;
    }
  }
  if (lower(c) == 'n') {
    characters += static_cast<char>(c);
    return take_word("an", characters);
  }
  if (lower(c) == 'i') {
    characters += static_cast<char>(c);
    if (!take_word("nf", characters)) {
      return false;
    }
    if (lower(peek()) != 'i') {
      return true;
    }
    characters += static_cast<char>(take());
    return take_word("nity", characters);
  }
  char exponent = 'e';
  bool hex = false;
  bool got_digit = false;
  bool got_dot = false;
  bool got_exponent = false;
  if (c == '0') {
    characters += '0';
    c = take();
    if (lower(c) == 'x') {
      characters += static_cast<char>(c);
      hex = true;
      exponent = 'p';
      c = take();
    } else {
      got_digit = true;
    }
  }
  for (;;) {
    if (is_digit(c) || (!got_exponent && hex && is_hex_digit(c))) {
      characters += static_cast<char>(c);
      got_digit = true;
    } else if (got_exponent && characters.back() == exponent && (c == '-' || c == '+')) {
      characters += static_cast<char>(c);
    } else if (got_digit && !got_exponent && lower(c) == exponent) {
      characters += exponent;
      got_exponent = true;
      got_dot = true;
    } else if (!got_dot && c == '.') {
      characters += '.';
      got_dot = true;
    } else {
      put_back(c);
      break;
    }
    c = take();
    if (c == kEnd) {
      break;
    }
  }
  const std::size_t sign = got_sign ? 1 : 0;
  return characters.size() != sign && !(hex && characters.size() == 2 + sign);
}

ScanStatus TextScanner::real(float& value, double* exact) {
  if (!start_item()) {
    return ScanStatus::kEnd;
  }
  std::string characters;
  if (!collect_real(characters)) {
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
