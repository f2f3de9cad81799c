/*
 * Turns a VideoState into 32-bit pixels at scale 1, then fits that picture into an output frame.
 * picture_size gives the dimensions that full drawing, blink redrawing and scaling have to agree
 * on, and the rectangle from picture_rect serves both scale_picture and driver_point, so pixels
 * and mouse positions match. No state is kept here: the caller holds the pixel buffer, which
 * render_picture fills and render_blinking_cells later patches in place.
 */
#include "host/window/window_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

#include "platform/fonts/fonts.h"

namespace {

constexpr int kCellWidthPx = 8;
constexpr int kCellHeightPx = 16;

// Adding 31, about half of 63, rounds to nearest: 0 gives 0, 32 gives 130 and 63 gives the full
// 255, where a shift by two bits would stop at 252.
std::uint32_t component8(std::uint8_t six_bits) {
  const unsigned value = six_bits & 63U;
  return (value * 255 + 31) / 63;
}

std::array<std::uint32_t, 256> palette_of(const VideoState& video) {
  std::array<std::uint32_t, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = argb_of(video.colors[i]);
  }
  return palette;
}

void render_cell(const VideoState& video, const std::array<std::uint32_t, 256>& palette, int row,
                 int column, BlinkPhase phase, std::uint32_t* picture) {
  const TextCell cell = video.cells[static_cast<std::size_t>(row) * kTextColumns + column];
  // Bit 7 is the blink flag, which leaves three bits for the background. Attribute 0x9E is thus
  // colour 14 on colour 1, blinking.
  const std::uint32_t background = palette[(cell.attribute >> 4) & 0x07U];
  std::uint32_t foreground = palette[cell.attribute & 0x0FU];
  if ((cell.attribute & 0x80U) != 0 && !phase.characters_shown) {
    foreground = background;
  }
  CursorLines cursor;
  if (video.cursor_visible && phase.cursor_shown && video.cursor_row == row &&
      video.cursor_column == column) {
    cursor = cursor_lines(video.cursor_shape);
  }
  const Font& font = font_8x16();
  const int pitch = kTextColumns * kCellWidthPx;
  for (int y = 0; y < kCellHeightPx; ++y) {
    const bool cursor_line = y >= cursor.first && y <= cursor.last;
    std::uint32_t* out = picture + static_cast<std::ptrdiff_t>(row * kCellHeightPx + y) * pitch +
                         column * kCellWidthPx;
    for (int x = 0; x < kCellWidthPx; ++x) {
      out[x] = cursor_line || font.pixel(cell.character, x, y) ? foreground : background;
    }
  }
}

void render_text(const VideoState& video, BlinkPhase phase, std::uint32_t* picture) {
  const std::array<std::uint32_t, 256> palette = palette_of(video);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      render_cell(video, palette, row, column, phase, picture);
    }
  }
}

// Nearest source pixel for every picture pixel: rows are repeated where the
// picture is taller than the framebuffer.
void render_graphics(const VideoState& video, PictureSize size, std::uint32_t* picture) {
  const std::array<std::uint32_t, 256> palette = palette_of(video);
  const int width = video.width_px;
  const int height = video.height_px;
  // The source columns are the same on every row, so their divisions are done once here instead of
  // for each pixel.
  std::vector<int> source_x(static_cast<std::size_t>(size.width_px));
  for (int x = 0; x < size.width_px; ++x) {
    source_x[static_cast<std::size_t>(x)] = x * width / size.width_px;
  }
  for (int y = 0; y < size.height_px; ++y) {
    const int sy = y * height / size.height_px;
    const std::uint8_t* row = video.pixels.data() + static_cast<std::ptrdiff_t>(sy) * width;
    std::uint32_t* out = picture + static_cast<std::ptrdiff_t>(y) * size.width_px;
    for (int x = 0; x < size.width_px; ++x) {
      out[x] = palette[row[source_x[static_cast<std::size_t>(x)]]];
    }
  }
}

}  // namespace

PictureSize picture_size(const VideoState& video) {
  if (!video.graphics || video.width_px <= 0 || video.height_px <= 0) {
    return {kTextColumns * kCellWidthPx, kTextRows * kCellHeightPx};
  }
  if (video.height_px <= 200) {
    return {video.width_px, video.height_px * 2};
  }
  return {video.width_px, video.width_px * 3 / 4};
}

