#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "files/pcx.h"
#include "platform/chart/chart.h"
#include "platform/gfx/gfx.h"
#include "plot/graphics_mode.h"
#include "state/state.h"
#include "tests/files/file_helpers.h"
#include "tests/support/fixture.h"
#include "tests/tools/batch_support.h"
#include "tests/tools/vnt_text.h"
#include "tools/image/png_image.h"

namespace {

using BatchConvert = ProgramTest;

std::vector<std::pair<double, double>> growth() {
  return {{1, 2.1}, {2, 3.9}, {3, 8.2}, {4, 15.8}, {5, 33}, {6, 62}};
}

IndexedImage png_of(const std::string& path) {
  IndexedImage image;
  EXPECT_TRUE(read_png(path, image)) << path;
  return image;
}

// The colour of every pixel of an image.
std::vector<std::array<std::uint8_t, 3>> colors_of(const IndexedImage& image) {
  std::vector<std::array<std::uint8_t, 3>> colors;
  for (const std::uint8_t pixel : image.pixels) {
    colors.push_back(image.palette.at(pixel));
  }
  return colors;
}

// A PCX file of a plot converts to the picture of the PNG file of the same
// plot. (In mode 15 the loader sets the colours of the file's two-colour
// palette, so the colour table itself differs.)
TEST_F(BatchConvert, TurnsAPlotsPcxIntoItsPng) {
  TempDir dir;
  VntWork work = vnt_work(growth(), -1, 2);
  work.grid = 1;
  const std::string file = dir.write("work.vnt", vnt_text(work));
  for (const std::string mode : {"17", "15", "6", "8"}) {
    ASSERT_EQ(run_batch({"plot", file, "-o", dir.path("plot.pcx"), "--mode", mode}).code, 0);
    ASSERT_EQ(run_batch({"plot", file, "-o", dir.path("plot.png"), "--mode", mode}).code, 0);
    const BatchRun run = run_batch({"convert", dir.path("plot.pcx"), dir.path("copy.png")});
    ASSERT_EQ(run.code, 0) << run.err;
    const IndexedImage plot = png_of(dir.path("plot.png"));
    const IndexedImage copy = png_of(dir.path("copy.png"));
    EXPECT_EQ(copy.width, plot.width) << mode;
    EXPECT_EQ(copy.height, plot.height) << mode;
    EXPECT_TRUE(copy.pixels == plot.pixels) << mode;
    EXPECT_TRUE(colors_of(copy) == colors_of(plot)) << mode;
  }
}

// An image smaller than the screen keeps its own size, placed at the top
// left corner of the smallest mode that holds it.
TEST_F(BatchConvert, KeepsTheSizeOfASmallImage) {
  TempDir dir;
  gfx_set_video_mode(GFX_VGA_HIRES2);
  gfx_rectangle(true, 10, 5, 29, 14);
  std::string name = dir.path("part.pcx");
  ASSERT_EQ(pcx_save_area(name.data(), 0, 0, 99, 49, nullptr, 0), PCX_OK);
  const BatchRun run = run_batch({"convert", name, dir.path("part.png")});
  ASSERT_EQ(run.code, 0) << run.err;
  const IndexedImage image = png_of(dir.path("part.png"));
  ASSERT_EQ(image.width, 100);
  ASSERT_EQ(image.height, 50);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool inside = x >= 10 && x <= 29 && y >= 5 && y <= 14;
      EXPECT_EQ(image.pixels[static_cast<std::size_t>(y * 100 + x)] != 0, inside) << x << "," << y;
    }
  }
}

// Pairs become the data file that Save writes for the same points typed
// into a freshly started program.
TEST_F(BatchConvert, WritesTheDataFileThatSaveWrites) {
  TempDir dir;
  const std::string pairs = dir.write("p.csv", "x,y\n0.5,1\n1.5,2.25\n2.5,-3e-05\n");
  const BatchRun run = run_batch({"convert", pairs, dir.path("out.vnt")});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "") << "a header line is skipped without a word";

  pc_reset();
  program_reset();
  ASSERT_EQ(select_graphics_mode(), 1);
  chart_init();
  chart_default(&chart_environment, CHART_SCATTER, CHART_POINTS_ONLY);
  app_state.data.point_count = 3;
  app_state.data.x_values = {0.5F, 1.5F, 2.5F};
  app_state.data.y_values = {1.0F, 2.25F, -3e-05F};
  save_data_file(dir.path("menu.vnt").c_str());
  EXPECT_EQ(read_file(dir.path("out.vnt")), read_file(dir.path("menu.vnt")));
}

TEST_F(BatchConvert, RoundTripsPairsAndDataFiles) {
  TempDir dir;
  // Pairs -> data file -> pairs: numbers of up to seven digits come back as
  // they were written.
  const std::string pairs = "1,2.5\n0.1,3.141593\n-250000,1e-07\n1234567,0\n";
  dir.write("a.csv", pairs);
  ASSERT_EQ(run_batch({"convert", dir.path("a.csv"), dir.path("a.vnt")}).code, 0);
  ASSERT_EQ(run_batch({"convert", dir.path("a.vnt"), dir.path("b.csv")}).code, 0);
  EXPECT_EQ(read_file(dir.path("b.csv")), pairs);
  // Data file -> pairs -> data file: the same bytes.
  ASSERT_EQ(run_batch({"convert", dir.path("b.csv"), dir.path("b.vnt")}).code, 0);
  EXPECT_EQ(read_file(dir.path("b.vnt")), read_file(dir.path("a.vnt")));
  // A data file's points as the program holds them, 32-bit floats: as the
  // data file writes them where that reads back to the same float, else in
  // the shortest text that does.
  std::string work = vnt_text(vnt_work({{0.3, 16777217}}, 1, 2));
  work.replace(work.find("0.3\t"), 3, "1.2345678");
  ASSERT_EQ(run_batch({"convert", dir.write("w.vnt", work), dir.path("w.txt")}).code, 0);
  EXPECT_EQ(read_file(dir.path("w.txt")), "1.2345678,1.677722e+07\n");
}

