// The scanner against the C library's own fscanf, on the same text through a
// memory stream: the same result, value and characters used up, for every
// short text over the characters that make numbers, and for longer ones
// drawn at random.
#include "core/text_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// What one directive did: fscanf's result (1, 0 or EOF), the value's bits
// and how many characters it used up.
struct Outcome {
  int result = 0;
  // Stays 0 unless the result is 1, so a directive that stored nothing is compared only by its
  // result and the characters used.
  std::uint64_t value = 0;
  long used = 0;

  bool operator==(const Outcome&) const = default;
};

// Translates the scanner's status into what fscanf returns for a single directive, so that both
// sides fill the same Outcome.
int result_of(ScanStatus status) {
  switch (status) {
    case ScanStatus::kOk:
      return 1;
    case ScanStatus::kNoMatch:
      return 0;
    case ScanStatus::kEnd:
      break;
  }
  return EOF;
}

// Stand for the conversions %d, %g and %3[^\t\n], in that order.
enum class Directive { kInteger, kReal, kField };

// Gives the reference: runs one directive on a stream over the text. The size passed leaves out
// the string's terminator, so the stream ends where the text does. A stream that cannot be opened
// is reported as a failure.
Outcome library(const std::string& text, Directive directive) {
  std::string copy = text;  // fmemopen takes a writable buffer
  std::FILE* stream = fmemopen(copy.data(), copy.size(), "r");
  if (stream == nullptr) {
    ADD_FAILURE() << "fmemopen";
    return {};
  }
  Outcome outcome;
  if (directive == Directive::kInteger) {
    int value = 0;
    outcome.result = std::fscanf(stream, "%d", &value);
    // Going through 32 unsigned bits keeps the sign from spreading into the upper half of the
    // 64-bit value; -1 becomes 0xFFFFFFFF here and in scanner().
    outcome.value = outcome.result == 1 ? static_cast<std::uint32_t>(value) : 0;
  } else if (directive == Directive::kReal) {
    float value = 0.0F;
    outcome.result = std::fscanf(stream, "%g", &value);
    outcome.value = outcome.result == 1 ? std::bit_cast<std::uint32_t>(value) : 0;
  } else {
    // The width of 3 leaves ample room for the characters and the terminator that fscanf adds.
    std::array<char, 8> field{};
    // Unlike %d and %g, this conversion skips no white space first: a leading space is part of the
    // field, and a leading tab or line feed is a failed match.
    outcome.result = std::fscanf(stream, "%3[^\t\n]", field.data());
    // A hash lets a string fit the same number as the other values. It covers the field up to its
    // first zero byte.
    outcome.value = outcome.result == 1 ? std::hash<std::string>{}(field.data()) : 0;
  }
  // The position has to be taken before the stream is closed. It also shows how far a failed match
  // got, which the result alone does not.
  outcome.used = std::ftell(stream);
  std::fclose(stream);
  return outcome;
}

// The scanner over the whole text (`block` 0) or over a source that gives
// it `block` bytes at a time.
Outcome scanner(const std::string& text, Directive directive, std::size_t block) {
  std::size_t next = 0;
  TextScanner scan = block == 0
                         ? TextScanner(text)
                         : TextScanner(
                               [&](char* to, std::size_t size) {
                                 const std::size_t count = std::min(size, text.size() - next);
                                 text.copy(to, count, next);
                                 next += count;
                                 return count;
                               },
                               block);
  Outcome outcome;
  if (directive == Directive::kInteger) {
    long value = 0;
    outcome.result = result_of(scan.integer(value));
    // %d stores the long the library converts into an int.
    outcome.value = outcome.result == 1 ? static_cast<std::uint32_t>(value) : 0;
  } else if (directive == Directive::kReal) {
    float value = 0.0F;
    outcome.result = result_of(scan.real(value));
    outcome.value = outcome.result == 1 ? std::bit_cast<std::uint32_t>(value) : 0;
  } else {
    std::string field;
    outcome.result = result_of(scan.field(3, field));
    outcome.value = outcome.result == 1 ? std::hash<std::string>{}(field.c_str()) : 0;
  }
  outcome.used = static_cast<long>(scan.position());
  return outcome;
}

// Makes a text readable in a failure message: characters from 0x21 to 0x7e stay as they are, and
// others, the space included, become codes such as \x20.
std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    std::array<char, 8> code{};
    // Without the cast a byte such as 0xff could be negative, and would then print as eight hex
    // digits and be cut off by the buffer.
    std::snprintf(code.data(), code.size(), "\\x%02x", static_cast<unsigned char>(c));
    out += c >= 0x21 && c < 0x7f ? std::string(1, c) : std::string(code.data());
  }
  return out;
}

void expect_same(const std::string& text, Directive directive) {
  const Outcome want = library(text, directive);
  for (const std::size_t block : {0, 1, 3}) {
    const Outcome got = scanner(text, directive, block);
    EXPECT_TRUE(got == want) << "\""
                             << (text.size() > 200 ? shown(text.substr(0, 200)) + "..."
                                                   : shown(text))
                             << "\" as directive " << static_cast<int>(directive)
                             << " in blocks of " << block << ": library " << want.result << "/"
                             << want.value << "/" << want.used << ", scanner " << got.result << "/"
                             << got.value << "/" << got.used;
  }
}

