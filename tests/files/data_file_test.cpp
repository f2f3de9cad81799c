/*
 * Checks the saving and retrieving of data files against a fixture on disk: saved files byte for
 * byte, retrieved ones field by field. A work lives in two globals, app_state and
 * chart_environment, which a test fills before a save or reads after a retrieve. DataFileTest runs
 * these operations on the script host, where keys queued beforehand answer a message's wait, and
 * finds the messages on its text screen. Edited files start as the fixture's lines, are changed by
 * index and joined again. The indices follow the file: 0 the signature, 1 to 6 the titles, 7 the
 * plot type, 8 the degree, 22 the point count, 23 to 25 the points.
 */
#include "files/data_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fit/fit_driver.h"
#include "platform/dos.h"
#include "state/state.h"
#include "tests/files/file_helpers.h"
#include "tests/support/fixture.h"

namespace {

using files_test::read_file;
using files_test::write_file;

const std::string kFixture = std::string(QUORVEX_TEST_DATA) + "/files/work.vnt";

void set_title(ChartTitle& title, const char* text) {
  // strncpy fills the rest of the range with zeros, so a short text wipes out a longer one that
  // was there. The last byte is left alone and has to be zero already for a text that fills the
  // buffer.
  std::strncpy(title.text.data(), text, title.text.size() - 1);
}

// Reads up to the first zero byte, so leftovers behind the terminator do not count in a
// comparison.
std::string title(const ChartTitle& t) { return t.text.data(); }

// The titles and axis values that a data file holds, for comparing two works.
std::vector<std::string> stored_values(const ChartEnvironment& env) {
  std::vector<std::string> values;
  for (const ChartTitle* t :
       {&env.main_title, &env.subtitle, &env.x_axis.axis_title, &env.y_axis.axis_title,
        &env.x_axis.scale_title, &env.y_axis.scale_title}) {
    values.push_back(title(*t));
  }
  for (const ChartAxis* axis : {&env.x_axis, &env.y_axis}) {
    // The decimal text makes a failure readable and the bit pattern makes the comparison exact:
    // std::to_string() gives six decimals, so 1e-10F and 0.0F would both read 0.000000.
    for (const float value :
         {axis->scale_min, axis->scale_max, axis->scale_factor, axis->tick_interval}) {
      values.push_back(std::to_string(value) + " " +
                       std::to_string(std::bit_cast<std::uint32_t>(value)));
    }
  }
  return values;
}

// The work that tests/data/files/work.vnt holds.
void set_fixture_work() {
  ChartEnvironment& env = chart_environment;
  set_title(env.main_title, "Cell growth at 37 C");
  // The leading blanks belong to the title and must survive both ways; the empty scale title below
  // covers a line with nothing before its tab.
  set_title(env.subtitle, "  two leading blanks");
  set_title(env.x_axis.axis_title, "Time (h)");
  set_title(env.y_axis.axis_title, "Count");
  set_title(env.x_axis.scale_title, "");
  set_title(env.y_axis.scale_title, "Thousands");
  app_state.fit_type = FIT_BEST;
  app_state.poly_degree = 3;
  // In order: steps, grid, autoscale, log_x, log_y. expect_fixture_work() checks the same five
  // values by name.
  app_state.plot_settings = {200, 1, 0, 0, 1};
  env.x_axis.scale_min = 0.0F;
  env.x_axis.scale_max = 25000.0F;
  env.y_axis.scale_min = -1.5F;
  env.y_axis.scale_max = 1234567.0F;
  env.x_axis.scale_factor = 1000.0F;
  env.y_axis.scale_factor = 1.0F;
  env.x_axis.tick_interval = 0.0001F;
  env.y_axis.tick_interval = 1e-05F;
  // 12345678 and 3.1415927 have eight digits, one more than the file keeps, so a retrieve does not
  // give back quite what is set here.
  app_state.data.x_values = {1.0F, 0.1F, 12345678.0F};
  app_state.data.y_values = {2.5F, 3.1415927F, -0.000123F};
  // The count is stored apart from the two vectors and must be kept equal to their length by hand.
  app_state.data.point_count = 3;
}

// What a retrieve of the fixture must leave, written out field by field so
// that a field the reader skips is named.
void expect_fixture_work() {
  const ChartEnvironment& env = chart_environment;
  EXPECT_EQ(title(env.main_title), "Cell growth at 37 C");
  EXPECT_EQ(title(env.subtitle), "  two leading blanks");
  EXPECT_EQ(title(env.x_axis.axis_title), "Time (h)");
  EXPECT_EQ(title(env.y_axis.axis_title), "Count");
  EXPECT_EQ(title(env.x_axis.scale_title), "");
  EXPECT_EQ(title(env.y_axis.scale_title), "Thousands");
  EXPECT_EQ(app_state.fit_type, FIT_BEST);
  EXPECT_EQ(app_state.poly_degree, 3);
  EXPECT_EQ(app_state.plot_settings.steps, 200);
  EXPECT_EQ(app_state.plot_settings.grid, 1);
  EXPECT_EQ(app_state.plot_settings.autoscale, 0);
  EXPECT_EQ(app_state.plot_settings.log_x, 0);
  EXPECT_EQ(app_state.plot_settings.log_y, 1);
  EXPECT_EQ(env.x_axis.scale_min, 0.0F);
  EXPECT_EQ(env.x_axis.scale_max, 25000.0F);
  EXPECT_EQ(env.y_axis.scale_min, -1.5F);
  EXPECT_EQ(env.y_axis.scale_max, 1234567.0F);
  EXPECT_EQ(env.x_axis.scale_factor, 1000.0F);
  EXPECT_EQ(env.y_axis.scale_factor, 1.0F);
  EXPECT_EQ(env.x_axis.tick_interval, 0.0001F);
  EXPECT_EQ(env.y_axis.tick_interval, 1e-05F);
  EXPECT_EQ(app_state.data.point_count, 3);
  // These are the values as the file's seven digits give them: 12345678 was written as
  // 1.234568e+07 and comes back as 12345680, and 3.1415927 comes back as 3.141593.
  EXPECT_EQ(app_state.data.x_values, (std::vector<float>{1.0F, 0.1F, 12345680.0F}));
  EXPECT_EQ(app_state.data.y_values, (std::vector<float>{2.5F, 3.141593F, -0.000123F}));
}

// The fixture's lines without their line ends.
std::vector<std::string> fixture_lines() {
  const std::string text = read_file(kFixture);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    // Relies on the fixture ending in a CR LF pair. Without one, end would be npos, and npos + 2
    // wraps round to 1, so the loop would start over instead of ending.
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The line end goes after the last line too, so joined(fixture_lines()) gives the fixture's own
// bytes again.
std::string joined(const std::vector<std::string>& lines, const char* line_end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) {
    text += line + line_end;
  }
  return text;
}

class DataFileTest : public ProgramTest {
 protected:
  // Runs an operation on the script host; `keys` answer a message's wait.
  void run(const std::function<void()>& operation, const char* keys = "") {
    // The keys are queued before the operation starts, because run() comes back only when it has
    // returned or has run out of input. A test that expects an error message passes one key for
    // its wait.
    host.type(keys);
    const ScriptRun result = host.run(operation);
    EXPECT_TRUE(result.returned) << "the operation waited for more input";
  }
  void save(const char* name, const char* keys = "") {
    run([name] { save_data_file(name); }, keys);
  }
  void retrieve(const char* name, const char* keys = "") {
    run([name] { retrieve_data_file(name); }, keys);
  }
  static bool screen_shows(const std::string& text) {
    // Screen rows count from 1. A text is found only when it lies whole within one row.
    for (int row = 1; row <= 25; ++row) {
      if (ScriptHost::row_text(row).find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  // Relative file names in the tests land in this directory. As a member it is made anew for each
  // test, so no file is carried from one test to the next.
  files_test::ScratchDirectory scratch;
};

TEST_F(DataFileTest, SavesTheHeaderAndThePointsByteForByte) {
  set_fixture_work();
  save("WORK.VNT");
  EXPECT_EQ(read_file("WORK.VNT"), read_file(kFixture));
  EXPECT_TRUE(screen_shows("Saving data file..."));
  // The listing shows that the save left no temporary file beside its result.
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"WORK.VNT"});
}

TEST_F(DataFileTest, RetrievesTheFixtureAndSavesItBackUnchanged) {
  // Written in small letters and retrieved in capitals, so the lookup has to ignore case.
  write_file("work.vnt", read_file(kFixture));
  retrieve("WORK.VNT");
  expect_fixture_work();
  // Saving what was just read must give the same bytes: a value already rounded to the file's
  // digits is not changed by a second rounding.
  save("AGAIN.VNT");
  EXPECT_EQ(read_file("AGAIN.VNT"), read_file(kFixture));
}

TEST_F(DataFileTest, AWholeWorkComesBackAsItWasSaved) {
  set_fixture_work();
  app_state.fit_type = FIT_POLYNOMIAL;
  app_state.poly_degree = 9;
  app_state.data.point_count = kMaxPoints;
  app_state.data.x_values.resize(kMaxPoints);
  app_state.data.y_values.resize(kMaxPoints);
  for (std::size_t i = 0; i < kMaxPoints; ++i) {
    // Steps of an eighth have short decimal forms, for example i = 3 gives -39.625, so x survives
    // the text form and is compared exactly below. The y values may lose their last bits and are
    // compared with EXPECT_FLOAT_EQ, which allows four units in the last place.
    app_state.data.x_values[i] = static_cast<float>(i) * 0.125F - 40.0F;
    app_state.data.y_values[i] = static_cast<float>(i * i) * 1e-3F;
  }
  const AppState saved_state = app_state;
  const ChartEnvironment saved_env = chart_environment;
  save("ALL.VNT");
  // Both globals go back to defaults before the retrieve; otherwise a field that the reader skips
  // would still hold the saved value and pass.
  reset_program_state();
  chart_default(&chart_environment, CHART_SCATTER, CHART_POINTS_ONLY);
  retrieve("all.vnt");
  EXPECT_EQ(app_state.fit_type, FIT_POLYNOMIAL);
  EXPECT_EQ(app_state.poly_degree, 9);
  EXPECT_EQ(app_state.data.point_count, kMaxPoints);
  EXPECT_EQ(app_state.data.x_values, saved_state.data.x_values);
  for (std::size_t i = 0; i < kMaxPoints; ++i) {
    EXPECT_FLOAT_EQ(app_state.data.y_values[i], saved_state.data.y_values[i]) << i;
  }
  EXPECT_EQ(stored_values(chart_environment), stored_values(saved_env));
}

// One file edited by hand, and what its retrieve must give.
struct EditCase {
  const char* what;
  // Gets its own copy of the fixture's lines, so an edit cannot reach the next case, and returns
  // the whole text of the file to write.
  std::function<std::string(std::vector<std::string>)> file;
  std::function<void()> expect;
};

TEST_F(DataFileTest, FilesEditedByHandReadAsTheirScanningRulesSay) {
  const EditCase cases[] = {
      {"signature in small letters",
       [](auto lines) {
         lines[0] = "vant\tdata file";
         return joined(lines);
       },
       expect_fixture_work},
      {"signature followed by more letters",
       [](auto lines) {
         // A first line that merely begins with the four letters of the signature is accepted.
         // ARefusedFileLeavesTheWorkAsItWas has the other side: three of them are not enough.
         lines[0] = "VANTAGE POINT\tData FILE";
         return joined(lines);
       },
       expect_fixture_work},
      {"first line without a tab",
       [](auto lines) {
         lines[0] = "VANT";
         return joined(lines);
       },
       expect_fixture_work},
      {"bare line feeds", [](auto lines) { return joined(lines, "\n"); }, expect_fixture_work},
      {"blank lines before number lines and points",
       [](auto lines) {
         // Inserted from the highest index down, so that 15 and 7 still mean lines of the unedited
         // fixture.
         lines.insert(lines.begin() + 23, "");
         lines.insert(lines.begin() + 15, "   ");
         lines.insert(lines.begin() + 7, "");
         return joined(lines);
       },
       expect_fixture_work},
      {"blanks between x and y, blank lines between points, no final line end",
       [](auto lines) {
         lines[23] = "1   2.5";
         // The line feeds inside this entry put a blank line before and after the second point
         // once the lines are joined.
         lines[24] = "\n0.1 \t 3.141593\n";
         lines[25] = "1.234568e+07 -0.000123";
         std::string text = joined(lines);
         // Takes off the final CR LF, two bytes, so the last number ends at the end of the file.
         text.erase(text.size() - 2);
         return text;
       },
       expect_fixture_work},
      {"a title line beginning with the tab, a title with leading blanks",
       [](auto lines) {
         lines[1] = "\tMain Title";
         lines[2] = "   Spaced out\tSubtitle";
         return joined(lines);
       },
       [] {
         EXPECT_EQ(title(chart_environment.main_title), "");
         EXPECT_EQ(title(chart_environment.subtitle), "   Spaced out");
         EXPECT_EQ(app_state.data.point_count, 3);
       }},
      {"a blank line before a title line shifts the later fields",
       [](auto lines) {
         // Titles are taken line by line, so the blank line becomes the x axis title and the later
         // titles move down by one. The number fields then start on the last title's line, and the
         // degree is read from the plot type's line.
         lines.insert(lines.begin() + 3, "");
         return joined(lines);
       },
       [] {
         EXPECT_EQ(title(chart_environment.subtitle), "  two leading blanks");
         EXPECT_EQ(title(chart_environment.x_axis.axis_title), "");
         EXPECT_EQ(title(chart_environment.y_axis.axis_title), "Time (h)");
         EXPECT_EQ(title(chart_environment.y_axis.scale_title), "");
         EXPECT_EQ(app_state.fit_type, FIT_LINEAR);               // the line read as it is a title
         EXPECT_EQ(app_state.poly_degree, kMaxCoefficients - 1);  // from "-1"
       }},
      {"exponents with two and three digits",
       [](auto lines) {
         lines[21] = "1e-010\t     Y tic interval";
         lines[20] = "1e-10\t     X tic interval";
         return joined(lines);
       },
       [] {
         EXPECT_EQ(chart_environment.x_axis.tick_interval, 1e-10F);
         EXPECT_EQ(chart_environment.y_axis.tick_interval, 1e-10F);
       }},
      {"Ctrl+Z ends the file",
       [](auto lines) {
         // The mark stands before the second point. The count of 3 was read earlier, so the arrays
         // have three elements, but just the first pair is filled and the others stay 0.
         lines[24] = "\x1a" + lines[24];
         return joined(lines);
       },
       [] {
         EXPECT_EQ(app_state.data.x_values, (std::vector<float>{1.0F, 0.0F, 0.0F}));
         EXPECT_EQ(app_state.data.y_values, (std::vector<float>{2.5F, 0.0F, 0.0F}));
       }},
      {"a file that ends inside the header",
       [](auto lines) {
         lines.resize(9);
         return joined(lines);
       },
       [] {
         EXPECT_EQ(app_state.fit_type, FIT_BEST);
         EXPECT_EQ(app_state.plot_settings.steps, 160);  // kept
         EXPECT_EQ(app_state.data.point_count, 2);       // kept, its points 0
         EXPECT_EQ(app_state.data.x_values, (std::vector<float>{0.0F, 0.0F}));
       }},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    reset_program_state();
    chart_default(&chart_environment, CHART_SCATTER, CHART_POINTS_ONLY);
    // Two points unlike the fixture's, so that points kept, cleared and read can be told apart.
    app_state.data = {2, {7.0F, 8.0F}, {9.0F, 10.0F}};
    write_file("EDITED.VNT", c.file(fixture_lines()));
    retrieve("EDITED.VNT");
    c.expect();
  }
}

TEST_F(DataFileTest, ValuesBeyondWhatTheProgramHoldsAreBrought) {
  struct Case {
    const char* plot_type;
    const char* degree;
    FitType fit_type;
    std::uint8_t poly_degree;
  } cases[] = {
      {"7", "12", FIT_NONE, 9},      {"-2", "-1", FIT_NONE, 9}, {"257", "256", FIT_NONE, 9},
      {"5", "0", FIT_POLYNOMIAL, 0}, {"0", "9", FIT_NONE, 9},
  };
  // A plot type out of range becomes no fit, and a degree out of range becomes 9. 257 and 256
  // would turn into 1 and 0 if cut to eight bits; the expected FIT_NONE and 9 show that they are
  // judged at full width.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plot_type) + " " + c.degree);
    std::vector<std::string> lines = fixture_lines();
    lines[7] = std::string(c.plot_type) + "\tPlot Type";
    lines[8] = std::string(c.degree) + "\tPolynomial Degree";
    lines[22] = "4\tNumber of X-Y data points";  // one point more than the file has
    write_file("RANGE.VNT", joined(lines));
    retrieve("RANGE.VNT");
    EXPECT_EQ(app_state.fit_type, c.fit_type);
    EXPECT_EQ(app_state.poly_degree, c.poly_degree);
    EXPECT_EQ(app_state.data.x_values, (std::vector<float>{1.0F, 0.1F, 12345680.0F, 0.0F}));
  }
}

TEST_F(DataFileTest, LongTitlesAndFirstFieldsAreCutToTheirBuffers) {
  std::vector<std::string> lines = fixture_lines();
  lines[0] = "VANT" + std::string(200, 'S') + "\tData FILE";
  // 69 letters are what the title keeps, so the Z is the first character that must be dropped.
  lines[4] = std::string(69, 'y') + "Z beyond the buffer\tY axis Title";
  write_file("LONG.VNT", joined(lines));
  retrieve("LONG.VNT");
  EXPECT_EQ(title(chart_environment.y_axis.axis_title), std::string(69, 'y'));
  EXPECT_EQ(title(chart_environment.x_axis.scale_title), "");  // the next line, not the rest
  // The first field is cut to 4 + 77 = 81 characters, and the retrieve still goes on to the
  // points.
  EXPECT_EQ(std::string(app_state.scratch_text.data()), "VANT" + std::string(77, 'S'));
  EXPECT_EQ(app_state.data.point_count, 3);
}

TEST_F(DataFileTest, ARefusedFileLeavesTheWorkAsItWas) {
  struct Case {
    const char* what;
    std::string text;
    int heap_successes;  // -1: the heap does not fail
  };
  std::vector<std::string> too_many = fixture_lines();
  // One more than the highest count that is accepted.
  too_many[22] = "1501\tNumber of X-Y data points";
  std::vector<std::string> negative = fixture_lines();
  negative[22] = "-1\tNumber of X-Y data points";
  std::vector<std::string> other = fixture_lines();
  other[0] = "VAN\tData FILE";
  const Case cases[] = {
      {"another signature", joined(other), -1},
      {"an empty file", "", -1},
      {"a count above 1500", joined(too_many), -1},
      {"a negative count", joined(negative), -1},
      {"arrays that cannot be had", read_file(kFixture), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_fixture_work();
    // Unlike the fixture's title, so a retrieve that stored the titles before refusing the file
    // would be noticed.
    set_title(chart_environment.main_title, "Before");
    app_state.data = {2, {7.0F, 8.0F}, {9.0F, 10.0F}};
    const AppState before = app_state;
    const ChartEnvironment env_before = chart_environment;
    write_file("REFUSED.VNT", c.text);
    // With 0 the first allocation fails, though the file itself is good. The setting outlasts the
    // retrieve, so it is put back to -1 straight after.
    dos_heap_fail_after(c.heap_successes);
    retrieve("REFUSED.VNT", "x");
    dos_heap_fail_after(-1);
    EXPECT_TRUE(screen_shows("Error retrieving file."));
    EXPECT_TRUE(host.script_done()) << "no wait for a key";
    EXPECT_EQ(stored_values(chart_environment), stored_values(env_before));
    EXPECT_EQ(app_state.data.point_count, 2);
    EXPECT_EQ(app_state.data.x_values, before.data.x_values);
    EXPECT_EQ(app_state.data.y_values, before.data.y_values);
    EXPECT_EQ(app_state.fit_type, before.fit_type);
    EXPECT_EQ(app_state.plot_settings.steps, before.plot_settings.steps);
  }
}

TEST_F(DataFileTest, AMissingFileIsReported) {
  retrieve("NOWHERE.VNT", "x");
  EXPECT_TRUE(screen_shows("Error retrieving file."));
  EXPECT_TRUE(host.script_done());
}

TEST_F(DataFileTest, SavingOverAFileReplacesItWithoutAQuestion) {
  // Long filler, so that any old bytes left behind the new text would show in the comparison.
  write_file("work.vnt", std::string(5000, '#'));
  set_fixture_work();
  save("Work.Vnt");
  // The file keeps the spelling it had on disk, not the one it was saved under.
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"work.vnt"});
  EXPECT_EQ(read_file("work.vnt"), read_file(kFixture));
}

