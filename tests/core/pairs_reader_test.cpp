#include "core/pairs_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Each text is one line that must give exactly one pair and no skip. Blanks around a separator
// belong to it, so "1 , 2" has two fields, and one carriage return at the end is dropped.
TEST(PairsReader, ReadsEverySeparatorAndNumberForm) {
  struct Case {
    std::string text;
    double x;
    double y;
  };
  // The byte order mark is a literal of its own because a hex escape takes in every hex digit that
  // follows; written together, the 7 would become part of the last escape.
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
      {"1 -2", 1, -2},
      {"1e5\t2.", 1e5, 2},
      {"  1 ,\t2\t", 1, 2},
      {"1 \"2\"", 1, 2},
      {"\xEF\xBB\xBF"
       "7 8",
       7, 8},
  };
  for (const Case& c : cases) {
    const PairText pairs = read_pairs(c.text);
    // The size must stop the test when it is wrong, since the next lines index element 0.
    ASSERT_EQ(pairs.x.size(), 1U) << c.text;
    EXPECT_EQ(pairs.x[0], c.x) << c.text;
    EXPECT_EQ(pairs.y[0], c.y) << c.text;
    EXPECT_EQ(pairs.skipped_lines, 0U) << c.text;
  }
}

// Several of these differ by one character from a line that reads: "1-2" lacks the blank of "1
// -2", "1,2\r\r" has one carriage return too many, and "1,,2" has an empty field between its
// commas. An overflowing "1e999", an infinity and a NaN are refused like words.
TEST(PairsReader, SkipsAndCountsLinesThatAreNotTwoNumbers) {
  for (const std::string line :
       {"x,y",      "1",     "1,2,3",   "1,,2",  "1-2",     "1,2,",   "1;2 extra",
        "nan,1",    "1,inf", "1e999,2", "++1,2", "\"1,2\"", "0x10 1", "1 2 3",
        "\"1\"2 3", "1 \"2", "1e 2",    "1 2,",  "1,2;3",   "1;2,3",  "1,2 x",
        "1,2\r\r",  "1\v2",  "1.5.2 3", "1 2e",  "1,",      ",2"}) {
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
  EXPECT_EQ(pairs.skipped_lines, 2U) << "a line that is only a comment is not counted";
  EXPECT_EQ(pairs.first_skipped[0], 1U);
  EXPECT_EQ(pairs.first_skipped[1], 7U);
}

// The mark needs no blank before it, as in "2,4#second", and may directly follow the last digit.
TEST(PairsReader, ACommentEndsTheDataOfALine) {
  const PairText pairs = read_pairs("# time, count\n1 2 # first\n2,4#second\n  # indented\n3;6#\n");
  EXPECT_EQ(pairs.x, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(pairs.y, (std::vector<double>{2, 4, 6}));
  EXPECT_EQ(pairs.skipped_lines, 0U);
}

TEST(PairsReader, ChosenColumnsReadTwoFieldsOfAWiderLine) {
  struct Case {
    std::string line;
    std::size_t x;
    std::size_t y;
    bool reads;
    double x_value;
    double y_value;
  };
  // The chosen fields may come in either order or be the same one twice. Fields that are not
  // chosen need not be numbers and may be empty, so "1,,3" reads with columns 1 and 3 but not with
  // 1 and 2.
  const std::vector<Case> cases{
      {"1,2,3", 1, 3, true, 1, 3},
      {"1 2 3 4", 4, 2, true, 4, 2},
      {"a;1,5;2;x y", 3, 2, false, 0, 0},          // field 2 "1,5" is no number
      {"\"Smith, J\",10,20", 2, 3, true, 10, 20},  // a quoted field holds the separator
      {"1,,3", 1, 3, true, 1, 3},                  // an empty field that is not chosen
      {"1,,3", 1, 2, false, 0, 0},
      {"1 2", 1, 3, false, 0, 0},  // too few fields
      {"5,6,7", 2, 2, true, 6, 6},
      {"1,2,3 # rest", 3, 1, true, 3, 1},
  };
  for (const Case& c : cases) {
    const PairText pairs = read_pairs(c.line, PairColumns{c.x, c.y, true});
    ASSERT_EQ(pairs.x.size(), c.reads ? 1U : 0U) << c.line;
    if (c.reads) {
      EXPECT_EQ(pairs.x[0], c.x_value) << c.line;
      EXPECT_EQ(pairs.y[0], c.y_value) << c.line;
    }
  }
}

// Further predictors come from their own fields, each a number on every
// line read, and carry over when a text read in parts is put together.
TEST(PairsReader, ReadsFurtherPredictorsFromTheirFields) {
  PairColumns columns{4, 2, true, 0, {1, 3}};
  const std::string text = "x2,y,x3,x1\n1,2,3,4\n5,6,x,8\n9,10,11,12\n13,14,15\n";
  const PairText pairs = read_pairs(text, columns);
  EXPECT_EQ(pairs.x, (std::vector<double>{4, 12}));
  EXPECT_EQ(pairs.y, (std::vector<double>{2, 10}));
  ASSERT_EQ(pairs.more_x.size(), 2U);
  EXPECT_EQ(pairs.more_x[0], (std::vector<double>{1, 9}));
  EXPECT_EQ(pairs.more_x[1], (std::vector<double>{3, 11}));
  EXPECT_EQ(pairs.skipped_lines, 3U);
  PairText parts = read_pair_lines(std::string_view(text).substr(0, 19), columns);
  append_pairs(parts, read_pair_lines(std::string_view(text).substr(19), columns));
  EXPECT_EQ(parts.more_x, pairs.more_x);
  EXPECT_EQ(parts.x, pairs.x);
}

// All five lines are skipped, but only three look like decimal commas: those where a comma stands
// inside a field and a semicolon, tab or space parts the fields. In "1,2,3" the commas are the
// separators themselves.
TEST(PairsReader, CountsSkippedLinesThatHaveDecimalCommas) {
  const PairText commas = read_pairs("x;y\n1,5;2,25\n2,5\t3,5\n3,5 4\n1,2,3\n");
  EXPECT_TRUE(commas.x.empty());
  EXPECT_EQ(commas.skipped_lines, 5U);
  EXPECT_EQ(commas.decimal_comma_lines, 3U);
  EXPECT_EQ(read_pairs("1,2\n").decimal_comma_lines, 0U);
}

TEST(PairsReader, ListsTheFirstFewSkippedLines) {
  std::string text;
  for (int i = 0; i < 8; ++i) {
    text += "header\n";
  }
  text += "1 2\n";
  const PairText pairs = read_pairs(text);
  EXPECT_EQ(pairs.skipped_lines, 8U);
  // The skipped lines are 1 to 8, so entry n of the list holds n and the last entry equals the
  // length of the list. This needs at least as many headers as the list has entries.
  EXPECT_EQ(pairs.first_skipped.back(), PairText::kListedSkips);
  EXPECT_EQ(pairs.x.size(), 1U);
}

// The header of the pairs is the last skipped line before the first pair,
// wherever it stands: comment and blank lines between them do not count.
TEST(PairsReader, FindsTheLineBeforeTheFirstPair) {
  struct Case {
    std::string text;
    std::size_t first_pair;
    std::size_t before;
  };
  const std::vector<Case> cases{
      {"# made by hand\nx,y\n1,2\nnote\n", 3, 2},
      {"x,y\n\n# units\n   \n1,2\n", 5, 1},
      {"title\nx y\n1 2\n", 3, 2},
      {"1,2\nx\n", 1, 0},
      {"a\nb\n", 0, 2},
  };
  for (const Case& c : cases) {
    for (const PairColumns& columns : {PairColumns{}, PairColumns{1, 2, true}}) {
      const PairText pairs = read_pairs(c.text, columns);
      EXPECT_EQ(pairs.first_pair_line, c.first_pair) << c.text;
      EXPECT_EQ(pairs.last_skip_before_pairs, c.before) << c.text;
    }
  }
}

// Of the skipped lines that hold two numbers or more: how many fields, and
// which are numbers on every one of them (a header or a note of one number
// does not count).
TEST(PairsReader, SurveysTheFieldsOfSkippedLinesOfNumbers) {
  struct Case {
    std::string text;
    PairColumns columns;
    std::size_t lines;
    std::size_t fewest;
    std::size_t most;
    std::uint64_t numbers;
  };
  const std::vector<Case> cases{
      {"1,2,3\n4,5,6\n", {}, 2, 3, 3, 0b111},
      {"t,a,b\nnote 5\n1 2 3\n2 3 4 5\n", {}, 2, 3, 4, 0b111},
      {"2024-01-01;5;7\n2024-01-02;6;8;x\n", {}, 2, 3, 4, 0b110},
      {"1,2,\n", {}, 1, 3, 3, 0b011},
      {"\"a,b\",1,2\n", {}, 1, 3, 3, 0b110},
      {"1\n2\n", {}, 0, 0, 0, 0},
      {"1 2\n3 4\n", {1, 3, true}, 2, 2, 2, 0b11},
      {"1,2\n3,4,5 # note\n", {}, 1, 3, 3, 0b111},
  };
  for (const Case& c : cases) {
    const PairText pairs = read_pairs(c.text, c.columns);
    EXPECT_EQ(pairs.numeric_lines, c.lines) << c.text;
    if (c.lines > 0) {
      EXPECT_EQ(pairs.fewest_fields, c.fewest) << c.text;
      EXPECT_EQ(pairs.most_fields, c.most) << c.text;
      EXPECT_EQ(pairs.number_fields, c.numbers) << c.text;
    }
  }
  std::string wide;
  for (int field = 0; field < 70; ++field) {
    wide += std::to_string(field);
    wide += ' ';
  }
  const PairText seventy = read_pairs(wide);
  EXPECT_EQ(seventy.most_fields, 70U);
  EXPECT_EQ(seventy.number_fields, ~std::uint64_t{0}) << "the first 64 fields";
}

// Read a part at a time (each part whole lines) and put together, a text
// gives what it gives read whole: the pairs, the counts and every line
// number, wherever it is cut.
TEST(PairsReader, ReadingInPartsGivesTheWhole) {
  const std::string text =
      "x,y,s\n1,2,1\n\n# note\n2;3;1\nbad\n3 4 0\n1,5;2,5\n4\t5\t2\nworse\r\n5,6,1\n"
      "no\nnone\nnil\n6 7 3";
  for (const PairColumns& columns : {PairColumns{}, PairColumns{1, 2, true, 3}}) {
    const PairText whole = read_pair_lines(text, columns);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      if (cut != 0 && cut != text.size() && text[cut - 1] != '\n') {
        continue;
      }
      PairText parts = read_pair_lines(std::string_view(text).substr(0, cut), columns);
      append_pairs(parts, read_pair_lines(std::string_view(text).substr(cut), columns));
      const std::string where = "cut at " + std::to_string(cut);
      EXPECT_EQ(parts.x, whole.x) << where;
      EXPECT_EQ(parts.y, whole.y) << where;
      EXPECT_EQ(parts.sigma, whole.sigma) << where;
      EXPECT_EQ(parts.skipped_lines, whole.skipped_lines) << where;
      EXPECT_EQ(parts.first_skipped, whole.first_skipped) << where;
      EXPECT_EQ(parts.decimal_comma_lines, whole.decimal_comma_lines) << where;
      EXPECT_EQ(parts.nonpositive_sigma_line, whole.nonpositive_sigma_line) << where;
      EXPECT_EQ(parts.lines, whole.lines) << where;
      EXPECT_EQ(parts.first_pair_line, whole.first_pair_line) << where;
      EXPECT_EQ(parts.last_skip_before_pairs, whole.last_skip_before_pairs) << where;
      EXPECT_EQ(parts.numeric_lines, whole.numeric_lines) << where;
      EXPECT_EQ(parts.fewest_fields, whole.fewest_fields) << where;
      EXPECT_EQ(parts.most_fields, whole.most_fields) << where;
      EXPECT_EQ(parts.number_fields, whole.number_fields) << where;
    }
  }
  EXPECT_EQ(read_pairs("\xEF\xBB\xBF"
                       "1 2\n3 4")
                .lines,
            2U);
  EXPECT_EQ(read_pair_lines("\xEF\xBB\xBF"
                            "1 2\n")
                .skipped_lines,
            1U)
      << "a byte order mark only at the start of the whole text";
}

// A line gives in a text what it gives read alone, past the short path for
// two plain numbers, field by field: the lines below are on both sides of
// what that path takes.
TEST(PairsReader, ALineReadsInATextAsItReadsAlone) {
  std::vector<std::string> lines{
      "1,2",      "1;2",      " 1 , 2", "1\t2",    "1 2\r",      "1,2\r\r",  "1,2\r3",
      "1,2 ",     "1,2#c",    "1,2,",   "1,,2",    "1, ",        ",1,2",     "1,2;3",
      "1e,5",     "1e5,2e",   "1e+,2",  "-1,-2",   "+1,2",       "1,+2",     "\"1\",2",
      "nan,1",    "inf 2",    "1 nan(", "1 nan()", "1e999,1",    "1,1e-999", "5,6,7",
      "1.5,2.25", "1,5;2,25", "0x1,2",  "1.,.5",   ".,1",        "-,1",      "1 -0",
      "1e-400 2", "",         "\r",     "# note",  "1 2 # note", "1\t,\t2",  "1 , 2 ",
  };
  // Random bytes, and two numbers with what may come between and after them.
  std::mt19937 random(11);
  constexpr std::string_view kBytes = "0123456789012345678901234567.,; \t\r-+eE#\"nfai()x";
  const auto some_bytes = [&](std::size_t most) {
    std::string bytes(random() % (most + 1), ' ');
    for (char& c : bytes) {
      c = kBytes[random() % kBytes.size()];
    }
    return bytes;
  };
  const auto pick = [&](const std::vector<std::string>& choices) {
    return choices[random() % choices.size()];
  };
  const auto number = [&] {
    return pick({"", "", "-", "+", " "}) + std::to_string(random() % 100000) +
           pick({"", ".", ".5", ".25e3", "e", "e-", "e7", "E+2", "x"});
  };
  for (int line = 0; line < 20000; ++line) {
    lines.push_back(line % 4 == 0
                        ? some_bytes(13)
                        : number() + pick({",", ";", " ", " , ", "\t", ",,", ""}) + number() +
                              pick({"", "", "", " ", "\r", "\r\r", "#", ",", "x"}) +
                              (random() % 8 == 0 ? some_bytes(2) : ""));
  }
  std::string text;
  PairText alone;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i] + (i + 1 < lines.size() ? "\n" : "");
    std::string line = lines[i];
    // A plus sign before a number that starts with a digit or a point
    // changes nothing but sends the line past the short path.
    const std::size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos && (std::isdigit(line[start]) != 0 || line[start] == '.')) {
      line.insert(line.begin() + static_cast<std::ptrdiff_t>(start), '+');
    }
    append_pairs(alone, read_pair_lines(line + "\n"));
  }
  const PairText whole = read_pair_lines(text);
  ASSERT_EQ(whole.x.size(), alone.x.size());
  for (std::size_t p = 0; p < whole.x.size(); ++p) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(whole.x[p]), std::bit_cast<std::uint64_t>(alone.x[p]))
        << "pair " << p;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(whole.y[p]), std::bit_cast<std::uint64_t>(alone.y[p]))
        << "pair " << p;
  }
  EXPECT_EQ(whole.skipped_lines, alone.skipped_lines);
  EXPECT_EQ(whole.first_skipped, alone.first_skipped);
  EXPECT_EQ(whole.decimal_comma_lines, alone.decimal_comma_lines);
  EXPECT_EQ(whole.lines, alone.lines);
  EXPECT_EQ(whole.first_pair_line, alone.first_pair_line);
  EXPECT_EQ(whole.last_skip_before_pairs, alone.last_skip_before_pairs);
  EXPECT_EQ(whole.numeric_lines, alone.numeric_lines);
  EXPECT_EQ(whole.number_fields, alone.number_fields);
  EXPECT_GT(whole.x.size(), 3000U);
  EXPECT_GT(whole.skipped_lines, 3000U);
}

