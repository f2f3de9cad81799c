// quorvex FILE: a data file retrieved at start as Retrieve does, a text of
// x-y pairs read as the points, and the name the first Save offers; files
// that cannot be opened are refused before the program starts.
#include "app/start_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "state/state.h"
#include "tests/support/fixture.h"

namespace {

// Gives each test a new folder of its own, so a test can count the files in it to prove that Save
// wrote nothing else.
class StartFileTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "qs-XXXXXX").string();
    // mkdtemp writes the folder's real name over the X's in place, which is why pattern is a
    // string that can be changed and is copied to folder_ only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // The chosen start file is kept outside the fixture and would otherwise carry over into the
    // next test.
    forget_start_file();
    std::filesystem::remove_all(folder_);
    ProgramTest::TearDown();
  }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = folder_ / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before its path is handed out. Binary mode keeps them exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  std::filesystem::path folder_;
};

TEST_F(StartFileTest, PairsBecomeThePointsAndSaveOffersTheNameWithVnt) {
  const std::string text = "t,n\n1,2.5\n2,5\n3,10.25 # last\n";
  const std::string pairs = write("growth.csv", text);
  // An empty string means the file was accepted; otherwise it is the message to show.
  ASSERT_EQ(open_start_file(pairs), "");
  // Keys are queued before run_program, which takes them as it runs.
  host.press("Ctrl+S").press("Enter");  // Save, taking the name it offers
  run_program();
  const DataSet& data = app_state.data;
  // The header t,n gives no point and the comment after 10.25 is dropped, which leaves three.
  // ASSERT, because index 2 is read next.
  ASSERT_EQ(data.point_count, 3);
  EXPECT_EQ(data.x_values[2], 3.0F);
  EXPECT_EQ(data.y_values[2], 10.25F);
  EXPECT_EQ(app_state.fit_result.fit_state, FIT_LINEAR) << "the fit follows, as after Retrieve";
  EXPECT_TRUE(std::filesystem::exists(folder_ / "growth.VNT")) << "Save offers NAME.VNT";
  // Save must go to growth.VNT only, so the source is compared byte for byte.
  std::ifstream in(pairs, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << "the pairs stay";
}

TEST_F(StartFileTest, PairsInAFileNamedVntAreNeverOfferedToSave) {
  // NAME.VNT is NAME.vnt to the DOS names: offered, Enter would write over
  // the pairs. Nothing is offered, and Enter on the empty name drops Save.
  const std::string text = "1 2\n2 4\n3 7\n";
  for (const char* name : {"pairs.vnt", "PAIRS.VNT"}) {
    const std::string pairs = write(name, text);
    ASSERT_EQ(open_start_file(pairs), "");
    host.press("Ctrl+S").press("Enter");
    run_program();
    EXPECT_EQ(app_state.data.point_count, 3);
    std::ifstream in(pairs, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << name;
    // The one file is the source itself: Save made no other under any name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1) << name;
    // The second name needs a fresh start: a file left here would make the count 2, and the start
    // file, the machine and the program's state would carry over from the first turn.
    std::filesystem::remove(pairs);
    forget_start_file();
    pc_reset();
    program_reset();
  }
}

TEST_F(StartFileTest, ADataFileIsRetrievedAndOfferedItself) {
  const std::string source = write("p.csv", "1 1\n2 4\n3 9\n4 16\n");
  ASSERT_EQ(open_start_file(source), "");
  const std::string work = (folder_ / "p.VNT").string();
  // Saved by the program itself under the name it offers.
  host.press("Ctrl+S").press("Enter");
  run_program();
  ASSERT_TRUE(std::filesystem::exists(work));

  // Everything in memory is cleared, so the four points checked below can only come from p.VNT.
  forget_start_file();
  pc_reset();
  program_reset();
  ASSERT_EQ(open_start_file(work), "");
  // Save may follow the first write too closely for the file times to differ. Set back a day, the
  // time shows plainly whether the file was written again.
  const auto long_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(work, long_ago);
  host.press("Ctrl+S").press("Enter");  // Save, taking the name it offers
  run_program();
  EXPECT_EQ(app_state.data.point_count, 4);
  EXPECT_EQ(app_state.data.y_values[3], 16.0F);
  EXPECT_GT(std::filesystem::last_write_time(work), long_ago) << "Save offers the file itself";
  // These are p.csv and p.VNT; a third would mean that Save offered some other name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 2) << "no other file";
}

TEST_F(StartFileTest, RefusesWhatCannotBeOpened) {
  std::string many = "x y\n";
  // 0 to 1500 makes 1501 pairs, one more than the program holds; the header line is not a pair.
  for (int i = 0; i < 1501; ++i) {
    many += std::to_string(i) + " 1\n";
  }
  struct Case {
    std::string path;
    std::string said;
  };
  // The files fail at different stages: too many pairs, text with no pairs, commas used as decimal
  // points, a data file that Retrieve itself turns down, and paths that are missing or not regular
  // files. /dev/zero never ends, so it has to be refused by its kind and not by reading it
  // through.
  const Case cases[] = {
      {write("many.csv", many), "more than 1500 points: the program holds at most 1500"},
      {write("words.txt", "just some words\n"), "neither a data file nor a text of x-y pairs"},
      {write("comma.csv", "1,5;2,5\n2,5;3,5\n"), "decimal comma"},
      {write("bad.vnt",
             "VANT\tData FILE\nt\ns\nx\ny\nsx\nsy\n1\n2\n160\n0\n1\n0\n0\n0\n1\n0\n1\n"
             "1\n1\n0\n0\n2000\tNumber of X-Y data points\n"),
       "Retrieve refuses"},
      {(folder_ / "missing.csv").string(), ": cannot open: No such file or directory"},
      {folder_.string(), ": cannot read: it is a directory"},
      {"/dev/zero", ": cannot read: not a regular file (a device, a FIFO or a socket)"},
  };
  for (const Case& c : cases) {
    const std::string said = open_start_file(c.path);
    EXPECT_NE(said.find(c.said), std::string::npos) << c.path << ": " << said;
    // Searching backwards from position 0 can match only at the very start, so this asks that the
    // message begin with the path.
    EXPECT_EQ(said.rfind(c.path, 0), 0U) << "the message names the file: " << said;
  }
  // Run after all the refusals: a start file kept from any of them would be opened here and could
  // bring in points.
  run_program();
  EXPECT_EQ(app_state.data.point_count, 0) << "nothing refused is kept";
}

}  // namespace
