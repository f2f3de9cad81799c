/*
 * Checks the data file codec against a stored sample file, in both directions and on damaged
 * input. fixture_record holds the values and fixture_text the bytes that writing them must give;
 * fixture_with makes broken variants by replacing one line or cutting the file short. Reading
 * reports trouble in two ways: a problem names the first bad value and its line while the rest is
 * still taken, and a refusal rejects the file as a whole. Values that cannot be read come from the
 * previous record passed in.
 */
#include "core/data_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string kFixture = std::string(QUORVEX_TEST_DATA) + "/files/work.vnt";

// Opened in binary so that the CR LF line ends reach the comparison unchanged on every platform.
std::string fixture_text() {
  std::ifstream in(kFixture, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The work of tests/data/files/work.vnt.
DataFileRecord fixture_record() {
  DataFileRecord r;
  r.main_title = "Cell growth at 37 C";
  r.subtitle = "  two leading blanks";
  r.x_axis_title = "Time (h)";
  r.y_axis_title = "Count";
  r.y_scale_title = "Thousands";
  r.fit_type = FIT_BEST;
  r.poly_degree = 3;
  r.plot = {200, 1, 0, 0, 1};
  r.x_axis = {0.0F, 25000.0F, 1000.0F, 0.0001F};
  r.y_axis = {-1.5F, 1234567.0F, 1.0F, 1e-05F};
  // Some values have more digits than the file keeps. It holds seven significant ones, so 12345678
  // is written as 12345680 and 3.1415927 as 3.141593.
  r.data = {3, {1.0F, 0.1F, 12345678.0F}, {2.5F, 3.1415927F, -0.000123F}};
  return r;
}

// The fixture with line `line` (1-based, without its CR LF) replaced, or
// with lines from `line` on dropped when `text` is null.
std::string fixture_with(std::size_t line, const char* text) {
  const std::string bytes = fixture_text();
  std::vector<std::string> lines;
  // Relies on the last line ending in CR LF like the others, since the next start is taken as two
  // characters past the one found.
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  if (text == nullptr) {
    lines.resize(line - 1);
  } else {
    lines.at(line - 1) = text;
  }
  std::string out;
  for (const std::string& l : lines) {
    out += l + "\r\n";
  }
  return out;
}

TEST(DataFileCodec, WritesTheBytesOfSave) {
  EXPECT_EQ(write_data_file(fixture_record()), fixture_text());
  DataFileRecord long_title = fixture_record();
  long_title.main_title = std::string(69, 'm') + "beyond";
  // The explicit length keeps the zero byte and what follows it inside the string; the writer must
  // stop at that byte, as for a C string. The main title is cut at 69 characters.
  long_title.subtitle = std::string("cut\0here", 8);
  const std::string text = write_data_file(long_title);
  EXPECT_NE(text.find("\r\n" + std::string(69, 'm') + "\tMain Title\r\ncut\tSubtitle\r\n"),
            std::string::npos);
}

TEST(DataFileCodec, ReadsBackWhatItWrites) {
  DataFileRecord previous;
  // Values that differ from the file's, so that any field the reader failed to take over would
  // show in the text written back.
  previous.main_title = "something else";
  previous.plot.steps = 5;
  previous.data = {1, {9.0F}, {9.0F}};
  const DataFileReading reading = read_data_file(fixture_text(), previous);
  ASSERT_EQ(reading.refusal, DataFileRefusal::kNone);
  EXPECT_FALSE(reading.problem);
  // Compared as text, not as records: the rounding to seven digits means the floats read need not
  // equal those first written.
  EXPECT_EQ(write_data_file(reading.record), fixture_text());
  EXPECT_EQ(reading.first_field, "VANT");
  EXPECT_EQ(reading.count_in_file, 3);
  // The points as the text writes them, beside the floats the program holds.
  EXPECT_EQ(reading.exact_x, (std::vector<double>{1.0, 0.1, 12345680.0}));
  EXPECT_EQ(reading.record.data.x_values, (std::vector<float>{1.0F, 0.1F, 12345680.0F}));
  EXPECT_EQ(reading.exact_y, (std::vector<double>{2.5, 3.141593, -0.000123}));
}

// The first value that does not read, with its line; the values that do
// read are taken, and the others keep the previous record's.
TEST(DataFileCodec, NamesTheFirstValueThatDoesNotReadWithItsLine) {
  struct Case {
    std::string text;
    std::size_t line;
    std::string message;
  };
  const std::vector<Case> cases{
      {fixture_with(9, "two\tPolynomial Degree"), 9, "the polynomial degree is not a number"},
      {fixture_with(16, "-\t     Maximum X "), 16, "the maximum X is not a number"},
      {fixture_with(3, nullptr), 2, "the file ends in its header"},
      {fixture_with(12, nullptr), 11, "the file ends before the autoscale flag"},
      {fixture_with(23, "many\tNumber of X-Y data points"), 23,
       "the number of points is not a number"},
      {fixture_with(25, "3\tnone"), 25, "point 2 is not two numbers"},
      {fixture_with(26, nullptr), 25, "the file ends after 2 of its 3 points"},
      {"VANT\r\n\r\n\r\n\r\n\r\n\r\n\r\n1\r\n\r\n\r\n2", 11, "the file ends before the steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    DataFileRecord previous;
    previous.plot.steps = 77;
    const DataFileReading reading = read_data_file(c.text, previous);
    EXPECT_EQ(reading.refusal, DataFileRefusal::kNone);
    // Stops the test here when there is no problem, as the next lines dereference it.
    ASSERT_TRUE(reading.problem);
    EXPECT_EQ(reading.problem->line, c.line);
    EXPECT_EQ(reading.problem->message, c.message);
  }
  // A header value that does not read keeps the previous one; the points
  // the file does not have are 0.
  DataFileRecord previous;
  previous.plot.steps = 77;
  const DataFileReading reading = read_data_file(fixture_with(10, "x\tSteps"), previous);
  EXPECT_EQ(reading.record.plot.steps, 77);
  EXPECT_EQ(reading.record.plot.grid, 1);
  const DataFileReading short_points = read_data_file(fixture_with(26, nullptr), previous);
  EXPECT_EQ(short_points.record.data.x_values, (std::vector<float>{1.0F, 0.1F, 0.0F}));
}

TEST(DataFileCodec, RefusesCountsBeyondWhatTheProgramHolds) {
  struct Case {
    const char* count;
    long count_in_file;
    std::string message;
  };
  // Kept in 32 bits, 4294967299 would become 3 and -4294967295 would become 1, both acceptable
  // counts. The full value must therefore be range-checked before it is narrowed.
  for (const Case& c :
       {Case{"1501", 1501, "1501 points: a data file holds at most 1500"},
        Case{"-1", -1, "the number of points is negative"},
        // Not wrapped into 0..1500 as an int would be.
        Case{"4294967299", 4294967299L, "4294967299 points: a data file holds at most 1500"},
        Case{"-4294967295", -4294967295L, "the number of points is negative"}}) {
    SCOPED_TRACE(c.count);
    const std::string line = std::string(c.count) + "\tNumber of X-Y data points";
    const DataFileReading reading = read_data_file(fixture_with(23, line.c_str()), {});
    EXPECT_EQ(reading.refusal, DataFileRefusal::kPointCount);
    EXPECT_EQ(reading.count_in_file, c.count_in_file);
    ASSERT_TRUE(reading.problem);
    EXPECT_EQ(reading.problem->line, 23U);
    EXPECT_EQ(reading.problem->message, c.message);
  }
  // 1500 is the highest count allowed. The file still has just three points, but missing points
  // are no ground for refusal, and the stated count is kept.
  const DataFileReading wide = read_data_file(fixture_with(23, "1500"), {});
  EXPECT_EQ(wide.refusal, DataFileRefusal::kNone);
  EXPECT_EQ(wide.record.data.point_count, 1500);
}

TEST(DataFileCodec, KnowsADataFileByItsFirstFourCharacters) {
  // Case does not matter and nothing after the fourth character is looked at, so "vantage point"
  // passes. A tab or control character within the first four breaks the match.
  EXPECT_TRUE(has_data_file_signature("VANT\tData FILE"));
  EXPECT_TRUE(has_data_file_signature("vantage point"));
  EXPECT_FALSE(has_data_file_signature("VAN\tT"));
  EXPECT_FALSE(has_data_file_signature("VA\x1aNT"));
  EXPECT_FALSE(has_data_file_signature(""));
  const DataFileReading other = read_data_file("VAN\tData FILE\r\n", {});
  EXPECT_EQ(other.refusal, DataFileRefusal::kSignature);
  EXPECT_EQ(other.first_field, "VAN");
}

}  // namespace
