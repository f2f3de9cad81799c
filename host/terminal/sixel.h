// A picture as a sixel image: DEC's format of six-pixel columns, which xterm
// (as a VT340), mlterm, foot, WezTerm and others draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `argb` (0xAARRGGBB, width x height, row by row) as one device control
// string, each colour in a register of its own (colours quantised when
// there are more than 256), every pixel drawn. Empty for an empty picture.
std::string sixel_image(const std::vector<std::uint32_t>& argb, int width, int height);
