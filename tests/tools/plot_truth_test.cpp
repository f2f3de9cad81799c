// Plots of data on large offsets read back from quorvex-batch's PNG: each
// tick label, read glyph by glyph, is the value at its tick's pixel to
// within half a pixel, and each point's marker stands within half a pixel of
// its values, as the axis ends that the chart wrote back place them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fonts/fonts.h"
#include "state/state.h"
#include "tests/support/fixture.h"
#include "tests/tools/batch_support.h"
#include "tools/image/png_image.h"

namespace {

using PlotTruth = ProgramTest;

struct Picture {
  const IndexedImage& image;
  [[nodiscard]] bool lit(int x, int y) const {
    return x >= 0 && y >= 0 && x < image.width && y < image.height &&
           image.pixels[static_cast<std::size_t>(y) * image.width + x] != 0;
  }
};

// A text read off the picture: its top left pixel, characters and width.
struct ReadText {
  int left = 0;
  int top = 0;
  std::string text;
  int width = 0;
};

// Whether the glyph of `c` stands with its top left at (x, y): its pixels
// lit and the rest of its cell dark.
bool glyph_at(const Picture& picture, const Font& font, char c, int x, int y) {
  for (int row = 0; row < font.height; ++row) {
    for (int column = 0; column < font.width; ++column) {
      if (font.pixel(static_cast<std::uint8_t>(c), column, row) !=
          picture.lit(x + column, y + row)) {
        return false;
      }
    }
  }
  return true;
}

// The numbers written in the band of rows top..bottom and columns
// left..right: runs of the glyphs of digits, point, signs and e side by side.
std::vector<ReadText> read_numbers(const Picture& picture, const Font& font, int left, int top,
                                   int right, int bottom) {
  static constexpr std::string_view kCharacters = "0123456789.-+e";
  std::vector<ReadText> found;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      std::string text;
      for (int at = x;; at += font.width) {
        const auto c = std::find_if(kCharacters.begin(), kCharacters.end(),
                                    [&](char g) { return glyph_at(picture, font, g, at, y); });
        if (c == kCharacters.end()) {
          break;
        }
        text += *c;
      }
      if (text.size() > 1 || (!text.empty() && text != "." && text != "-")) {
        found.push_back({x, y, text, static_cast<int>(text.size()) * font.width});
        x += found.back().width;
      }
    }
  }
  return found;
}

// The value of an axis at a pixel: the record's ends on the data window's
// edges, in axis units.
double value_at(const ChartAxis& axis, int px, int low_px, int high_px) {
  return axis.scale_min + (px - low_px) * (static_cast<double>(axis.scale_max) - axis.scale_min) /
                              (high_px - low_px);
}

double pixel_of(const ChartAxis& axis, int low_px, int high_px) {
  return std::fabs((static_cast<double>(axis.scale_max) - axis.scale_min) / (high_px - low_px));
}

struct TruthCase {
  const char* name;
  std::vector<std::pair<double, double>> points;
  std::int16_t mode;
  int marker_half_height;  // 5x5 markers, 5x3 in 640x200
};

