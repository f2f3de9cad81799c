/*
 * Checks that number fields read the longest valid start of their text, giving 0 when there is
 * none and the nearest limit when the value is too large.
 */
#include "console/field_numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>

namespace {

TEST(FieldNumbers, IntegersReadAsFarAsTheDigitsGo) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  for (const Case c : {Case{"  12abc", 12}, Case{"-3", -3}, Case{"\t+7", 7}, Case{"", 0},
                       Case{"x1", 0}, Case{"- 4", 0}, Case{"1500", 1500},
                       Case{"99999999999", std::numeric_limits<std::int32_t>::max()},
                       Case{"-99999999999", std::numeric_limits<std::int32_t>::min()}}) {
    EXPECT_EQ(field_integer(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(FieldNumbers, RealsReadTheDecimalGrammarOnly) {
  struct Case {
    const char* text;
    float value;
  };
  // "1e" and "2e+" stop before the incomplete exponent and keep 1 and 2. "inf", "nan" and "0x10",
  // which strtof would accept, give 0 here, and overflow gives FLT_MAX rather than infinity.
  for (const Case c :
       {Case{"12abc", 12.0F}, Case{"abc", 0.0F}, Case{"1e3", 1000.0F}, Case{" 0.1", 0.1F},
        Case{".5", 0.5F}, Case{"+.5e1", 5.0F}, Case{"1e", 1.0F}, Case{"2e+", 2.0F},
        Case{"1e-010", 1e-10F}, Case{"inf", 0.0F}, Case{"nan", 0.0F}, Case{"0x10", 0.0F},
        Case{".", 0.0F}, Case{"1e39", FLT_MAX}, Case{"-1e39", -FLT_MAX}, Case{"1e999", FLT_MAX}}) {
    EXPECT_EQ(field_real(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
