#include "core/pairs_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PairsReader, ReadsEverySeparatorAndNumberForm) {
  struct Case {
    std::string text;
    double x;
    double y;
  };
  const std::vector<Case> cases{
      {"1,2", 1, 2},
      {"1;2", 1, 2},
      {"1\t2", 1, 2},
      {"1 2", 1, 2},
      {"  1   2  ", 1, 2},
      {"1 , 2", 1, 2},
      {"1\t;\t2", 1, 2},
      {"-1.5e3,+2.25E-2", -1500, 0.0225},
      {".5 -.25", 0.5, -0.25},
      {"\"3\",\"4\"", 3, 4},
      {"1,2\r", 1, 2},
      {"\xEF\xBB\xBF"
       "7 8",
       7, 8},
  };
  for (const Case& c : cases) {
    const PairText pairs = read_pairs(c.text);
    ASSERT_EQ(pairs.x.size(), 1U) << c.text;
    EXPECT_EQ(pairs.x[0], c.x) << c.text;
    EXPECT_EQ(pairs.y[0], c.y) << c.text;
    EXPECT_EQ(pairs.skipped_lines, 0U) << c.text;
  }
}

TEST(PairsReader, SkipsAndCountsLinesThatAreNotTwoNumbers) {
  for (const std::string line :
       {"x,y", "# comment", "1", "1,2,3", "1,,2", "1-2", "1,2,", "1;2 extra", "nan,1", "1,inf",
        "1e999,2", "++1,2", "\"1,2\"", "0x10 1", "1 2#"}) {
    const PairText pairs = read_pairs(line);
    EXPECT_TRUE(pairs.x.empty()) << line;
    EXPECT_EQ(pairs.skipped_lines, 1U) << line;
  }
}

TEST(PairsReader, CountsSkippedLinesButNotBlankOnes) {
  const PairText pairs = read_pairs(
      "time,value\r\n"
      "\r\n"
      "1,10\r\n"
      "# a note\r\n"
      "   \t\r\n"
      "2,20\r\n"
      "bad\r\n"
      "3,30");
  EXPECT_EQ(pairs.x, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(pairs.y, (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(pairs.skipped_lines, 3U);
  EXPECT_EQ(pairs.first_skipped[0], 1U);
  EXPECT_EQ(pairs.first_skipped[1], 4U);
  EXPECT_EQ(pairs.first_skipped[2], 7U);
}

TEST(PairsReader, ListsTheFirstFewSkippedLines) {
  std::string text;
  for (int i = 0; i < 8; ++i) {
    text += "header\n";
  }
  text += "1 2\n";
  const PairText pairs = read_pairs(text);
  EXPECT_EQ(pairs.skipped_lines, 8U);
  EXPECT_EQ(pairs.first_skipped.back(), PairText::kListedSkips);
  EXPECT_EQ(pairs.x.size(), 1U);
}

TEST(PairsReader, ReadsNumbersExactly) {
  // The shortest form of a double reads back to the same double.
  const PairText pairs = read_pairs("0.1 1e-300\n123456789.123456789 -2.2250738585072014e-308\n");
  ASSERT_EQ(pairs.x.size(), 2U);
  EXPECT_EQ(pairs.x[0], 0.1);
  EXPECT_EQ(pairs.y[0], 1e-300);
  EXPECT_EQ(pairs.x[1], 123456789.123456789);
  EXPECT_EQ(pairs.y[1], -2.2250738585072014e-308);
}

}  // namespace
