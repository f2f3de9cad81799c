// A text read as the C library's formatted input (scanf) reads a stream, one
// directive at a time: the same characters make a number, the same ones are
// used up when a number fails, and the value is the one the library's own
// conversion gives. The C locale's white space, digits and decimal point.
//
// The text is a string held by the caller, or a source read a block at a
// time as the directives need it: the scanner then holds one block and the
// characters of the number it is reading (leading zeros counted, not kept,
// and only as many digits as can decide the value), so that it reads a text
// of any length in bounded memory and nothing past the last directive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

enum class ScanStatus : std::uint8_t {
  kOk,
  kEnd,      // the text ended before the item began (scanf returns EOF)
  kNoMatch,  // the item is not there (a matching failure; scanf returns 0)
};

// Fills `to` with at most `size` bytes of the text, in order; 0 at its end.
using TextSource = std::function<std::size_t(char* to, std::size_t size)>;

class TextScanner {
 public:
  explicit TextScanner(std::string_view text) : text_(text) {}
  // Reads `source` in blocks of `block_bytes` as the directives ask.
  explicit TextScanner(TextSource source, std::size_t block_bytes = kBlockBytes);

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

  // Reads ahead from a source when nothing is left.
  [[nodiscard]] bool at_end();
  // How many characters have been used up.
  [[nodiscard]] std::size_t position() const { return position_; }
  // The 1-based line of the position; at the end of a text whose last line
  // has its line feed, that last line.
  [[nodiscard]] std::size_t line();
  // The line on which the last number began (after its white space), or of
  // the position where the text ended before it.
  [[nodiscard]] std::size_t item_line() const { return item_line_; }

  static constexpr std::size_t kBlockBytes = 1 << 16;

 private:
  // The next character, or -1 at the end; take() uses it up.
  [[nodiscard]] int peek();
  int take();
  // Puts back the character that take() gave last (nothing for the end).
  void put_back(int c);
  // Makes the character at the position available from the source; false
  // at the end of the text.
  bool fill();
  // Takes the rest of a word after its first letter, in any case; false at
  // the first character that differs, which stays used up.
  bool take_word(std::string_view rest, std::string& characters);
  class NumberText;
  // Collects a number's characters by the library's rules; false for a
  // matching failure found while collecting (the characters read stay used).
  bool collect_real(NumberText& number);
  // Skips the white space before a number; false at the end of the text.
  bool start_item();

  std::string_view text_;  // the whole text, or the block held from a source
  std::size_t base_ = 0;   // the position of text_[0] in the text
  TextSource source_;
  std::size_t block_bytes_ = kBlockBytes;
  std::string block_;  // a source's characters: the last one used up, then a block
  std::size_t position_ = 0;
  std::size_t line_ = 1;
  std::size_t item_line_ = 1;
};
