/*
 * Turns a frame of colour-table indices into a 32-bit picture in the monitor's shape, then places
 * and scales that picture in an output. The steps chain: the row range that draw_picture_rows
 * returns has the form scale_picture takes, and the rectangle from picture_rect serves both
 * scale_picture and picture_driver_point, so drawing and mouse agree on where the picture sits.
 * Nothing is kept between calls; the caller owns the buffers.
 */
#include "host/picture/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

PictureSize picture_size(const VideoState& video) {
  const DisplaySize size = display_size(video);
  return {size.width_px, size.height_px};
}

PictureSize picture_size(const VideoFrame& frame) {
  return {frame.display_width_px, frame.display_height_px};
}

std::uint32_t argb_of(Rgb6 color) {
  return 0xFF000000U | std::uint32_t{dac_8_bits(color.red)} << 16 |
         std::uint32_t{dac_8_bits(color.green)} << 8 | dac_8_bits(color.blue);
}

std::pair<int, int> draw_picture_rows(const VideoFrame& frame, int first_row, int end_row,
                                      std::vector<std::uint32_t>& argb) {
  const PictureSize size = picture_size(frame);
  const auto count = static_cast<std::size_t>(size.width_px) * size.height_px;
  // A new buffer starts all black, so the range asked for is widened to the whole frame; otherwise
  // the rows outside it would stay black.
  if (argb.size() != count) {
    argb.assign(count, 0xFF000000U);
    first_row = 0;
    end_row = frame.height_px;
  }
  if (size.width_px <= 0 || size.height_px <= 0 || frame.width_px <= 0 || frame.height_px <= 0) {
    return {0, 0};
  }
  // Built anew on each call, so a changed colour reaches just the rows drawn now; the others keep
  // their old pixels until they are drawn again.
  std::array<std::uint32_t, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = argb_of(frame.colors[i]);
  }
  std::vector<int> source_x(static_cast<std::size_t>(size.width_px));
  for (int x = 0; x < size.width_px; ++x) {
    // A 320 pixel frame row in a 640 pixel picture gives 0, 0, 1, 1 and so on up to 319;
    // truncation keeps the index below the frame's width.
    source_x[static_cast<std::size_t>(x)] = x * frame.width_px / size.width_px;
  }
  // The picture rows whose nearest frame row lies in [first_row, end_row).
  const auto picture_row = [&](int row) {
    // Rounds up to match the truncating division for sy below. With 350 frame rows in 480 picture
    // rows, frame row 1 starts at (480 + 349) / 350 = 2; rounding down would give picture row 1,
    // which still shows frame row 0. Adjoining ranges therefore meet without gap or overlap.
    return (row * size.height_px + frame.height_px - 1) / frame.height_px;
  };
  const int first = std::clamp(picture_row(first_row), 0, size.height_px);
  // Using first as the lower bound makes a reversed range empty.
  const int end = std::clamp(picture_row(end_row), first, size.height_px);
  for (int y = first; y < end; ++y) {
    const int sy = y * frame.height_px / size.height_px;
    const std::uint8_t* row =
        frame.pixels.data() + static_cast<std::ptrdiff_t>(sy) * frame.width_px;
    std::uint32_t* out = argb.data() + static_cast<std::ptrdiff_t>(y) * size.width_px;
    for (int x = 0; x < size.width_px; ++x) {
      out[x] = palette[row[source_x[static_cast<std::size_t>(x)]]];
    }
  }
  return {first, end};
}

PictureRect picture_rect(PictureSize picture, PictureSize output) {
  if (picture.width_px <= 0 || picture.height_px <= 0 || output.width_px <= 0 ||
      output.height_px <= 0) {
    return {};
  }
  // Whole division, so 0 means that the picture is too large in at least one direction. A 640x400
  // picture in 1920x1080 gets min(3, 2) = 2: 1280x800 at (320, 140).
  const int factor =
      std::min(output.width_px / picture.width_px, output.height_px / picture.height_px);
  int width = 0;
  int height = 0;
  if (factor >= 1) {
    width = picture.width_px * factor;
    height = picture.height_px * factor;
  } else {
    const double scale = std::min(static_cast<double>(output.width_px) / picture.width_px,
                                  static_cast<double>(output.height_px) / picture.height_px);
    // Rounding could reach 0 in a very thin output, so one pixel is kept in each direction.
    width = std::max(1, static_cast<int>(std::lround(picture.width_px * scale)));
    height = std::max(1, static_cast<int>(std::lround(picture.height_px * scale)));
  }
  return {(output.width_px - width) / 2, (output.height_px - height) / 2, width, height};
}

namespace {

void scale_by_factor(const std::vector<std::uint32_t>& picture, PictureSize size, PictureRect rect,
                     std::uint32_t* frame, int pitch_px, int first_row, int end_row) {
  // Taken from the widths alone: the rectangle's height must be the same multiple of the
  // picture's, and the rectangle must lie inside the frame, as the writes below are not checked
  // against it.
  const int factor = rect.width_px / size.width_px;
  for (int y = std::max(first_row, 0); y < std::min(end_row, size.height_px); ++y) {
    const std::uint32_t* in = picture.data() + static_cast<std::ptrdiff_t>(y) * size.width_px;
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
  // Shrinking 640 pixels to 500, output pixel 1 covers [1, 2) and pixel 3 covers [3, 5). Each span
  // holds at least one pixel, which keeps the divisor n in scale_down above 0.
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
      const auto n = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
      out[x] = 0xFF000000U | (red / n) << 16 | (green / n) << 8 | (blue / n);
    }
  }
}

}  // namespace

void scale_picture(const std::vector<std::uint32_t>& picture, PictureSize size, PictureRect rect,
                   std::uint32_t* frame, int pitch_px, int first_row, int end_row) {
  // The loops below index the picture by `size`, so a buffer of another length would be read at
  // the wrong places or past its end; nothing is drawn then.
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

DriverPoint picture_driver_point(PictureRect rect, MouseExtent extent, double x, double y) {
  return driver_point({static_cast<double>(rect.x), static_cast<double>(rect.y),
                       static_cast<double>(rect.width_px), static_cast<double>(rect.height_px)},
                      extent, x, y);
}
