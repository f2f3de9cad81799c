// Helpers for the PCX tests: screen patterns, and PCX files made by hand
// with the plainest encoding (every byte with its own count byte), so that
// the loader is checked against files its own saver did not write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/files/file_helpers.h"

namespace pcx_test {

// A pattern with runs, single pixels and irregular edges; 0 or `lit`.
inline std::uint8_t pattern_pixel(int x, int y, std::uint8_t lit) {
  const bool on = ((x * 7 + y * 13) % 11 < 4) || (x % 97 == y % 89) || (x / 40 + y / 30) % 5 == 0;
  return on ? lit : 0;
}

// Fills the screen of the current graphics mode with the pattern.
inline void paint_pattern(std::uint8_t lit) {
  VideoState& video = video_state_for_update();
  for (int y = 0; y < video.height_px; ++y) {
    for (int x = 0; x < video.width_px; ++x) {
      video.pixels[static_cast<std::size_t>(y) * video.width_px + x] = pattern_pixel(x, y, lit);
    }
  }
  video_touch();
}

inline std::vector<std::uint8_t> screen_pixels() { return video_state().pixels; }

struct HandMadeHeader {
  std::uint8_t manufacturer = 10;
  std::uint8_t version = 5;
  std::uint8_t encoding = 1;
  std::uint8_t bits_per_pixel = 1;
  int xmin = 0;
  int ymin = 0;
  int xmax = 0;
  int ymax = 0;
  std::vector<std::uint8_t> palette;  // at offset 16, at most 48 bytes
  std::uint8_t planes = 1;
  int bytes_per_line = 0;
};

inline void put16(std::vector<std::uint8_t>& bytes, std::size_t offset, int value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// A PCX file: the header, then each row's bytes, each as C1 and the byte.
inline std::vector<std::uint8_t> hand_made_pcx(const HandMadeHeader& h,
                                               const std::vector<std::vector<std::uint8_t>>& rows) {
  std::vector<std::uint8_t> bytes(128, 0);
  bytes[0] = h.manufacturer;
  bytes[1] = h.version;
  bytes[2] = h.encoding;
  bytes[3] = h.bits_per_pixel;
  put16(bytes, 4, h.xmin);
  put16(bytes, 6, h.ymin);
  put16(bytes, 8, h.xmax);
  put16(bytes, 10, h.ymax);
  std::copy(h.palette.begin(), h.palette.end(), bytes.begin() + 16);
  bytes[65] = h.planes;
  put16(bytes, 66, h.bytes_per_line);
  put16(bytes, 68, 1);
  for (const std::vector<std::uint8_t>& row : rows) {
    for (const std::uint8_t byte : row) {
      bytes.push_back(0xC1);
      bytes.push_back(byte);
    }
  }
  return bytes;
}

}  // namespace pcx_test
