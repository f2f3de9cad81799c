// The sixel image of a graphics screen, read back by a small decoder.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/terminal/sixel.h"

namespace {

struct Decoded {
  int width = 0;
  int height = 0;
  std::map<int, std::array<int, 3>> registers;  // colour number: percentages
  std::vector<int> pixels;                      // colour number a pixel, -1 none
};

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
      read_number(s, ++i);
      read_number(s, ++i);
      d.width = read_number(s, ++i);
      d.height = read_number(s, ++i);
      d.pixels.assign(static_cast<std::size_t>(d.width) * d.height, -1);
    } else if (c == '#') {
      ++i;
      color = read_number(s, i);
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

TEST(TerminalSixel, ImageHoldsThePixelsScaledWithTheirColours) {
  VideoFrame video;
  video.graphics = true;
  video.width_px = 64;
  video.height_px = 35;
  video.planes = 2;
  video.pixels.assign(64 * 35, 0);
  video.colors[1] = {42, 42, 42};
  video.colors[3] = {63, 63, 63};
  for (int x = 0; x < 64; ++x) {
    video.pixels[static_cast<std::size_t>(10) * 64 + x] = 3;  // a line
  }
  for (int y = 0; y < 35; ++y) {
    video.pixels[static_cast<std::size_t>(y) * 64 + 5] = 1;  // a grey column
  }
  const int width = 128;  // twice as wide, 48/35 as tall
  const int height = 48;
  const Decoded image = decode_sixel(sixel_image(video, width, height));
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  EXPECT_EQ(image.registers.size(), 3U);
  EXPECT_EQ(image.registers.at(0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(image.registers.at(1), (std::array<int, 3>{67, 67, 67}));
  EXPECT_EQ(image.registers.at(3), (std::array<int, 3>{100, 100, 100}));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int expected =
          video.pixels[static_cast<std::size_t>(y * 35 / height) * 64 + x * 64 / width];
      ASSERT_EQ(image.pixels[static_cast<std::size_t>(y) * width + x], expected) << x << "," << y;
    }
  }
}

TEST(TerminalSixel, BlankScreenIsSmallAndTextModeHasNone) {
  VideoFrame video;
  video.graphics = true;
  video.width_px = 640;
  video.height_px = 480;
  video.pixels.assign(640 * 480, 0);
  const std::string image = sixel_image(video, 640, 480);
  EXPECT_LT(image.size(), 1000U);  // runs of one sixel, not a byte a column
  EXPECT_EQ(decode_sixel(image).pixels, std::vector<int>(640 * 480, 0));
  EXPECT_TRUE(sixel_image(VideoFrame{}, 640, 480).empty());
}

}  // namespace
