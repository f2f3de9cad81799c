// A picture as a sixel image: DEC's format of six-pixel columns, which xterm
// (as a VT340), mlterm, foot, WezTerm and others draw. Made in three steps:
// the colour registers, the picture as register numbers, the bands of
// sixels that draw it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The terminal's colour registers for a picture: each of its colours
// (0xAARRGGBB) once, in the order of their values, with the lowest
// `drop_bits` bits of each component cut from every colour, as few as leave
// at most 256.
struct SixelPalette {
  std::vector<std::uint32_t> colors;  // register n holds colors[n]
  int drop_bits = 0;
};
SixelPalette sixel_palette(const std::vector<std::uint32_t>& argb);

// The register of each pixel of `argb`, whose colours made `palette`.
std::vector<int> sixel_registers(const std::vector<std::uint32_t>& argb,
                                 const SixelPalette& palette);

// The device control string that draws `registers` (width x height, row by
// row) in the colours of `colors` (register n: colors[n]): the pixel aspect
// 1:1, pixels of no colour left alone, the size, each register defined in
// RGB percentages, then each band of six rows, colour by colour (only those
// in the band, each up to its last pixel there, runs of four or more
// counted).
std::string sixel_encode(const std::vector<int>& registers, int width, int height,
                         const std::vector<std::uint32_t>& colors);

// `argb` (0xAARRGGBB, width x height, row by row) as one device control
// string, each colour in a register of its own (colours quantised when
// there are more than 256), every pixel drawn. Empty for an empty picture.
std::string sixel_image(const std::vector<std::uint32_t>& argb, int width, int height);
