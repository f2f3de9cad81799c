// Indexed-colour PNG files through libpng: one byte per pixel holding a
// colour number, and a colour table. Written with the smallest bit depth
// that holds the table (1, 2, 4 or 8 bits) and no time stamp, so the same
// image always gives the same bytes. Depends on libpng and the standard
// library only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;                  // row by row, width x height colour numbers
  std::vector<std::array<std::uint8_t, 3>> palette;  // red, green, blue; 1 to 256 entries
};

// The bytes of `image` as a PNG file; none on any failure, including pixels
// that have no palette entry.
std::optional<std::string> encode_png(const IndexedImage& image);
// Writes `image` to `path`; false (and no complete file) on any failure.
bool write_png(const std::string& path, const IndexedImage& image);

// Reads an indexed-colour PNG; false for a file that is missing, damaged or
// not indexed.
bool read_png(const std::string& path, IndexedImage& image);