TEST_F(BatchConvert, ReportsBadInputsAndUsageWithoutTouchingTheOutput) {
  TempDir dir;
  const std::string existing = dir.write("old.png", "old contents");
  std::string header(128, '\0');
  header[0] = 10;
  header[1] = 5;
  header[2] = 1;
  header[3] = 1;
  header[8] = static_cast<char>(0x1F);  // xmax 799
  header[9] = 3;
  header[10] = static_cast<char>(0x57);  // ymax 599
  header[11] = 2;
  header[65] = 1;   // one plane
  header[66] = 14;  // bytes per line
  std::string unencoded = header;
  unencoded[2] = 0;
  std::string cut = header;
  cut[8] = 99;  // 100 x 600: no mode is that tall
  cut[9] = 0;
  std::string short_image = header;
  short_image[8] = 99;
  short_image[9] = 0;
  short_image[10] = 9;
  short_image[11] = 0;          // 100 x 10, but no rows follow
  std::string colour = header;  // 24-bit colour, as ImageMagick writes by default
  colour[3] = 8;
  colour[65] = 3;
  std::string five_planes = header;
  five_planes[65] = 5;
  std::string many;
  for (int i = 0; i <= kMaxPoints; ++i) {
    many += std::to_string(i) + " 1\n";
  }
  struct Case {
    std::string in;
    std::string in_bytes;
    std::string out;
    int code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"text.pcx", "1 2\n", existing, 1, "text.pcx: not a PCX image"},
      {"big.pcx", header, existing, 1,
       "big.pcx: a 800x600 image fits no graphics mode of the program"},
      {"tall.pcx", cut, existing, 1,
       "tall.pcx: a 100x600 image fits no graphics mode of the program"},
      {"raw.pcx", unencoded, existing, 1, "raw.pcx: the PCX image is not run-length encoded"},
      {"short.pcx", short_image, existing, 1, "short.pcx: the PCX image ends early"},
      {"rgb.pcx", colour, existing, 1,
       "rgb.pcx: a PCX image of 8 bits a pixel in 3 planes (24-bit colour), which the program "
       "does not load (it loads 1, 2, 4 or 8 bits a pixel in one plane, or 1 bit in 2 to 4 "
       "planes)"},
      {"five.pcx", five_planes, existing, 1,
       "five.pcx: a PCX image of 1 bit a pixel in 5 planes, which the program does not load (it "
       "loads 1, 2, 4 or 8 bits a pixel in one plane, or 1 bit in 2 to 4 planes)"},
      {"many.csv", many, dir.path("many.vnt"), 1,
       "many.csv: 1501 points: the program holds at most 1500"},
      {"p.csv", "1 2\n", dir.path("p.gif"), 2,
       "OUT: " + dir.path("p.gif") + " does not end in .png, .vnt, .csv or .txt"},
      {"p.csv", "1 2\n", dir.path("p.pcx"), 2,
       "OUT: " + dir.path("p.pcx") + " does not end in .png, .vnt, .csv or .txt"},
      {"p.csv", "1 2\n", dir.path("none/p.vnt"), 1,
       dir.path("none/p.vnt") + ": cannot write: No such file or directory"},
      {"p.csv", "1 2\n", dir.path("none/p.csv"), 1,
       dir.path("none/p.csv") + ": cannot write: No such file or directory"},
  };
  for (const Case& c : cases) {
    const std::string in = dir.write(c.in, c.in_bytes);
    const BatchRun run = run_batch({"convert", in, c.out});
    EXPECT_EQ(run.code, c.code) << c.in;
    const std::string message = c.message.front() == '/' || c.message.starts_with("OUT")
                                    ? c.message
                                    : dir.path("") + c.message;
    EXPECT_EQ(run.err, "quorvex-batch: " + message + "\n") << c.in;
    EXPECT_EQ(read_file(existing), "old contents");
    EXPECT_FALSE(file_exists(dir.path("many.vnt")));
  }
  EXPECT_EQ(
      run_batch({"convert", dir.path("missing.csv"), dir.path("m.vnt")}).err,
      "quorvex-batch: " + dir.path("missing.csv") + ": cannot open: No such file or directory\n");
  EXPECT_EQ(run_batch({"convert", dir.path("only-one.csv")}).code, 2);
  EXPECT_EQ(run_batch({"convert", "--help"}).code, 0);
}

// An output with a second name is rewritten in place, so both names show
// the new file; a write that fails midway says that the file is incomplete.
TEST_F(BatchConvert, RewritesAnOutputWithSeveralNamesInPlaceAndSaysWhenThatFailed) {
  TempDir dir;
  const std::string pairs = dir.write("p.csv", "1,2\n3,4\n");
  const std::string out = dir.write("out.csv", "an older and longer file\n");
  ASSERT_EQ(link(out.c_str(), dir.path("other.csv").c_str()), 0);
  ASSERT_EQ(run_batch({"convert", pairs, out}).code, 0);
  EXPECT_EQ(read_file(dir.path("other.csv")), "1,2\n3,4\n");

  const files_test::FailingWrites full_disk(4);
  const BatchRun run = run_batch({"convert", dir.write("q.csv", "5,6\n7,8\n"), out});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "quorvex-batch: " + out +
                         ": cannot write: No space left on device; it was being rewritten in "
                         "place and is now incomplete\n");
  EXPECT_EQ(read_file(dir.path("other.csv")), "5,6\n3,4\n");
}

}  // namespace
