// The picture of the emulated screen, as the window host shows it: the text
// mode drawn with the 8x16 glyphs, the graphics modes at their own pixels,
// each brought to the aspect of the PC's monitor, and where that picture sits
// in a window of any size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/video.h"

// A size or a rectangle in pixels.
struct PictureSize {
  int width_px = 0;
  int height_px = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

struct PictureRect {
  int x = 0;
  int y = 0;
  int width_px = 0;
  int height_px = 0;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// The picture of the current mode at scale 1: the text mode 640x400 (80x25
// cells of 8x16), mode 17 640x480, mode 6 640x200 doubled in height to
// 640x400, mode 15 640x350 stretched to 640x480 and mode 8 720x348 stretched
// to 720x540 (4:3).
PictureSize picture_size(const VideoState& video);

// Which half of their period the blinking characters and the text cursor are
// in: both are shown in the first half.
struct BlinkPhase {
  bool characters_shown = true;
  bool cursor_shown = true;
  friend bool operator==(const BlinkPhase&, const BlinkPhase&) = default;
};
inline constexpr std::int64_t kCharacterBlinkHalfMs = 267;
inline constexpr std::int64_t kCursorBlinkHalfMs = 133;
BlinkPhase blink_phase(std::int64_t clock_ms);

// The scan lines of the 16-line cell that the cursor covers, from the shape
// of an 8-line cell (start line << 8 | end line); empty when bit 5 of the
// start turns it off or the start lies below the end.
struct CursorLines {
  int first = 0;
  int last = -1;
};
CursorLines cursor_lines(std::uint16_t cursor_shape);

// A colour-table entry as 0xAARRGGBB.
std::uint32_t argb_of(Rgb6 color);

// Draws the screen at picture_size(video) into `argb` (row by row, 0xAARRGGBB).
void render_picture(const VideoState& video, BlinkPhase phase, std::vector<std::uint32_t>& argb);

// Draws again, in text mode, only the cells that the phase affects: those
// with the blink attribute and the one under a visible cursor. `argb` must
// hold the picture of the same screen. Returns whether any cell was drawn.
bool render_blinking_cells(const VideoState& video, BlinkPhase phase,
                           std::vector<std::uint32_t>& argb);

// Where the picture sits in an output of this size: scaled by the largest
// whole factor that fits, centred; shrunk with its aspect kept when even
// factor 1 does not fit.
PictureRect picture_rect(PictureSize picture, PictureSize output);

// Draws picture rows [first_row, end_row) into `frame` (0xAARRGGBB, `pitch_px`
// pixels a row) at `rect`: each pixel repeated by the whole factor, or, for a
// picture shrunk below its own size, every output pixel the average of the
// picture pixels it covers (the rows given are then ignored and the whole
// picture is drawn).
void scale_picture(const std::vector<std::uint32_t>& picture, PictureSize size, PictureRect rect,
                   std::uint32_t* frame, int pitch_px, int first_row, int end_row);

// The mouse driver's coordinates of a point of the output, for a picture at
// `rect` and a driver extent (640x200 in text mode, the mode's pixels in
// graphics); points outside the picture go to its nearest edge.
struct DriverPoint {
  std::int16_t x = 0;
  std::int16_t y = 0;
  friend bool operator==(const DriverPoint&, const DriverPoint&) = default;
};
DriverPoint driver_point(PictureRect rect, int extent_width, int extent_height, double x, double y);
