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

// Turns a sixel string back into pixels, so that the tests can compare pictures instead of bytes.
// decode_sixel fills this from the raster size, the colour definitions and the painted bands,
// using read_number for the numbers between them. A pixel that no colour paints stays at -1, which
// is how a gap shows up. The later tests check the palette, the register of each colour and the
// exact encoded text.
struct Decoded {
  int width = 0;
  int height = 0;
  std::map<int, std::array<int, 3>> registers;  // colour number: percentages
  std::vector<int> pixels;                      // colour number a pixel, -1 none
};

// Leaves i on the first character that is not a digit; with no digit at i it returns 0 and does
// not move.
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
  // Paints one column of six pixels count times and moves x along, even for empty bits. Bit 0 is
  // the top row. Pixels outside the picture are dropped, as the last band may reach below it.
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
      // This read only brings i to the semicolon after the first number; each ++i below then steps
      // over one semicolon. For 1;1;9;7 the last two reads give 9 and 7.
      read_number(s, ++i);
      read_number(s, ++i);
      d.width = read_number(s, ++i);
      d.height = read_number(s, ++i);
      d.pixels.assign(static_cast<std::size_t>(d.width) * d.height, -1);
    } else if (c == '#') {
      ++i;
      color = read_number(s, i);
      // A semicolon makes this a definition; without one, as in #0~, it only selects the colour
      // for the sixels that follow.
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
      put(s[i++] - '?', count);
    } else if (c == '$') {
      // Back to the left edge of the same band, so that the next colour adds its pixels to those
      // already there.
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
  // Five full bands and a sixth of five rows.
  const int height = 35;
  std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height, 0xFF000000U);
  for (int x = 0; x < width; ++x) {
    argb[static_cast<std::size_t>(10) * width + x] = 0xFFFFFFFFU;  // a line
  }
  for (int y = 0; y < height; ++y) {
    argb[static_cast<std::size_t>(y) * width + 5] = 0xFFAAAAAAU;  // a grey column
  }
  const Decoded image = decode_sixel(sixel_image(argb, width, height));
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  // Registers in the order of the colours' values.
  EXPECT_EQ(image.registers.size(), 3U);
  EXPECT_EQ(image.registers.at(0), (std::array<int, 3>{0, 0, 0}));
  // 0xAA is 170, and 170 / 255 is 66.7 percent, rounded to 67.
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
  for (std::size_t i = 0; i < greys.size(); ++i) {
    const auto level = static_cast<std::uint32_t>(i / 4);
    // 1024 different colours: 256 levels with four blues each. Clearing two low bits of each
    // component leaves 64 x 4 = 256.
    greys[i] = 0xFF000000U | level << 16 | (255 - level) << 8 | (i % 4) * 60;
  }
  const Decoded many = decode_sixel(sixel_image(greys, 32, 32));
  EXPECT_LE(many.registers.size(), 256U);
  EXPECT_GT(many.registers.size(), 64U);
  EXPECT_EQ(std::count(many.pixels.begin(), many.pixels.end(), -1), 0);
  EXPECT_TRUE(sixel_image({}, 640, 480).empty());
}

TEST(TerminalSixel, RegistersHoldEachColourInOrderCutToAsFewBitsAsFit) {
  const SixelPalette few = sixel_palette({0xFFFFFFFFU, 0xFF000000U, 0xFFAAAAAAU, 0xFF000000U});
  EXPECT_EQ(few.colors, (std::vector<std::uint32_t>{0xFF000000U, 0xFFAAAAAAU, 0xFFFFFFFFU}));
  EXPECT_EQ(few.drop_bits, 0);
  EXPECT_EQ(sixel_registers({0xFFFFFFFFU, 0xFF000000U, 0xFFAAAAAAU}, few),
            (std::vector<int>{2, 0, 1}));

  // 512 colours, even in red and green and 0 or 1 in blue: one bit less of
  // each component leaves 256.
  std::vector<std::uint32_t> colours(512);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const auto red = static_cast<std::uint32_t>(i / 32 * 2);
    const auto green = static_cast<std::uint32_t>(i / 2 % 16 * 2);
    // For i = 33 this is red 2, green 0, blue 1. Colours 2n and 2n + 1 differ only in the lowest
    // blue bit, so they end up sharing register n.
    colours[i] = 0xFF000000U | red << 16 | green << 8 | static_cast<std::uint32_t>(i % 2);
  }
  const SixelPalette cut = sixel_palette(colours);
  EXPECT_EQ(cut.drop_bits, 1);
  ASSERT_EQ(cut.colors.size(), 256U);
  const std::vector<int> registers = sixel_registers(colours, cut);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    ASSERT_EQ(registers[i], static_cast<int>(i / 2)) << i;
  }
  // The last pair has red and green 30, or 0x1E: the dropped bit is cleared, and the components
  // keep their scale.
  EXPECT_EQ(cut.colors[255], 0xFF1E1E00U);
}

TEST(TerminalSixel, BandsDrawEachColourUpToItsLastPixelWithRunsCounted) {
  // 9 x 7: register 0 everywhere but a dot of 1 at (1, 0) and a row of 2
  // along the bottom from x = 2.
  std::vector<int> registers(9 * 7, 0);
  registers[1] = 1;
  for (int x = 2; x < 9; ++x) {
    registers[static_cast<std::size_t>(6 * 9 + x)] = 2;
  }
  // A sixel is its bits plus '?' (63). In the first band register 0 lacks only the top pixel of
  // column 1, so its bits are 62, written as }, between full columns of 63, written as ~. Row 6 is
  // the top row of the second band, so its pixels are bit 0, written as @. Seven equal sixels
  // become !7, while two are written out.
  const std::string image = sixel_encode(registers, 9, 7, {0xFF000000U, 0xFFFFFFFFU, 0xFF0080FFU});
  EXPECT_EQ(image,
            "\x1bP0;1;0q\"1;1;9;7#0;2;0;0;0#1;2;100;100;100#2;2;0;50;100"
            "#0~}!7~$#1?@-"  // the first six rows: 1 only up to its dot
            "#0@@$#2??"
            "!7@-"  // the last row: no 1 there
            "\x1b\\");
}

}  // namespace