TEST_F(PlotTruth, LabelsAndPointsOnLargeOffsetsReadTrueFromThePng) {
  const std::vector<TruthCase> cases{
      {"81546400 to 81546432 by 8",
       {{81546400, 1}, {81546408, 2}, {81546416, 3}, {81546424, 4}, {81546432, 5}},
       17,
       2},
      {"1e6 to 1e6 + 2.5, y on 2e9, in 640x200",
       {{1e6, 2000000100}, {1000001, 2000000300}, {1000002.5, 2000000200}},
       6,
       1},
  };
  for (const TruthCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::ostringstream pairs;
    pairs.precision(10);
    for (const auto& [x, y] : c.points) {
      pairs << x << " " << y << "\n";
    }
    const std::string png = dir.path("plot.png");
    const BatchRun run = run_batch({"plot", dir.write("pairs.txt", pairs.str()), "-o", png,
                                    "--type", "none", "--mode", std::to_string(c.mode)});
    ASSERT_EQ(run.code, 0) << run.err;
    IndexedImage image;
    ASSERT_TRUE(read_png(png, image));
    const Picture picture{image};
    const Font& font = c.mode == 6 ? font_8x8() : font_8x16();
    // The record as the chart wrote it back: the ends and the data window.
    const ChartEnvironment& env = chart_environment;
    const ChartWindow& data = env.data_window;

    // x: ticks hang below the axis, their labels below them.
    std::vector<int> x_ticks;
    for (int x = data.x1; x <= data.x2; ++x) {
      if (picture.lit(x, data.y2 + 1) && picture.lit(x, data.y2 + 2)) {
        x_ticks.push_back(x);
      }
    }
    const std::vector<ReadText> x_labels = read_numbers(
        picture, font, 0, data.y2 + 2, image.width - font.width, data.y2 + 3 * font.height);
    ASSERT_GE(x_labels.size(), 3U);
    const double x_pixel = pixel_of(env.x_axis, data.x1, data.x2);
    for (const ReadText& label : x_labels) {
      const int centre = label.left + label.width / 2;
      EXPECT_NE(std::find(x_ticks.begin(), x_ticks.end(), centre), x_ticks.end())
          << "no tick under x label " << label.text;
      const double there = value_at(env.x_axis, centre, data.x1, data.x2);
      EXPECT_LE(std::fabs(std::strtod(label.text.c_str(), nullptr) - there), x_pixel * (0.5 + 1e-6))
          << "x label " << label.text << " at pixel " << centre << " where the value is " << there;
    }

    // y: ticks stand left of the axis, their labels left of them.
    std::vector<int> y_ticks;
    for (int y = data.y1; y <= data.y2; ++y) {
      if (picture.lit(data.x1 - 1, y) && picture.lit(data.x1 - 2, y)) {
        y_ticks.push_back(y);
      }
    }
    const std::vector<ReadText> y_labels =
        read_numbers(picture, font, 0, data.y1 - font.height / 2, data.x1 - 2 - font.width,
                     data.y2 - font.height / 2);
    ASSERT_GE(y_labels.size(), 3U);
    const double y_pixel = pixel_of(env.y_axis, data.y2, data.y1);
    for (const ReadText& label : y_labels) {
      const int centre = label.top + font.height / 2;
      EXPECT_NE(std::find(y_ticks.begin(), y_ticks.end(), centre), y_ticks.end())
          << "no tick beside y label " << label.text;
      const double there = value_at(env.y_axis, centre, data.y2, data.y1);
      EXPECT_LE(std::fabs(std::strtod(label.text.c_str(), nullptr) - there), y_pixel * (0.5 + 1e-6))
          << "y label " << label.text << " at pixel " << centre << " where the value is " << there;
    }

    // Markers: hollow boxes of 5 pixels across, their outline lit.
    const int down = c.marker_half_height;
    std::vector<std::pair<int, int>> markers;
    for (int y = data.y1; y <= data.y2; ++y) {
      for (int x = data.x1; x <= data.x2; ++x) {
        bool outline = true;
        for (int dx = -2; dx <= 2 && outline; ++dx) {
          outline = picture.lit(x + dx, y - down) && picture.lit(x + dx, y + down);
        }
        for (int dy = -down; dy <= down && outline; ++dy) {
          outline = picture.lit(x - 2, y + dy) && picture.lit(x + 2, y + dy);
        }
        if (outline) {
          markers.emplace_back(x, y);
        }
      }
    }
    EXPECT_EQ(markers.size(), c.points.size());
    for (const auto& [x, y] : c.points) {
      // The points are floats, as the program holds them.
      const double ax = static_cast<double>(static_cast<float>(x)) / env.x_axis.scale_factor;
      const double ay = static_cast<double>(static_cast<float>(y)) / env.y_axis.scale_factor;
      const bool found = std::any_of(markers.begin(), markers.end(), [&](const auto& m) {
        return std::fabs(value_at(env.x_axis, m.first, data.x1, data.x2) - ax) <=
                   x_pixel * (0.5 + 1e-6) &&
               std::fabs(value_at(env.y_axis, m.second, data.y2, data.y1) - ay) <=
                   y_pixel * (0.5 + 1e-6);
      });
      EXPECT_TRUE(found) << "no marker within half a pixel of (" << x << ", " << y << ")";
    }
  }
}

}  // namespace
