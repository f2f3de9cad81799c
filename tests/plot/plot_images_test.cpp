// The example plots of the README: a linear fit, an exponential fit on a log
// y axis and a polynomial with the grid, each in modes 17 and 6. Every run
// draws them, writes them as PNG and reads them back; with QUORVEX_DOCS_DIR
// set they are written there (the README names the command).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fit/fit_driver.h"
#include "platform/video.h"
#include "tests/plot/plot_work.h"
#include "tests/support/fixture.h"
#include "tools/image/png_image.h"
#include "tools/image/screen_capture.h"

namespace {

using PlotImagesTest = ProgramTest;

// One plot of the README together with the fit that must come out of it. fit is both the kind
// asked of run_fit and the kind expected back, and degree goes into poly_degree for the other
// kinds as well, where it is 2.
struct Example {
  const char* name;
  FitType fit;
  std::uint8_t degree;
  PlotWork work;
};

Example linear_example() {
  PlotWork work;
  work.x = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50};
  work.y = {0.4F, 6.1F, 11.8F, 18.9F, 24.2F, 31.5F, 36.8F, 43.9F, 48.7F, 55.6F, 61.2F};
  work.title = "Spring Calibration";
  work.subtitle = "Extension against load, linear fit";
  work.x_title = "Load (N)";
  work.y_title = "Extension (mm)";
  return {"linear", FIT_LINEAR, 2, work};
}

// The counts run from 2100 to 13000000, nearly four decades (log10 from about 3.3 to 7.1), and are
// all above zero, as a logarithmic axis needs.
Example exponential_example() {
  PlotWork work;
  work.x = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24};
  work.y = {2100,   4800,   9100,    21000,   39000,   88000,   170000,
            380000, 720000, 1500000, 3100000, 5900000, 13000000};
  work.title = "Culture Growth";
  work.subtitle = "Exponential fit on a logarithmic y axis";
  work.x_title = "Time (hours)";
  work.y_title = "Cells per ml";
  work.log_y = 1;
  return {"exponential-log-y", FIT_EXPONENTIAL, 2, work};
}

// The torque peaks at 188 for 4500 rpm and falls again to 151, a bend that a straight line could
// not follow closely enough for the r_squared check below.
Example polynomial_example() {
  PlotWork work;
  work.x = {1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500, 6000, 6500};
  work.y = {95, 118, 141, 158, 170, 181, 186, 188, 185, 178, 166, 151};
  work.title = "Engine Torque";
  work.subtitle = "Polynomial fit of degree 3, grid on";
  work.x_title = "Engine speed (rpm)";
  work.y_title = "Torque (Nm)";
  work.grid = 1;
  return {"polynomial-grid", FIT_POLYNOMIAL, 3, work};
}

// Counts pixels of any colour other than index 0, so an empty screen gives 0.
int lit_pixels() {
  int lit = 0;
  for (const std::uint8_t pixel : video_state().pixels) {
    lit += pixel != 0 ? 1 : 0;
  }
  return lit;
}

TEST_F(PlotImagesTest, ExamplePlotsAreDrawnAndWrittenAsPng) {
  const char* docs = std::getenv("QUORVEX_DOCS_DIR");
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / "quorvex_plot_images";
  std::filesystem::create_directories(scratch);
  for (const Example& example : {linear_example(), exponential_example(), polynomial_example()}) {
    for (const std::int16_t mode : {17, 6, 15, 8}) {
      // The README shows modes 17 and 6; the other two are drawn and checked.
      const bool shown = docs != nullptr && (mode == 17 || mode == 6);
      const std::filesystem::path out = shown ? std::filesystem::path(docs) : scratch;
      SCOPED_TRACE(std::string(example.name) + " mode " + std::to_string(mode));
      // Each round starts from a fresh program, so no titles, log switch or grid of the previous
      // example carry over. The fit settings have to follow the reset, and run_fit needs the
      // points from load_work.
      program_reset();
      load_work(example.work);
      app_state.fit_type = example.fit;
      app_state.fit_result.fit_state = example.fit;
      app_state.poly_degree = example.degree;
      run_fit();
      ASSERT_EQ(app_state.fit_result.fit_state, example.fit);
      // A poor fit ends the whole test here, before a misleading picture is written for this
      // example.
      ASSERT_GT(app_state.fit_result.r_squared, 0.98);
      plot_in_mode(mode);
      EXPECT_GT(lit_pixels(), 2000);

      const std::string file =
          (out / (std::string("plot-") + example.name + "-mode" + std::to_string(mode) + ".png"))
              .string();
      // The capture has to follow plot_in_mode directly, while the plot is still on the screen.
      // The same capture is then the reference for the file read back.
      const IndexedImage screen = capture_graphics_screen();
      ASSERT_TRUE(write_png(file, screen)) << file;
      IndexedImage back;
      ASSERT_TRUE(read_png(file, back)) << file;
      EXPECT_EQ(back.width, screen.width);
      EXPECT_EQ(back.height, screen.height);
      EXPECT_EQ(back.pixels, screen.pixels);
    }
  }
}

}  // namespace
