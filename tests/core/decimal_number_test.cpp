/*
 * Checks that read_decimal_number_by_strtod can stand in for std::from_chars in its general
 * format. One test runs both readers over a table of texts and compares the end pointer, the error
 * code and the stored value, with from_chars itself as the reference. The other gives a range that
 * ends inside a longer run of digits, where a reader that looks past its end pointer would be
 * caught.
 */
#include "core/decimal_number.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The route through strtod gives what std::from_chars gives: the same
// characters used, the same error, the same bits, for every form of number
// and every near miss.
TEST(DecimalNumber, ReadingThroughStrtodMatchesFromChars) {
  // The near misses matter most, because strtod by itself is more generous: it skips the space of
  // " 1", takes the plus of "+1" and reads "0x10" as 16, while from_chars refuses the first two
  // and stops after the 0 of the third. Others sit on rounding edges: 9007199254740993 is 2^53 +
  // 1, halfway between two doubles, and goes to the even one, 9007199254740992.
  const std::vector<std::string> texts{"0",
                                       "-0",
                                       "12",
                                       "00012",
                                       ".5",
                                       "5.",
                                       "-.25",
                                       "1.5e-3",
                                       "1E5",
                                       "1e0005",
                                       "1e+5x",
                                       "1e",
                                       "1e+",
                                       "1e-",
                                       "1.2.3",
                                       "1..2",
                                       "1,5",
                                       "1_0",
                                       "0x10",
                                       "+1",
                                       " 1",
                                       "",
                                       "-",
                                       ".",
                                       "e5",
                                       "-e5",
                                       "inf",
                                       "INF",
                                       "inF",
                                       "infx",
                                       "infinit",
                                       "InFiNiTy",
                                       "-infinity",
                                       "nan",
                                       "-nan",
                                       "nan(abc)",
                                       "NaN(1_a)",
                                       "nan(",
                                       "nan(a b)",
                                       "1e400",
                                       "-1e400",
                                       "1e-400",
                                       "1e-324",
                                       "2.4703282292062328e-324",
                                       "4e-320",
                                       "2.2250738585072011e-308",
                                       "9007199254740993",
                                       "1.7976931348623157e308",
                                       "1.7976931348623159e308",
                                       "0.1",
                                       "3.4028235e38",
                                       "123456789012345678901234567890",
                                       "0e999999",
                                       "0.000000000000000000000000000001e-300",
                                       "7.0e-10000000000000000000000"};
  for (const std::string& text : texts) {
    const char* first = text.data();
    const char* last = first + text.size();
    // Both outputs start from the same value, which none of the texts spells. from_chars leaves
    // its output alone on an error, so for "e5" or "1e400" the comparison of bits also proves that
    // the other reader stored nothing.
    double expected = -7.0;
    double actual = -7.0;
    const std::from_chars_result want =
        std::from_chars(first, last, expected, std::chars_format::general);
    const std::from_chars_result got = read_decimal_number_by_strtod(first, last, actual);
    EXPECT_EQ(got.ptr - first, want.ptr - first) << text;
    EXPECT_EQ(got.ec, want.ec) << text;
    // A NaN is only matched by a NaN; its sign and payload are not compared.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(actual)) << text;
    } else {
      // Comparing bits keeps -0 apart from 0, which == would not.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected))
          << text;
    }
  }
}

// strtod knows no end pointer and stops only at a character that cannot continue the number. Here
// the character after the range is the digit 4, so reading on would give 12345 instead of 123.
TEST(DecimalNumber, StopsAtTheEndOfTheGivenRange) {
  const std::string text = "12345";
  double value = 0;
  const std::from_chars_result result =
      read_decimal_number_by_strtod(text.data(), text.data() + 3, value);
  EXPECT_EQ(result.ptr, text.data() + 3);
  EXPECT_EQ(value, 123.0);
}

}  // namespace
