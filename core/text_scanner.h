// A text read as the C library's formatted input (scanf) reads a stream, one
// directive at a time: the same characters make a number, the same ones are
// used up when a number fails, and the value is the one the library's own
// conversion gives. The C locale's white space, digits and decimal point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class ScanStatus : std::uint8_t {
  kOk,
  kEnd,      // the text ended before the item began (scanf returns EOF)
  kNoMatch,  // the item is not there (a matching failure; scanf returns 0)
};

class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : text_(text) {}

  // "%W[^\t\n]": up to `width` characters before the next tab or line feed,
  // nothing skipped before them; kNoMatch when the first one is a tab or a
  // line feed. `field` is set only on success.
  ScanStatus field(std::size_t width, std::string& field);
  // "%d": white space, then an optionally signed decimal integer. `value` is
  // the integer, held at the limits of long as strtol holds it, before the
  // caller narrows it.
  ScanStatus integer(long& value);
  // "%g" into a float; `exact`, when given, gets the same characters as a
  // double.
  ScanStatus real(float& value, double* exact = nullptr);
  // A blank in a format: any white space, line ends included.
  void skip_white_space();
  // Everything up to and including the next line feed, or to the end.
  void skip_line();

  [[nodiscard]] bool at_end() const { return position_ >= text_.size(); }
  // How many characters have been used up.
  [[nodiscard]] std::size_t position() const { return position_; }
  // The 1-based line of the position; at the end of a text whose last line
  // has its line feed, that last line.
  [[nodiscard]] std::size_t line() const;
  // The line on which the last number began (after its white space), or of
  // the position where the text ended before it.
  [[nodiscard]] std::size_t item_line() const { return item_line_; }

 private:
  // The next character, or -1 at the end; take() uses it up.
  [[nodiscard]] int peek() const;
  int take();
  // Puts back a character that take() gave (nothing for the end).
  void put_back(int c);
  // Takes the rest of a word after its first letter, in any case; false at
  // the first character that differs, which stays used up.
  bool take_word(std::string_view rest, std::string& characters);
  // Collects a number's characters by the library's rules; false for a
  // matching failure found while collecting (the characters read stay used).
  bool collect_real(std::string& characters);
  // Skips the white space before a number; false at the end of the text.
  bool start_item();

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t line_ = 1;
  std::size_t item_line_ = 1;
};
