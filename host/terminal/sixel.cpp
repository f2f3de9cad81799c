#include "host/terminal/sixel.h"

#include <array>
#include <vector>

namespace {

void append_run(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

int percent(std::uint8_t component) { return (component * 100 + 31) / 63; }

}  // namespace

std::string sixel_image(const VideoFrame& frame, int width, int height) {
  if (!frame.graphics || width <= 0 || height <= 0 || frame.pixels.empty()) {
    return {};
  }
  // The scaled picture, one colour value a pixel.
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height);
  std::array<bool, 256> used{};
  for (int y = 0; y < height; ++y) {
    const int sy = y * frame.height_px / height;
    for (int x = 0; x < width; ++x) {
      const int sx = x * frame.width_px / width;
      const std::uint8_t value = frame.pixels[static_cast<std::size_t>(sy) * frame.width_px + sx];
      picture[static_cast<std::size_t>(y) * width + x] = value;
      used[value] = true;
    }
  }
  // Pixel aspect 1:1, pixels of no colour left alone, then the size.
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (int value = 0; value < 256; ++value) {
    if (used[value]) {
      const Rgb6 color = frame.colors[value];
      out += "#" + std::to_string(value) + ";2;" + std::to_string(percent(color.red)) + ";" +
             std::to_string(percent(color.green)) + ";" + std::to_string(percent(color.blue));
    }
  }
  std::vector<char> band(static_cast<std::size_t>(width));
  for (int top = 0; top < height; top += 6) {
    std::array<bool, 256> in_band{};
    for (int y = top; y < top + 6 && y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        in_band[picture[static_cast<std::size_t>(y) * width + x]] = true;
      }
    }
    bool first = true;
    for (int value = 0; value < 256; ++value) {
      if (!in_band[value]) {
        continue;
      }
      int last = -1;
      for (int x = 0; x < width; ++x) {
        int bits = 0;
        for (int r = 0; r < 6 && top + r < height; ++r) {
          if (picture[static_cast<std::size_t>(top + r) * width + x] == value) {
            bits |= 1 << r;
          }
        }
        band[static_cast<std::size_t>(x)] = static_cast<char>('?' + bits);
        if (bits != 0) {
          last = x;
        }
      }
      if (!first) {
        out += '$';  // back to the start of the band for the next colour
      }
      first = false;
      out += '#' + std::to_string(value);
      for (int x = 0; x <= last;) {
        int run = 1;
        while (x + run <= last &&
               band[static_cast<std::size_t>(x + run)] == band[static_cast<std::size_t>(x)]) {
          ++run;
        }
        append_run(out, band[static_cast<std::size_t>(x)], run);
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}
