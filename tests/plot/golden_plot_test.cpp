// A fixed work plotted in mode 17, compared pixel for pixel with the image
// kept in tests/golden. After an intended change of the chart's look the
// image is written anew with
//   QUORVEX_REGENERATE_GOLDEN=1 build/<dir>/bin/quorvex_tests --gtest_filter='GoldenPlot*'
// and the new image is looked at before it is committed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/plot/plot_work.h"
#include "tests/support/fixture.h"
#include "tools/image/png_image.h"
#include "tools/image/screen_capture.h"

namespace {

using GoldenPlotTest = ProgramTest;

const std::string kGolden = std::string(QUORVEX_SOURCE_DIR) + "/tests/golden/plot-mode17.png";

void plot_fixed_work() {
  PlotWork work;
  work.x = {500, 1200, 2000, 2600, 3500, 4100, 5000, 5800, 6500, 7400, 8000};
  work.y = {-4.2F, -1.1F, 0.9F, 2.7F, 3.2F, 3.9F, 3.1F, 2.4F, 0.8F, -1.9F, -3.6F};
  work.title = "Quorvex Golden Plot";
  work.subtitle = "Cubic through eleven points, grid on";
  work.x_title = "Distance (m)";
  work.y_title = "Height above datum (m)";
  work.grid = 1;
  load_work(work);
  // Fixed coefficients, so the image depends on the plot alone.
  app_state.fit_result.fit_state = FIT_POLYNOMIAL;
  app_state.poly_degree = 3;
  app_state.fit_result.coefficients = {-6.5945, 5.296e-3, -7.445e-7, 1.5976e-11, 0, 0, 0, 0, 0, 0};
  plot_in_mode(17);
}

TEST_F(GoldenPlotTest, Mode17MatchesTheKeptImage) {
  plot_fixed_work();
  const IndexedImage actual = capture_graphics_screen();
  if (std::getenv("QUORVEX_REGENERATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(std::filesystem::path(kGolden).parent_path());
    ASSERT_TRUE(write_png(kGolden, actual));
    GTEST_SKIP() << "wrote " << kGolden;
  }
  IndexedImage golden;
  ASSERT_TRUE(read_png(kGolden, golden)) << kGolden;
  ASSERT_EQ(golden.width, actual.width);
  ASSERT_EQ(golden.height, actual.height);
  int differing = 0;
  int first = -1;
  for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
    if (actual.pixels[i] != golden.pixels[i]) {
      first = first < 0 ? static_cast<int>(i) : first;
      ++differing;
    }
  }
  if (differing != 0) {
    const std::string written =
        (std::filesystem::temp_directory_path() / "quorvex-golden-actual.png").string();
    write_png(written, actual);
    ADD_FAILURE() << differing << " pixels differ, the first at (" << first % actual.width << ", "
                  << first / actual.width << "); this run's image: " << written;
  }
}

}  // namespace
