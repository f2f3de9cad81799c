// The picture of the emulated screen that the window and the browser show:
// the frame of the adapter's output stage (platform/video_output.h) brought
// to the shape of the PC's monitor in 0xAARRGGBB, and where that picture sits
// in an output (a window, a canvas) of any size.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/mouse_driver.h"
#include "platform/video.h"
#include "platform/video_output.h"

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

// The picture of the current mode at scale 1: the frame's display shape
// (text 640x400, mode 17 640x480, mode 6 640x400, mode 15 640x480, mode 8
// 720x540).
PictureSize picture_size(const VideoState& video);
PictureSize picture_size(const VideoFrame& frame);

// A colour-table entry as 0xAARRGGBB.
std::uint32_t argb_of(Rgb6 color);

// Draws into `argb` (picture_size(frame), row by row) the picture rows whose
// frame rows lie in [first_row, end_row): each picture pixel the nearest
// frame pixel through the colour table, rows repeated where the picture is
// taller. `argb` is resized (and every row drawn) when its size is not the
// picture's. Returns the picture rows drawn as [first, end).
std::pair<int, int> draw_picture_rows(const VideoFrame& frame, int first_row, int end_row,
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
// `rect` (the output's coordinates) and the driver's extent of the current mode;
// points outside the picture go to its nearest edge.
DriverPoint picture_driver_point(PictureRect rect, MouseExtent extent, double x, double y);