// Read into a record used before, a text gives what it gives into a new one.
TEST(PairsReader, ReadsIntoARecordUsedBefore) {
  PairText into = read_pairs("x y\nbad\n1,5;2,5\n1 2\n3 4 0\n", PairColumns{1, 2, true, 3});
  const std::string text =
      "\xEF\xBB\xBF"
      "5 6\n7 8\n";
  read_pairs(text, {}, into);
  const PairText fresh = read_pairs(text);
  EXPECT_EQ(into.x, fresh.x);
  EXPECT_EQ(into.y, fresh.y);
  EXPECT_TRUE(into.sigma.empty());
  EXPECT_EQ(into.skipped_lines, 0U);
  EXPECT_EQ(into.first_skipped, fresh.first_skipped);
  EXPECT_EQ(into.decimal_comma_lines, 0U);
  EXPECT_EQ(into.nonpositive_sigma_line, 0U);
  EXPECT_EQ(into.lines, 2U);
  EXPECT_EQ(into.first_pair_line, 1U);
  EXPECT_EQ(into.last_skip_before_pairs, 0U);
  EXPECT_EQ(into.numeric_lines, 0U);
}

TEST(PairsReader, ReadsNumbersExactly) {
  // The shortest form of a double reads back to the same double.
  const PairText pairs = read_pairs("0.1 1e-300\n123456789.123456789 -2.2250738585072014e-308\n");
  ASSERT_EQ(pairs.x.size(), 2U);
  // Exact equality is meant: the compiler rounds the literal to the nearest double, and the reader
  // must reach the same one.
  EXPECT_EQ(pairs.x[0], 0.1);
  EXPECT_EQ(pairs.y[0], 1e-300);
  EXPECT_EQ(pairs.x[1], 123456789.123456789);
  EXPECT_EQ(pairs.y[1], -2.2250738585072014e-308);
}

}  // namespace

