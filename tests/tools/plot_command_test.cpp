/*
 * Runs the batch plot command and checks its PNG and PCX files against the picture the interactive
 * program draws from the same data. A case's work is written to a scratch directory, the batch
 * command plots it, and scripted keys then bring the interactive program to the same plot. The
 * comparison reads the emulated screen, so the interactive run has to come last before the capture
 * or the save. The other tests compare batch outputs with one another, or check exit codes,
 * messages and what is left on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/pcx.h"
#include "platform/gfx/gfx.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "state/state.h"
#include "tests/files/file_helpers.h"
#include "tests/scenarios/scenario_support.h"
#include "tests/support/fixture.h"
#include "tests/tools/batch_support.h"
#include "tests/tools/vnt_text.h"
#include "tools/image/png_image.h"
#include "tools/image/screen_capture.h"

namespace {

// Both x and y stay above 0, which the log axes of the power case need, and y roughly doubles with
// each step.
std::vector<std::pair<double, double>> growth() {
  return {{1, 2.1}, {2, 3.9}, {3, 8.2}, {4, 15.8}, {5, 33}, {6, 62}};
}

struct PlotCase {
  std::string name;
  VntWork work;
  std::int16_t mode;
};

// The second argument of vnt_work is the fit type and the third the degree: -1 asks for the best
// fit, 4 for power, 5 for polynomial and 0 for no curve. Each case has a display mode of its own,
// so four modes are covered.
std::vector<PlotCase> plot_cases() {
  VntWork best = vnt_work(growth(), -1, 3);
  best.grid = 1;
  best.title = "Cell growth";
  VntWork power = vnt_work(growth(), 4, 2);
  power.log_x = 1;
  power.log_y = 1;
  // Here x runs from -3 to 4 through 0, so this case must keep linear axes.
  VntWork polynomial = vnt_work({{-3, 9}, {-1, 2}, {0, 0.5}, {2, 3}, {4, 17}}, 5, 3);
  // Autoscale is switched off so that the typed ranges count. They run from -5 to 5 in x and from
  // -10 to 30 in y, and so hold all five points.
  polynomial.autoscale = 0;
  polynomial.ranges = {-5, 5, -10, 30, 1, 1, 1, 5};
  VntWork none = vnt_work(growth(), 0, 2);
  return {{"best fit with a grid", best, 17},
          {"power on log axes", power, 6},
          {"polynomial on typed ranges", polynomial, 15},
          {"no curve", none, 8}};
}

class BatchPlot : public ProgramTest {
 protected:
  // The interactive program retrieves the work, leaves for the plot and
  // takes "Plot Graph"; it then waits on the plot.
  void plot_interactively(std::int16_t mode) {
    pc_accept_modes({mode});
    // The keys are queued before run_program starts, because the program takes them while it runs.
    // The file name is relative, so the caller needs a live ScratchDirectory with work.vnt already
    // in it.
    press_keys(host.pause(5), {"Ctrl+R"});
    type_keys(host, "work.vnt\r");
    press_keys(host.pause(20), {"Ctrl+P"});
    press_keys(host.pause(20), {"Enter"});
    const ScriptRun run = run_program({"quorvex"});
    // The program must still be waiting on the plot, or the screen would no longer hold it. A
    // script that is not done means that a key was never taken.
    EXPECT_FALSE(run.exited);
    EXPECT_TRUE(host.script_done());
  }
};

// The PNG file decodes to the interactive program's own plot, pixel for
// pixel, with the mode's colours: one bit a pixel in the two-colour modes.
TEST_F(BatchPlot, WritesTheInteractivePlotAsPng) {
  for (const PlotCase& c : plot_cases()) {
    files_test::ScratchDirectory scratch;
    TempDir out;
    const std::string file = (scratch.path() / "work.vnt").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the batch command reads it. Binary mode keeps the bytes as vnt_text made them.
    std::ofstream(file, std::ios::binary) << vnt_text(c.work);
    const std::string png = out.path("plot.png");
    const BatchRun run = run_batch({"plot", file, "-o", png, "--mode", std::to_string(c.mode)});
    ASSERT_EQ(run.code, 0) << c.name << run.err;
    EXPECT_EQ(run.out, "");

    // This leaves the plot on the screen, where capture_graphics_screen finds it below.
    plot_interactively(c.mode);
    IndexedImage written;
    ASSERT_TRUE(read_png(png, written)) << c.name;
    const IndexedImage screen = capture_graphics_screen();
    EXPECT_EQ(video_state().mode, c.mode) << c.name;
    EXPECT_EQ(app_state.data.point_count, c.work.points.size()) << c.name;
    // Two blank pictures would also be equal, so the screen must show a real plot: more than 2000
    // pixels that are not background.
    EXPECT_GT(std::count_if(screen.pixels.begin(), screen.pixels.end(),
                            [](std::uint8_t pixel) { return pixel != 0; }),
              2000)
        << c.name;
    EXPECT_EQ(written.width, screen.width) << c.name;
    EXPECT_EQ(written.height, screen.height) << c.name;
    EXPECT_EQ(written.palette, screen.palette) << c.name;
    // Comparing inside EXPECT_TRUE keeps a failure from printing both pixel arrays.
    EXPECT_TRUE(written.pixels == screen.pixels) << c.name;
    EXPECT_EQ(written.palette.size(), c.mode == GFX_EGA_MONO ? 4U : 2U) << c.name;
    const std::string bytes = read_file(png);
    // In a PNG file the 8-byte signature, the chunk's length and type (4 + 4) and the width and
    // height (4 + 4) come first, so byte 24 is the bit depth. Four colours need 2 bits, two
    // colours need 1.
    EXPECT_EQ(static_cast<int>(bytes[24]), c.mode == GFX_EGA_MONO ? 2 : 1) << "bit depth";
  }
}

// The PCX file is what Save-PCX writes of the same plot.
TEST_F(BatchPlot, WritesWhatSavePcxWrites) {
  for (const PlotCase& c : plot_cases()) {
    files_test::ScratchDirectory scratch;
    const std::string file = (scratch.path() / "work.vnt").string();
    std::ofstream(file, std::ios::binary) << vnt_text(c.work);
    const std::string pcx = (scratch.path() / "batch.pcx").string();
    ASSERT_EQ(run_batch({"plot", file, "-o", pcx, "--mode", std::to_string(c.mode)}).code, 0);
    plot_interactively(c.mode);
    std::string name = "menu.pcx";
    // pcx_save writes the picture now on the screen, so it must follow plot_interactively. The
    // name is relative and lands in the scratch directory, where the next line reads it.
    ASSERT_EQ(pcx_save(name.data(), nullptr, 0), PCX_OK);
    EXPECT_EQ(read_file(pcx), read_file((scratch.path() / "menu.pcx").string())) << c.name;
  }
}

// Options stand in for what the data file says.
TEST_F(BatchPlot, OptionsOverrideTheDataFile) {
  // Each change made to the edited work has a matching option below, so both ways must lead to the
  // same picture.
  TempDir dir;
  VntWork plain = vnt_work(growth(), 1, 2);
  VntWork edited = plain;
  edited.fit_type = 5;
  edited.degree = 4;
  edited.grid = 1;
  edited.log_y = 1;
  // The literal is split because b and e are hex digits, which the escape would otherwise take in.
  // The option gives the same title in UTF-8, so equal pictures also show that it was converted.
  edited.title =
      "\x9A"
      "berschrift";  // U+00DC is 0x9A in code page 437
  edited.x_title = "Hours";
  const std::string plain_file = dir.write("plain.vnt", vnt_text(plain));
  const std::string edited_file = dir.write("edited.vnt", vnt_text(edited));
  ASSERT_EQ(run_batch({"plot", edited_file, "-o", dir.path("a.png")}).code, 0);
  ASSERT_EQ(
      run_batch({"plot", plain_file, "-o", dir.path("b.png"), "--type", "polynomial", "--degree",
                 "4", "--grid", "--log-y", "--title", "Überschrift", "--x-title", "Hours"})
          .code,
      0);
  // Equal bytes also mean that the input's name, which differs between the two runs, does not get
  // into the picture.
  EXPECT_EQ(read_file(dir.path("a.png")), read_file(dir.path("b.png")));
  // And switched off again.
  ASSERT_EQ(run_batch({"plot", edited_file, "-o", dir.path("c.png"), "--no-grid", "--no-log-y",
                       "--type", "linear", "--degree", "2", "--title", "Title", "--x-title", "x"})
                .code,
            0);
  // The options for c.png name the values the plain work already has, such as type linear and
  // degree 2, so plotting it without options must give the same file.
  ASSERT_EQ(run_batch({"plot", plain_file, "-o", dir.path("d.png")}).code, 0);
  EXPECT_EQ(read_file(dir.path("c.png")), read_file(dir.path("d.png")));
  // Without this check the two comparisons above would pass even if the options changed nothing.
  EXPECT_NE(read_file(dir.path("a.png")), read_file(dir.path("d.png")));
}

// Exit code 2 stands for a command line that is refused, and 1 for a file that cannot be read,
// used or written.
TEST_F(BatchPlot, ReportsBadUsageAndFilesWithoutTouchingTheOutput) {
  TempDir dir;
  const std::string file = dir.write("p.csv", "1 1\n2 3\n3 4\n");
  const std::string existing = dir.write("old.png", "old contents");
  struct Case {
    std::vector<std::string> arguments;
    int code;
    // An empty message means that only the exit code is checked.
    std::string message;
  };
  // The title of 70 characters is one over the limit, and the euro sign has no place in code page
  // 437. The call that writes bad.csv runs while this table is built, so the file exists before
  // the loop starts.
  const std::vector<Case> cases{
      {{"plot", file, "-o", existing, "--mode", "13"}, 2, ""},
      {{"plot", file, "-o", dir.path("plot.gif")},
       2,
       "--output: " + dir.path("plot.gif") + " does not end in .png or .pcx"},
      {{"plot", file, "-o", existing, "--degree", "10"}, 2, ""},
      {{"plot", file, "-o", existing, "--grid", "--no-grid"}, 2, ""},
      {{"plot", file, "-o", existing, "--title", std::string(70, 'x')},
       2,
       "--title: a title holds at most 69 characters of code page 437, no tabs or line ends"},
      {{"plot", file, "-o", existing, "--x-title", "price in €"},
       2,
       "--x-title: a title holds at most 69 characters of code page 437, no tabs or line ends"},
      {{"plot", dir.path("missing.csv"), "-o", existing},
       1,
       dir.path("missing.csv") + ": cannot open: No such file or directory"},
      {{"plot", dir.write("bad.csv", "no pairs\n"), "-o", existing},
       1,
       dir.path("bad.csv") + ": no x-y pairs in the file"},
      {{"plot", file, "-o", dir.path("no/such/dir/plot.png")},
       1,
       dir.path("no/such/dir/plot.png") + ": cannot write: No such file or directory"},
  };
  for (const Case& c : cases) {
    const BatchRun run = run_batch(c.arguments);
    EXPECT_EQ(run.code, c.code) << ::testing::PrintToString(c.arguments) << run.err;
    if (!c.message.empty()) {
      EXPECT_EQ(run.err, "quorvex-batch: " + c.message + "\n");
    }
    // Checked after every case, so a failing run may not truncate the old file before it finds the
    // error.
    EXPECT_EQ(read_file(existing), "old contents");
  }
  std::string many;
  // The loop includes kMaxPoints itself and so writes one line more than the limit: 1501 points
  // against 1500.
  for (int i = 0; i <= kMaxPoints; ++i) {
    many += std::to_string(i) + " 1\n";
  }
  const BatchRun run = run_batch({"plot", dir.write("many.csv", many), "-o", existing});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quorvex-batch: " + dir.path("many.csv") +
                         ": 1501 points: the program holds at most 1500\n");
  EXPECT_EQ(read_file(existing), "old contents");
  // A directory in the place of the output stays as it is.
  std::filesystem::create_directory(dir.path("sub.png"));
  const BatchRun directory = run_batch({"plot", file, "-o", dir.path("sub.png")});
  EXPECT_EQ(directory.code, 1);
  EXPECT_EQ(directory.err,
            "quorvex-batch: " + dir.path("sub.png") + ": cannot write: it is a directory\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path("sub.png")));
}

// A successful plot replaces an existing file and leaves no temporary file.
TEST_F(BatchPlot, ReplacesAnExistingOutputWhole) {
  TempDir dir;
  const std::string file = dir.write("p.csv", "1 1\n2 3\n3 4\n");
  const std::string out = dir.write("plot.png", "old");
  ASSERT_EQ(run_batch({"plot", file, "-o", out}).code, 0);
  IndexedImage image;
  // A readable image shows that the three old bytes were replaced and not merely added to.
  EXPECT_TRUE(read_png(out, image));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path(""))) {
    names.push_back(entry.path().filename().string());
  }
  // The order of directory_iterator is unspecified, so the names are sorted before they are
  // compared. Any temporary file left behind would show up as an extra name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"p.csv", "plot.png"}));
}

}  // namespace
