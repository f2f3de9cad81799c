/*
 * Holds the one adapter state that hosts read and the platform's libraries change, and answers
 * mode, colour-table, bit-plane, pixel and cell requests from it. Entering a mode looks it up in a
 * fixed table, asks pc_mode_accepted, then rebuilds the framebuffer, text grid, font and colours.
 * Changes made here end with video_touch, whose serial tells a host to redraw; code that writes
 * through video_state_for_update has to call it too.
 */
#include "platform/video.h"

#include <algorithm>
#include <cstddef>

#include "platform/pc.h"

namespace {

VideoState state;

struct ModeInfo {
  std::int16_t mode;
  // Zero in the text mode, which is how video_set_mode tells text from graphics and why the
  // framebuffer is then empty.
  std::int16_t width_px;
  std::int16_t height_px;
  std::int16_t planes;
  std::int16_t text_columns;
  std::int16_t text_rows;
  const Font& (*font)();
};

constexpr std::array<ModeInfo, 5> kModes{{
    {3, 0, 0, 1, 80, 25, font_8x16},
    {17, 640, 480, 1, 80, 30, font_8x16},
    {15, 640, 350, 2, 80, 25, font_8x14},
    {6, 640, 200, 1, 80, 25, font_8x8},
    {8, 720, 348, 1, 80, 24, font_9x14},
}};

const ModeInfo* find_mode(std::int16_t mode) {
  for (const ModeInfo& info : kModes) {
    if (info.mode == mode) {
      return &info;
    }
  }
  return nullptr;
}

// The sixteen colours of the text attributes, on the 0..63 scale.
constexpr std::array<Rgb6, 16> kTextColors{{{0, 0, 0},
                                            {0, 0, 42},
                                            {0, 42, 0},
                                            {0, 42, 42},
                                            {42, 0, 0},
                                            {42, 0, 42},
                                            {42, 21, 0},
                                            {42, 42, 42},
                                            {21, 21, 21},
                                            {21, 21, 63},
                                            {21, 63, 21},
                                            {21, 63, 63},
                                            {63, 21, 21},
                                            {63, 21, 63},
                                            {63, 63, 21},
                                            {63, 63, 63}}};

}  // namespace

const VideoState& video_state() { return state; }

VideoState& video_state_for_update() { return state; }

void video_touch() { ++state.serial; }

std::array<Rgb6, 256> video_default_colors(std::int16_t mode) {
  std::array<Rgb6, 256> colors{};
  std::copy(kTextColors.begin(), kTextColors.end(), colors.begin());
  // Two planes give the values 0 to 3: either plane alone is normal white, both together bright
  // white.
  if (mode == 15) {
    colors[1] = {42, 42, 42};
    colors[2] = {42, 42, 42};
    colors[3] = {63, 63, 63};
  } else if (mode == 17 || mode == 6 || mode == 8) {
    colors[1] = {63, 63, 63};
  }
  return colors;
}

bool video_set_mode(std::int16_t mode) {
  const ModeInfo* info = find_mode(mode);
  // A refusal comes before anything is written, so the old screen and serial stay as they were.
  if (info == nullptr || !pc_mode_accepted(mode)) {
    return false;
  }
  state.mode = mode;
  state.graphics = info->width_px > 0;
  state.width_px = info->width_px;
  state.height_px = info->height_px;
  state.planes = info->planes;
  state.pixels.assign(static_cast<std::size_t>(info->width_px) * info->height_px, 0);
  state.text_columns = info->text_columns;
  state.text_rows = info->text_rows;
  state.cells.fill(TextCell{});
  state.font = &info->font();
  // The cursor goes home, but its shape and visibility carry over from the previous mode.
  state.cursor_row = 0;
  state.cursor_column = 0;
  state.colors = video_default_colors(mode);
  state.text_glyphs.clear();
  state.point_markers.clear();
  state.grid_lines.clear();
  video_touch();
  return true;
}

void video_reset() {
  // The serial has to outlive the reset: starting again from 0, it could reach a number a host has
  // already seen, and the blank screen would not be shown.
  const std::uint64_t serial = state.serial;
  state = VideoState{};
  state.serial = serial;
  state.font = &font_8x16();
  state.colors = video_default_colors(3);
  video_touch();
}

void video_bios_read_colors(int first, int count, std::uint8_t* rgb) {
  for (int i = 0; i < count; ++i) {
    // The index wraps at 256: first 254 with count 4 reads entries 254, 255, 0 and 1.
    const Rgb6 color = state.colors.at(static_cast<std::size_t>((first + i) & 0xFF));
    rgb[3 * i] = color.red;
    rgb[3 * i + 1] = color.green;
    rgb[3 * i + 2] = color.blue;
  }
}

void video_bios_write_colors(int first, int count, const std::uint8_t* rgb) {
  for (int i = 0; i < count; ++i) {
    state.colors.at(static_cast<std::size_t>((first + i) & 0xFF)) = {
        static_cast<std::uint8_t>(rgb[3 * i] & 63), static_cast<std::uint8_t>(rgb[3 * i + 1] & 63),
        static_cast<std::uint8_t>(rgb[3 * i + 2] & 63)};
  }
  video_touch();
}

void video_read_plane_row(int plane, int y, int first_byte, int count, std::uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    std::uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const int x = (first_byte + i) * 8 + bit;
      // Pixels outside the screen read as 0, which gives the zero bytes beyond the row. With
      // first_byte 1, a set pixel at x = 9 becomes 0x40 in out[0].
      if (((video_pixel(x, y) >> plane) & 1U) != 0) {
        byte = static_cast<std::uint8_t>(byte | (0x80U >> bit));
      }
    }
    out[i] = byte;
  }
}

std::uint8_t video_pixel(int x, int y) {
  if (!state.graphics || x < 0 || y < 0 || x >= state.width_px || y >= state.height_px) {
    return 0;
  }
  return state.pixels[static_cast<std::size_t>(y) * state.width_px + x];
}

TextCell video_cell(int row, int column) {
  // The cell array holds 25 rows, so rows 25 to 29 of mode 17 read as blank cells.
  if (row < 0 || column < 0 || row >= kTextRows || column >= kTextColumns) {
    return TextCell{};
  }
  return state.cells[static_cast<std::size_t>(row) * kTextColumns + column];
}