// A third chosen field is the standard deviation of y: a number above 0, or
// the line is refused with its number (a field that is no number skips the
// line, as for x and y).
TEST(PairsReader, ReadsTheStandardDeviationOfY) {
  // The header and the "oops" line are skipped, and x, y and sigma stay in step: the third
  // deviation, 2, belongs to x = 4.
  const PairText pairs =
      read_pairs("x,y,s\n1,2,0.5\n2,4,1e-3\n3,5,oops\n4,6,2\n", PairColumns{1, 2, true, 3});
  EXPECT_EQ(pairs.x, (std::vector<double>{1, 2, 4}));
  EXPECT_EQ(pairs.sigma, (std::vector<double>{0.5, 1e-3, 2}));
  EXPECT_EQ(pairs.skipped_lines, 2U);
  EXPECT_EQ(pairs.nonpositive_sigma_line, 0U);
  for (const char* bad : {"1 2 1\n2 3 0\n3 4 -1\n", "1 2 1\n2 3 -0\n"}) {
    const PairText refused = read_pairs(bad, PairColumns{1, 2, true, 3});
    EXPECT_EQ(refused.nonpositive_sigma_line, 2U) << bad;
    EXPECT_EQ(refused.x.size(), 1U) << bad;
  }
  // Without a chosen deviation column a third field is ignored and sigma stays empty.
  EXPECT_TRUE(read_pairs("1 2 3\n", PairColumns{1, 2, true}).sigma.empty());
}