BlinkPhase blink_phase(std::int64_t clock_ms) {
  // A negative clock counts as 0, the shown half of both periods. At 300 ms the characters are
  // hidden (300 / 267 = 1, odd) while the cursor is shown (300 / 133 = 2, even).
  const std::int64_t ms = std::max<std::int64_t>(clock_ms, 0);
  return {(ms / kCharacterBlinkHalfMs) % 2 == 0, (ms / kCursorBlinkHalfMs) % 2 == 0};
}

CursorLines cursor_lines(std::uint16_t cursor_shape) {
  const unsigned start = (cursor_shape >> 8) & 0xFFU;
  const unsigned end = cursor_shape & 0x1FU;
  if ((start & 0x20U) != 0 || (start & 0x1FU) > end) {
    return {};
  }
  const int last_line = kCellHeightPx - 1;
  return {std::min(static_cast<int>(start & 0x1FU) * 2, last_line),
          std::min(static_cast<int>(end) * 2 + 1, last_line)};
}

std::uint32_t argb_of(Rgb6 color) {
  return 0xFF000000U | component8(color.red) << 16 | component8(color.green) << 8 |
         component8(color.blue);
}

void render_picture(const VideoState& video, BlinkPhase phase, std::vector<std::uint32_t>& argb) {
  const PictureSize size = picture_size(video);
  argb.resize(static_cast<std::size_t>(size.width_px) * size.height_px);
  if (video.graphics &&
      video.pixels.size() == static_cast<std::size_t>(video.width_px) * video.height_px) {
    render_graphics(video, size, argb.data());
  } else {
    render_text(video, phase, argb.data());
  }
}

bool render_blinking_cells(const VideoState& video, BlinkPhase phase,
                           std::vector<std::uint32_t>& argb) {
  const PictureSize size = picture_size(video);
  // A buffer of another size cannot hold this screen's text picture, so it is left untouched.
  // False therefore means either this or that no cell blinks.
  if (video.graphics || argb.size() != static_cast<std::size_t>(size.width_px) * size.height_px) {
    return false;
  }
  const std::array<std::uint32_t, 256> palette = palette_of(video);
  bool drawn = false;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const TextCell cell = video.cells[static_cast<std::size_t>(row) * kTextColumns + column];
      // The phase is deliberately not tested: in the hidden half the cell must be drawn too, since
      // that is what erases the cursor lines.
      const bool under_cursor =
          video.cursor_visible && video.cursor_row == row && video.cursor_column == column;
      if ((cell.attribute & 0x80U) != 0 || under_cursor) {
        render_cell(video, palette, row, column, phase, argb.data());
        drawn = true;
      }
    }
  }
  return drawn;
}

PictureRect picture_rect(PictureSize picture, PictureSize output) {
  if (picture.width_px <= 0 || picture.height_px <= 0 || output.width_px <= 0 ||
      output.height_px <= 0) {
    return {};
  }
  // Integer division gives the whole factor per direction: a 640x480 picture in 1920x1080 gets
  // min(3, 2) = 2, so 1280x960 at (320, 60). A result of 0 means that it does not fit at its own
  // size.
  const int factor =
      std::min(output.width_px / picture.width_px, output.height_px / picture.height_px);
  int width = 0;
  int height = 0;
  if (factor >= 1) {
    width = picture.width_px * factor;
    height = picture.height_px * factor;
  } else {
    // A 640x400 picture in 500x300 gets min(0.78, 0.75), so 480x300 at (10, 0). The lower limit of
    // 1 keeps a very flat or narrow output from rounding a side to 0.
    const double scale = std::min(static_cast<double>(output.width_px) / picture.width_px,
                                  static_cast<double>(output.height_px) / picture.height_px);
    width = std::max(1, static_cast<int>(std::lround(picture.width_px * scale)));
    height = std::max(1, static_cast<int>(std::lround(picture.height_px * scale)));
  }
  return {(output.width_px - width) / 2, (output.height_px - height) / 2, width, height};
}

