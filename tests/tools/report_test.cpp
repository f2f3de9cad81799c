// How the batch tool shows file names and texts: escapes as `ls -b` makes
// them, ASCII stand-ins without UTF-8, JSON strings that stay ASCII.
#include "tools/batch/input/report.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/batch/fit/fit_report.h"

namespace {

// Bytes are escaped one at a time in octal, so ESC becomes \033 and U+009B becomes \302\233, while
// valid printable UTF-8 stays as it is if the output can show it. A lone - is the name for
// standard input.
TEST(BatchFileLabel, EscapesWhatCouldDriveATerminalAndNothingElse) {
  struct Case {
    std::string name;
    bool utf8;
    std::string shown;
  };
  const Case cases[] = {
      {"plain.csv", true, "plain.csv"},
      {"-", true, "standard input"},
      {"caf\xC3\xA9 \xE2\x88\x99.csv", true, "caf\xC3\xA9 \xE2\x88\x99.csv"},  // kept
      {"a\x1b[2Jb", true, "a\\033[2Jb"},
      {"t\ta\nb\rc\x7f", true, "t\\ta\\nb\\rc\\177"},
      {"back\\slash", true, "back\\\\slash"},
      {"c1\xC2\x9B"
       "1m",
       true, "c1\\302\\2331m"},                  // U+009B, a one-byte CSI
      {"bad\xFF\xC3", true, "bad\\377\\303"},    // not UTF-8
      {"over\xC0\xAF", true, "over\\300\\257"},  // overlong
      {"caf\xC3\xA9", false, "caf\\303\\251"},   // no UTF-8 to show it in
  };
  for (const Case& c : cases) {
    EXPECT_EQ(batch::file_label(c.name, c.utf8), c.shown) << c.shown;
  }
}

TEST(BatchOutputText, AsciiStandInsOnlyWithoutUtf8) {
  const std::string text = "R² = 1, y = Σ A_n∙x^n, 640×480";
  EXPECT_EQ(batch::output_text(text, true), text);
  // Σ turns into the word sum, so the text may change its length in characters.
  EXPECT_EQ(batch::output_text(text, false), "R2 = 1, y = sum A_n*x^n, 640x480");
}

TEST(BatchJsonString, AsciiEscapesKeepEveryCharacter) {
  // U+1F600 lies beyond 16 bits and needs a surrogate pair: 0xF600 above 0x10000 splits into 0x3D
  // and 0x200, giving d83d and de00.
  EXPECT_EQ(batch::json_string("y = B\xE2\x88\x99x \xF0\x9F\x98\x80", true),
            "\"y = B\\u2219x \\ud83d\\ude00\"");
  // A byte that is not UTF-8 becomes the replacement character U+FFFD.
  EXPECT_EQ(batch::json_string("a\"b\\\x01\xFF"), "\"a\\\"b\\\\\\u0001\\ufffd\"");
}

TEST(BatchReportTable, QuotesCsvTextThatHoldsTheSeparator) {
  batch::FitReport report;
  report.file = "a,\"b\".csv";
  report.fit.fit_state = 1;
  report.fit.coefficients = {1.0, 2.0};
  batch::ReportLayout layout;
  layout.format = batch::ReportFormat::kCsv;
  layout.coefficient_columns = 2;
  EXPECT_EQ(batch::report_header(layout),
            "file,kind,fit_state,degree,points,result,result_text,r_squared,coefficients_0,"
            "coefficients_1,equation,warnings\n");
  // Several warnings share one CSV field, joined by a semicolon, and the comma in the first one
  // forces the quotes. A linear fit leaves the degree field empty.
  report.fit.warnings = {"one, two", "three"};
  EXPECT_EQ(batch::report_entry(report, layout, true),
            "\"a,\"\"b\"\".csv\",linear,1,,0,0,ok,0,1,2,y = A\xE2\x88\x99x + B,"
            "\"one, two; three\"\n");
}

}  // namespace