TEST_F(DataFileTest, AnErrorWhileSavingIsReportedAndLeavesTheOldFile) {
  // The write fails before the first byte and at two points further on; the old file has to
  // survive in each case.
  for (const std::int64_t bytes : {0, 100, 600}) {
    SCOPED_TRACE(bytes);
    write_file("OLD.VNT", "the old work");
    set_fixture_work();
    // Comes after write_file(), which must still succeed, and ends with the loop's body, so the
    // next round can write again.
    const files_test::FailingWrites full_disk(bytes);
    save("OLD.VNT", "x");
    EXPECT_TRUE(screen_shows("Saving data file..."));
    EXPECT_TRUE(screen_shows("Error saving file."));
    EXPECT_TRUE(host.script_done()) << "no wait for a key";
    EXPECT_EQ(read_file("OLD.VNT"), "the old work");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"OLD.VNT"});
  }
}

TEST_F(DataFileTest, AFileThatCannotBeCreatedIsReported) {
  set_fixture_work();
  save("NO\\SUCH\\PLACE.VNT", "x");
  EXPECT_TRUE(screen_shows("Error saving file."));
  // The file is created before the saving message is shown, so a failure to create it brings the
  // error alone. A failure while writing shows both messages.
  EXPECT_FALSE(screen_shows("Saving data file..."));
  EXPECT_TRUE(scratch.entries().empty());
}

TEST_F(DataFileTest, AFileWithoutAFitClearsTheOldFitAfterTheRefit) {
  set_fixture_work();
  app_state.fit_type = FIT_LINEAR;
  app_state.fit_result.fit_state = FIT_LINEAR;
  run([] { run_fit(); });
  ASSERT_EQ(app_state.fit_result.fit_state, FIT_LINEAR);
  // Makes sure that a fit result is on the screen first; without this the search for a leftover
  // '=' at the end would pass on a panel that was empty all along.
  ASSERT_NE(ScriptHost::text_at(16, 42, 26).find('='), std::string::npos);

  std::vector<std::string> lines = fixture_lines();
  lines[7] = "0\tPlot Type";
  write_file("NONE.VNT", joined(lines));
  run([] {
    retrieve_data_file("NONE.VNT");
    run_fit();
  });
  EXPECT_EQ(app_state.fit_type, FIT_NONE);
  EXPECT_EQ(app_state.fit_result.fit_state, FIT_NONE);
  for (int row = 14; row <= 24; ++row) {
    EXPECT_EQ(ScriptHost::text_at(row, 42, 26).find('='), std::string::npos) << row;
  }
}

}  // namespace
