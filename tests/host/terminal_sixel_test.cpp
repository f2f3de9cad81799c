// The sixel image of a picture, read back by a small decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/terminal/sixel.h"

namespace {

// Rebuilds a picture from its sixel string so that the tests can compare it with the ARGB input
// pixel by pixel. The pixels are stored row by row and start as -1, so a pixel that no colour
// painted stays visible as a gap.
struct Decoded {
  int width = 0;
  int height = 0;
  std::map<int, std::array<int, 3>> registers;  // colour number: percentages
  std::vector<int> pixels;                      // colour number a pixel, -1 none
};

// Leaves i on the first character that is not a digit and gives 0 if there is none, so callers
// pass ++i to step over the separator first.
int read_number(const std::string& s, std::size_t& i) {
  int value = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i++] - '0');
  }
  return value;
}

Decoded decode_sixel(const std::string& s) {
  Decoded d;
  std::size_t i = s.find('q');
  EXPECT_EQ(s.rfind("\x1bP", 0), 0U);
  EXPECT_EQ(s.substr(s.size() - 2), "\x1b\\");
  ++i;
  int color = 0;
  int x = 0;
  int band = 0;
  // Bit 0 is the top row of the band. Clear bits leave a pixel as it is, so several colours can
  // overlay one band. Rows past the height are dropped: with 35 rows, band 5 covers rows 30 to 35
  // and row 35 is cut.
  auto put = [&](int bits, int count) {
    for (int n = 0; n < count; ++n, ++x) {
      for (int r = 0; r < 6; ++r) {
        const int y = band * 6 + r;
        if ((bits >> r & 1) != 0 && x < d.width && y < d.height) {
          d.pixels[static_cast<std::size_t>(y) * d.width + x] = color;
        }
      }
    }
  };
  while (i < s.size() - 2) {
    const char c = s[i];
    if (c == '"') {
      ++i;
      // The two aspect numbers are only stepped over. In "1;1;64;35 this call lands on the first
      // semicolon, the next reads the second 1, and then come 64 and 35.
      read_number(s, ++i);
      read_number(s, ++i);
      d.width = read_number(s, ++i);
      d.height = read_number(s, ++i);
      d.pixels.assign(static_cast<std::size_t>(d.width) * d.height, -1);
    } else if (c == '#') {
      ++i;
      color = read_number(s, i);
      // With parameters the register is defined, without them only selected; color changes either
      // way.
      if (s[i] == ';') {
        std::array<int, 3> rgb{};
        read_number(s, ++i);  // colour space 2: RGB
        for (int& component : rgb) {
          component = read_number(s, ++i);
        }
        d.registers[color] = rgb;
      }
    } else if (c == '!') {
      ++i;
      const int count = read_number(s, i);
      // A sixel is '?' plus its six bits, so !64~ fills all six rows of 64 columns.
      put(s[i++] - '?', count);
    } else if (c == '$') {
      // Back to the left edge of the same band, for the next colour.
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
    } else {
      put(c - '?', 1);
      ++i;
    }
  }
  return d;
}

TEST(TerminalSixel, ImageHoldsEveryPixelWithItsColour) {
  const int width = 64;  // not a whole number of bands
  const int height = 35;
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height, 0xFF000000U);
  for (int x = 0; x < width; ++x) {
    argb[static_cast<std::size_t>(10) * width + x] = 0xFFFFFFFFU;  // a line
  }
  // Written after the line, so the pixel where they cross is grey.
  for (int y = 0; y < height; ++y) {
    argb[static_cast<std::size_t>(y) * width + 5] = 0xFFAAAAAAU;  // a grey column
  }
  const Decoded image = decode_sixel(sixel_image(argb, width, height));
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  // Registers in the order of the colours' values.
  EXPECT_EQ(image.registers.size(), 3U);
  EXPECT_EQ(image.registers.at(0), (std::array<int, 3>{0, 0, 0}));
  // 0xAA is 170, and 170 * 100 / 255 = 66.7 rounds to 67.
  EXPECT_EQ(image.registers.at(1), (std::array<int, 3>{67, 67, 67}));
  EXPECT_EQ(image.registers.at(2), (std::array<int, 3>{100, 100, 100}));
  const std::map<std::uint32_t, int> number{{0xFF000000U, 0}, {0xFFAAAAAAU, 1}, {0xFFFFFFFFU, 2}};
  for (std::size_t i = 0; i < argb.size(); ++i) {
    ASSERT_EQ(image.pixels[i], number.at(argb[i])) << i % width << "," << i / width;
  }
}

TEST(TerminalSixel, BlackIsSmallManyColoursFitTheRegistersAndNothingIsEmpty) {
  const std::vector<std::uint32_t> black(640 * 480, 0xFF000000U);
  const std::string image = sixel_image(black, 640, 480);
  EXPECT_LT(image.size(), 1000U);  // runs of one sixel, not a byte a column
  EXPECT_EQ(decode_sixel(image).pixels, std::vector<int>(640 * 480, 0));
  std::vector<std::uint32_t> greys(1024);
  // All 1024 colours differ, four blues for each of 256 levels, so they must be reduced to fit.
  for (std::size_t i = 0; i < greys.size(); ++i) {
    const auto level = static_cast<std::uint32_t>(i / 4);
    greys[i] = 0xFF000000U | level << 16 | (255 - level) << 8 | (i % 4) * 60;
  }
  const Decoded many = decode_sixel(sixel_image(greys, 32, 32));
  EXPECT_LE(many.registers.size(), 256U);
  EXPECT_GT(many.registers.size(), 64U);
  EXPECT_EQ(std::count(many.pixels.begin(), many.pixels.end(), -1), 0);
  EXPECT_TRUE(sixel_image({}, 640, 480).empty());
}

}  // namespace