namespace {

void scale_by_factor(const std::vector<std::uint32_t>& picture, PictureSize size, PictureRect rect,
                     std::uint32_t* frame, int pitch_px, int first_row, int end_row) {
  // The factor comes from the width alone, so the rectangle must be the picture times a whole
  // number in both directions, as picture_rect makes it.
  const int factor = rect.width_px / size.width_px;
  for (int y = std::max(first_row, 0); y < std::min(end_row, size.height_px); ++y) {
    const std::uint32_t* in = picture.data() + static_cast<std::ptrdiff_t>(y) * size.width_px;
    // With rect.y 60 and factor 2, picture row 10 fills frame rows 80 and 81. The first is built
    // pixel by pixel and the loop below copies it to the rest.
    std::uint32_t* out =
        frame + static_cast<std::ptrdiff_t>(rect.y + y * factor) * pitch_px + rect.x;
    for (int x = 0; x < size.width_px; ++x) {
      std::fill_n(out + static_cast<std::ptrdiff_t>(x) * factor, factor, in[x]);
    }
    for (int copy = 1; copy < factor; ++copy) {
      std::copy_n(out, rect.width_px, out + static_cast<std::ptrdiff_t>(copy) * pitch_px);
    }
  }
}

// The picture pixels [first, end) that output pixel i of `count` covers.
std::pair<int, int> covered(int i, int count, int source) {
  // For 640 pixels shrunk to 480, output pixel 1 covers [1, 2) and pixel 2 covers [2, 4). Each
  // range starts where the previous one ended, so no source pixel is skipped.
  const int first = i * source / count;
  const int end = std::max(first + 1, (i + 1) * source / count);
  return {first, std::min(end, source)};
}

void scale_down(const std::vector<std::uint32_t>& picture, PictureSize size, PictureRect rect,
                std::uint32_t* frame, int pitch_px) {
  for (int y = 0; y < rect.height_px; ++y) {
    const auto [y0, y1] = covered(y, rect.height_px, size.height_px);
    std::uint32_t* out = frame + static_cast<std::ptrdiff_t>(rect.y + y) * pitch_px + rect.x;
    for (int x = 0; x < rect.width_px; ++x) {
      const auto [x0, x1] = covered(x, rect.width_px, size.width_px);
      std::uint32_t red = 0;
      std::uint32_t green = 0;
      std::uint32_t blue = 0;
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
          const std::uint32_t p = picture[static_cast<std::size_t>(sy) * size.width_px + sx];
          red += (p >> 16) & 0xFFU;
          green += (p >> 8) & 0xFFU;
          blue += p & 0xFFU;
        }
      }
      // covered gives at least one pixel in each direction, so n is not 0. The channels are summed
      // apart because carries in a packed sum would spill into the next colour.
      const auto n = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
      out[x] = 0xFF000000U | (red / n) << 16 | (green / n) << 8 | (blue / n);
    }
  }
}

}  // namespace

void scale_picture(const std::vector<std::uint32_t>& picture, PictureSize size, PictureRect rect,
                   std::uint32_t* frame, int pitch_px, int first_row, int end_row) {
  // The scalers index the picture by `size` without further checks, so a buffer that does not
  // match it draws nothing. The frame must have room for the rectangle at this pitch.
  if (size.width_px <= 0 || size.height_px <= 0 || rect.width_px <= 0 ||
      picture.size() != static_cast<std::size_t>(size.width_px) * size.height_px) {
    return;
  }
  if (rect.width_px >= size.width_px) {
    scale_by_factor(picture, size, rect, frame, pitch_px, first_row, end_row);
  } else {
    scale_down(picture, size, rect, frame, pitch_px);
  }
}

DriverPoint driver_point(PictureRect rect, int extent_width, int extent_height, double x,
                         double y) {
  if (rect.width_px <= 0 || rect.height_px <= 0 || extent_width <= 0 || extent_height <= 0) {
    return {};
  }
  const auto scaled = [](double offset, int size, int extent) {
    // With a 1280-pixel picture and extent 640, offset 1279 gives 639, offset 1280 is held at 639
    // and a negative one gives 0. Clamping comes before the cast, as a far-off point might not fit
    // 16 bits.
    const double value = std::floor(offset * extent / size);
    return static_cast<std::int16_t>(std::clamp(value, 0.0, static_cast<double>(extent - 1)));
  };
  return {scaled(x - rect.x, rect.width_px, extent_width),
          scaled(y - rect.y, rect.height_px, extent_height)};
}