// Every text of up to four characters from these.
TEST(TextScanner, ReadsEveryShortTextAsTheLibraryDoes) {
  const std::string alphabet = "019+-.eExpnai \n\t";
  std::vector<std::string> texts{""};
  // Each pass extends the texts of the previous length, which lie from start to end, by each of
  // the 16 characters: 1 text gives 16, then 256, 4096 and 65536, or 69905 in all. Indices are
  // used because push_back may move the elements.
  for (std::size_t start = 0, length = 0; length < 4; ++length) {
    const std::size_t end = texts.size();
    for (std::size_t i = start; i < end; ++i) {
      for (const char c : alphabet) {
        texts.push_back(texts[i] + c);
      }
    }
    start = end;
  }
  for (const std::string& text : texts) {
    for (const Directive directive : {Directive::kInteger, Directive::kReal, Directive::kField}) {
      expect_same(text, directive);
    }
    // Checked after all three directives, so a failing text is reported for each of them before
    // the test stops.
    if (HasFailure()) {
      return;  // the first differences are enough
    }
  }
}

// Longer texts from pieces of numbers, words and bytes the rules stop at.
TEST(TextScanner, ReadsRandomTextsAsTheLibraryDoes) {
  // Joined pieces make numbers that break off or run on, such as "0x" before "p-". Some are at the
  // limits of float: 0x1.fffffep127 is the largest, 0x1p-149 the smallest above 0, and
  // 3.4028236e38 rounds past the largest. The zero byte is built by count, since a literal would
  // end at it and give an empty string.
  const std::vector<std::string> pieces{"0",
                                        "7",
                                        "12345678901234567890",
                                        "+",
                                        "-",
                                        ".",
                                        "e",
                                        "E",
                                        "e+",
                                        "e-",
                                        "0x",
                                        "0X",
                                        "p",
                                        "P",
                                        "p-",
                                        "f",
                                        "a",
                                        "A",
                                        "n",
                                        "N",
                                        "nan",
                                        "NaN(",
                                        ")",
                                        "inf",
                                        "INF",
                                        "ini",
                                        "ty",
                                        "TY",
                                        "i",
                                        "infinity",
                                        " ",
                                        "\t",
                                        "\n",
                                        "\r",
                                        "\v",
                                        "\f",
                                        std::string(1, '\0'),
                                        "\x1a",
                                        "\xff",
                                        ",",
                                        "1e",
                                        "1.5e-40",
                                        "3.4028236e38",
                                        "1e39",
                                        "0x1.fffffep127",
                                        "0x1p-149",
                                        "00",
                                        "9999999999",
                                        "-2147483649",
                                        "4294967299",
                                        "b",
                                        "c",
                                        "d",
                                        "x",
                                        "X"};
  std::mt19937 random(20261224);
  // Both ends of the distribution are included, hence the last index and not the size.
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 6);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int k = length(random); k > 0; --k) {
      text += pieces[pick(random)];
    }
    for (const Directive directive : {Directive::kInteger, Directive::kReal, Directive::kField}) {
      expect_same(text, directive);
    }
    if (HasFailure()) {
      return;
    }
  }
}

// Numbers far longer than any that is written: leading zeros, digits beyond
// those that decide the rounding (the last of them deciding a tie),
// exponents of many digits. The same value as the library's, which keeps
// them all.
TEST(TextScanner, ReadsNumbersOfAnyLengthAsTheLibraryDoes) {
  const std::string zeros(100000, '0');
  const std::vector<std::string> texts{
      zeros + "1.5",
      "-" + zeros + "42",
      std::string(5000, '1'),
      "1" + zeros + "e-100000",
      "0." + zeros + "1e100001",
      "1" + std::string(5000, '9'),
      "0." + zeros + "1",
      // 1 + 2^-24 lies halfway between two floats: a later digit 1 rounds it up.
      "1.000000059604644775390625",
      "1.000000059604644775390625" + zeros,
      "1.000000059604644775390625" + zeros + "1",
      "0x1.000001" + zeros,
      "0x1.000001" + zeros + "1",
      "0x" + zeros + "1p-3",
      "0x0." + zeros + "8p400000",
      "1e" + zeros + "5",
      "1e-" + zeros + "5",
      "1e" + std::string(30, '9'),
      "1e-" + std::string(30, '9'),
  };
  for (const std::string& text : texts) {
    expect_same(text + " ", Directive::kReal);
    expect_same(text + " ", Directive::kInteger);
  }
}

// The lines the scanner counts, for the messages of the data file reader.
TEST(TextScanner, CountsLinesUpToTheItem) {
  TextScanner scan("\n\n  12\n");
  long value = 0;
  EXPECT_EQ(scan.integer(value), ScanStatus::kOk);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(scan.item_line(), 3U);
  // Only the final line feed is left. Reaching the end after it must not report a fourth line,
  // which would hold nothing.
  EXPECT_EQ(scan.integer(value), ScanStatus::kEnd);
  EXPECT_EQ(scan.item_line(), 3U) << "the end of a text whose last line has its line feed";
  TextScanner open_line("1\n2");
  open_line.skip_line();
  // The first call passes the line feed; this one runs to the end without finding another, so the
  // line number stays at 2.
  open_line.skip_line();
  EXPECT_TRUE(open_line.at_end());
  EXPECT_EQ(open_line.line(), 2U);
}

}  // namespace
