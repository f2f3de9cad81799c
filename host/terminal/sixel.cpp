#include "host/terminal/sixel.h"

#include <algorithm>
#include <array>
#include <map>

namespace {

constexpr std::size_t kMaxRegisters = 256;

void append_run(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

int percent(std::uint32_t component) { return static_cast<int>((component * 100 + 127) / 255); }

// Colours cut to fewer bits a component until they fit in the registers.
std::uint32_t quantised(std::uint32_t argb, int drop_bits) {
  const std::uint32_t keep = (0xFFU << drop_bits) & 0xFFU;
  return argb & (0xFF000000U | keep << 16 | keep << 8 | keep);
}

}  // namespace

std::string sixel_image(const std::vector<std::uint32_t>& argb, int width, int height) {
  if (width <= 0 || height <= 0 || argb.size() != static_cast<std::size_t>(width) * height) {
    return {};
  }
  // Each colour a register, in the order of the colours' values.
  std::map<std::uint32_t, int> registers;
  int drop_bits = 0;
  for (;; ++drop_bits) {
    registers.clear();
    for (const std::uint32_t p : argb) {
      registers.emplace(quantised(p, drop_bits), 0);
      if (registers.size() > kMaxRegisters) {
        break;
      }
    }
    if (registers.size() <= kMaxRegisters) {
      break;
    }
  }
  int next = 0;
  for (auto& [color, number] : registers) {
    number = next++;
  }
  std::vector<int> picture(argb.size());
  std::transform(argb.begin(), argb.end(), picture.begin(),
                 [&](std::uint32_t p) { return registers.at(quantised(p, drop_bits)); });
  // Pixel aspect 1:1, pixels of no colour left alone, then the size.
  std::string out = "\x1bP0;1;0q\"1;1;";
  out += std::to_string(width);
  out += ';';
  out += std::to_string(height);
  for (const auto& [color, number] : registers) {
    out += '#';
    out += std::to_string(number);
    out += ";2;";
    out += std::to_string(percent((color >> 16) & 0xFFU));
    out += ';';
    out += std::to_string(percent((color >> 8) & 0xFFU));
    out += ';';
    out += std::to_string(percent(color & 0xFFU));
  }
  const int colors = next;
  std::vector<char> band(static_cast<std::size_t>(width));
  std::vector<bool> in_band(static_cast<std::size_t>(colors));
  for (int top = 0; top < height; top += 6) {
    std::fill(in_band.begin(), in_band.end(), false);
    for (int y = top; y < top + 6 && y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        in_band[static_cast<std::size_t>(picture[static_cast<std::size_t>(y) * width + x])] = true;
      }
    }
    bool first = true;
    for (int value = 0; value < colors; ++value) {
      if (!in_band[static_cast<std::size_t>(value)]) {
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
