#include "host/terminal/sixel.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <span>

namespace {

constexpr std::size_t kMaxRegisters = 256;

void append_run(std::string& out, char sixel, int count) {
  // A repeat is written as '!', count and character, which is shorter than the plain run only from
  // 4 on.
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// Sixel components run from 0 to 100. Adding 127 rounds to nearest: 254 gives 100, not 99.
int percent(std::uint32_t component) { return static_cast<int>((component * 100 + 127) / 255); }

// Colours cut to fewer bits a component until they fit in the registers.
std::uint32_t quantised(std::uint32_t argb, int drop_bits) {
  const std::uint32_t keep = (0xFFU << drop_bits) & 0xFFU;
  return argb & (0xFF000000U | keep << 16 | keep << 8 | keep);
}

// The sixels of one colour in a band (`rows` rows of `width` registers
// from its top), and the column of the last one that draws a pixel (-1 when
// none does). Spans, so that the stores of sixels leave the loop's pointers
// in registers.
int band_sixels(std::span<const int> band_registers, int width, int rows, int value,
                std::span<char> band) {
  int last = -1;
  for (int x = 0; x < width; ++x) {
    int bits = 0;
    for (int r = 0; r < rows; ++r) {
      if (band_registers[static_cast<std::size_t>(r) * width + x] == value) {
        bits |= 1 << r;
      }
    }
    band[static_cast<std::size_t>(x)] = static_cast<char>('?' + bits);
    if (bits != 0) {
      last = x;
    }
  }
  return last;
}

// The band of rows top .. top + 5, colour by colour, and its end.
void append_band(std::string& out, const std::vector<int>& registers, int width, int height,
                 int top, std::size_t colors) {
  std::vector<bool> in_band(colors);
  for (int y = top; y < top + 6 && y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      in_band[static_cast<std::size_t>(registers[static_cast<std::size_t>(y) * width + x])] = true;
    }
  }
  std::vector<char> band(static_cast<std::size_t>(width));
  const int rows = std::min(6, height - top);
  const std::span<const int> band_registers(
      registers.data() + static_cast<std::size_t>(top) * width,
      static_cast<std::size_t>(rows) * width);
  bool first = true;
  for (std::size_t value = 0; value < colors; ++value) {
    if (!in_band[value]) {
      continue;
    }
    const int last = band_sixels(band_registers, width, rows, static_cast<int>(value), band);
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

}  // namespace

SixelPalette sixel_palette(const std::vector<std::uint32_t>& argb) {
  std::set<std::uint32_t> colors;
  int drop_bits = 0;
  for (;; ++drop_bits) {
    colors.clear();
    // A plot is mostly runs of one colour: each run is looked up once.
    std::uint32_t previous = argb.empty() ? 0 : ~argb.front();
    for (const std::uint32_t p : argb) {
      if (p == previous) {
        continue;
      }
      previous = p;
      colors.insert(quantised(p, drop_bits));
      if (colors.size() > kMaxRegisters) {
        break;
      }
    }
    if (colors.size() <= kMaxRegisters) {
      break;
    }
  }
  return {{colors.begin(), colors.end()}, drop_bits};
}

std::vector<int> sixel_registers(const std::vector<std::uint32_t>& argb,
                                 const SixelPalette& palette) {
  std::vector<int> registers(argb.size());
  std::uint32_t previous = argb.empty() ? 0 : ~argb.front();
  int number = 0;
  for (std::size_t i = 0; i < argb.size(); ++i) {
    if (argb[i] != previous) {
      previous = argb[i];
      const auto found = std::lower_bound(palette.colors.begin(), palette.colors.end(),
                                          quantised(previous, palette.drop_bits));
      number = static_cast<int>(found - palette.colors.begin());
    }
    registers[i] = number;
  }
  return registers;
}

std::string sixel_encode(const std::vector<int>& registers, int width, int height,
                         const std::vector<std::uint32_t>& colors) {
  // Pixel aspect 1:1, pixels of no colour left alone, then the size.
  std::string out = "\x1bP0;1;0q\"1;1;";
  out += std::to_string(width);
  out += ';';
  out += std::to_string(height);
  for (std::size_t number = 0; number < colors.size(); ++number) {
    const std::uint32_t color = colors[number];
    out += '#';
    out += std::to_string(number);
    out += ";2;";
    out += std::to_string(percent((color >> 16) & 0xFFU));
    out += ';';
    out += std::to_string(percent((color >> 8) & 0xFFU));
    out += ';';
    out += std::to_string(percent(color & 0xFFU));
  }
  for (int top = 0; top < height; top += 6) {
    append_band(out, registers, width, height, top, colors.size());
  }
  out += "\x1b\\";
  return out;
}

std::string sixel_image(const std::vector<std::uint32_t>& argb, int width, int height) {
  if (width <= 0 || height <= 0 || argb.size() != static_cast<std::size_t>(width) * height) {
    return {};
  }
  const SixelPalette palette = sixel_palette(argb);
  return sixel_encode(sixel_registers(argb, palette), width, height, palette.colors);
}
