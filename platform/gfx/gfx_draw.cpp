// The drawing half of the graphics library: viewport, window coordinates,
// pixels, lines, rectangles, screen images and glyph text at pixel positions.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_internal.h"
#include "platform/video.h"

namespace {

// Turns drawing calls in viewport coordinates into writes to the screen's buffer of one byte per
// pixel. Integer calls add the viewport origin and go through plot_screen, which drops what lies
// outside the clip region; window calls are first mapped and clipped as doubles, then rounded and
// drawn by the same line routine. The viewport, window mapping, pens, colour and line style live
// in the shared GfxState, so they must be set before the drawing that depends on them. Images are
// kept apart from the screen as a six-byte header followed by bit planes. Several calls also
// record what they drew, in screen coordinates.
constexpr std::size_t kImageHeader = 6;

// One bit for each plane of the current mode: 4 planes give 0x0F, 1 plane gives 0x01.
std::uint8_t color_mask() {
  const VideoState& video = video_state();
  return static_cast<std::uint8_t>((1U << video.planes) - 1U);
}

// All four edges belong to the region. The coordinates are int, so that the origin plus a 16-bit
// offset cannot wrap round to a visible position.
bool in_clip(int x, int y) {
  const GfxState& g = gfx_state();
  return x >= g.clip_left && x <= g.clip_right && y >= g.clip_top && y <= g.clip_bottom;
}

// Sets one screen pixel (screen coordinates) to the current colour, inside the clip region.
void plot_screen(int x, int y, std::uint8_t color) {
  // This is the only check before the index below; it keeps the write inside the buffer because
  // gfx_set_viewport clamps the clip region to the screen.
  if (!in_clip(x, y)) {
    return;
  }
  // Rows follow one another without padding: on a screen 640 pixels wide, (10, 2) is index 2 * 640
  // + 10 = 1290.
  VideoState& video = video_state_for_update();
  video.pixels[static_cast<std::size_t>(y) * video.width_px + x] = color;
}

// The state keeps the colour as the caller gave it and it is cut to the mode's planes only here,
// at drawing time: with 4 planes, 17 draws as 1.
std::uint8_t current_color() {
  return static_cast<std::uint8_t>(static_cast<unsigned>(gfx_state().color) & color_mask());
}

// Bresenham between two viewport points, with the line style, clipped.
void draw_line(int x0, int y0, int x1, int y1) {
  if (!video_state().graphics) {
    return;
  }
  GfxState& g = gfx_state();
  const std::uint8_t color = current_color();
  const int dx = std::abs(x1 - x0);
  // Kept negative, so that one error term can serve both axes and lines of every slope.
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  // From (0,0) to (4,2), dx is 4, dy is -2 and the error starts at 2; the pixels are (0,0), (1,1),
  // (2,1), (3,2), (4,2).
  int error = dx + dy;
  int style_bit = 0;
  while (true) {
    // The mask is used from its highest bit down and repeats after 16 pixels: 0xFF00 draws eight
    // and leaves out eight. The count also advances over pixels that plot_screen drops, so
    // clipping there does not shift the pattern.
    if ((g.line_style & (0x8000U >> (style_bit & 15))) != 0) {
      plot_screen(g.clip_left + x0, g.clip_top + y0, color);
    }
    ++style_bit;
    // Tested after plotting, so both end points belong to the line and a line of no length is one
    // pixel.
    if (x0 == x1 && y0 == y1) {
      break;
    }
    // Taken once for both tests: the first one may change the error, and the second must still
    // judge the old value. When both hold, the step is diagonal.
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
  video_touch();
}

struct ViewDouble {
  double x;
  double y;
};

ViewDouble window_to_view_double(double x, double y) {
  const GfxState& g = gfx_state();
  // Without a window mapping, the coordinates already count as viewport pixels.
  if (!g.window_set) {
    return {x, y};
  }
  // The distance from the first pixel to the last, not the pixel count: a viewport from 0 to 639
  // gives 639, so window_x2 lands exactly on the last pixel.
  const double width = g.clip_right - g.clip_left;
  const double height = g.clip_bottom - g.clip_top;
  // With a window from 0 to 10 on that viewport, x = 5 gives 319.5. The divisor is not zero
  // because gfx_set_window refuses equal bounds; reversed bounds simply mirror the axis.
  const double vx = (x - g.window_x1) * width / (g.window_x2 - g.window_x1);
  double vy = (y - g.window_y1) * height / (g.window_y2 - g.window_y1);
  // Without inversion window_y1 is the top edge; with it, window_y1 is the bottom edge and y grows
  // upwards.
  if (g.window_invert) {
    vy = height - vy;
  }
  return {vx, vy};
}

// Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2. The clip limits of
// clip_segment, such as -0.49 and 639.49, therefore round to 0 and 639.
int round_to_pixel(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// Cohen-Sutherland clip of a segment to the viewport (in viewport
// coordinates, half a pixel beyond the edges so that rounding stays inside).
// Each cut solves for the coordinate along the edge from the slope, which
// stays exact when the other coordinate is astronomically far away.
bool clip_segment(ViewDouble& a, ViewDouble& b) {
  const GfxState& g = gfx_state();
  const double low_x = -0.49;
  const double low_y = -0.49;
  const double high_x = g.clip_right - g.clip_left + 0.49;
  const double high_y = g.clip_bottom - g.clip_top + 0.49;
  enum : unsigned { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
  // One bit for each edge the point lies beyond, 0 when it is inside. A corner area sets two bits.
  const auto outcode = [&](const ViewDouble& p) {
    unsigned code = 0;
    code |= p.x < low_x ? kLeft : p.x > high_x ? kRight : 0U;
    code |= p.y < low_y ? kTop : p.y > high_y ? kBottom : 0U;
    return code;
  };
  unsigned code_a = outcode(a);
  unsigned code_b = outcode(b);
  // Each pass moves one end onto one edge. The cap ends the loop even if rounding should keep an
  // end outside.
  for (int round = 0; round < 8; ++round) {
    if ((code_a | code_b) == 0) {
      return true;
    }
    // Both ends lie beyond the same edge, so no part of the segment can be visible.
    if ((code_a & code_b) != 0) {
      return false;
    }
    // The end that is outside gets moved; the other one only supplies the slope and may be outside
    // as well.
    const bool move_a = code_a != 0;
    ViewDouble& p = move_a ? a : b;
    const ViewDouble& q = move_a ? b : a;
    const unsigned code = move_a ? code_a : code_b;
    if ((code & (kLeft | kRight)) != 0) {
      const double edge = (code & kLeft) != 0 ? low_x : high_x;
      // The ends differ in x here, because p is beyond this edge and q is not, so the division is
      // sound. From (-100, 0) towards (100, 100), the cut at -0.49 gives y = 99.51 * 0.5 = 49.755.
      p = {edge, p.y + (edge - p.x) * ((q.y - p.y) / (q.x - p.x))};
    } else {
      const double edge = (code & kTop) != 0 ? low_y : high_y;
      p = {p.x + (edge - p.y) * ((q.x - p.x) / (q.y - p.y)), edge};
    }
    (move_a ? code_a : code_b) = outcode(p);
  }
  return (code_a | code_b) == 0;
}

std::int16_t to_int16(double value) {
  // Positive infinity becomes the largest value; negative infinity and NaN, which fails the
  // comparison, become the smallest.
  if (!std::isfinite(value)) {
    return value > 0 ? INT16_MAX : INT16_MIN;
  }
  // Clamped before the cast, since converting a double outside the range of the integer type is
  // undefined.
  return static_cast<std::int16_t>(std::clamp(std::floor(value + 0.5), -32768.0, 32767.0));
}

// Rounds up to whole bytes: 10 pixels take 2 bytes.
std::size_t plane_row_bytes(int width) { return static_cast<std::size_t>((width + 7) / 8); }

}  // namespace

void gfx_set_viewport(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  const VideoState& video = video_state();
  GfxState& g = gfx_state();
  if (x1 > x2) {
    std::swap(x1, x2);
  }
  if (y1 > y2) {
    std::swap(y1, y2);
  }
  // The inner maximum keeps the upper limit at 0 when the mode has no pixels.
  g.clip_left =
      std::clamp<std::int16_t>(x1, 0, static_cast<std::int16_t>(std::max(0, video.width_px - 1)));
  g.clip_top =
      std::clamp<std::int16_t>(y1, 0, static_cast<std::int16_t>(std::max(0, video.height_px - 1)));
  // The lower limit is the clip_left just stored, so it must be set first. A viewport wholly off
  // the screen thus shrinks to an edge pixel instead of turning inside out.
  g.clip_right = std::clamp<std::int16_t>(
      x2, g.clip_left, static_cast<std::int16_t>(std::max(0, video.width_px - 1)));
  g.clip_bottom = std::clamp<std::int16_t>(
      y2, g.clip_top, static_cast<std::int16_t>(std::max(0, video.height_px - 1)));
  // The pixel pen goes to the new origin. The window mapping is kept and follows the new viewport,
  // as its scale is worked out at each use.
  g.pen_x = 0;
  g.pen_y = 0;
}

std::int16_t gfx_set_window(std::int16_t invert, double x1, double y1, double x2, double y2) {
  // Equal bounds would later divide by zero. On refusal the previous mapping stays in force.
  if (x1 == x2 || y1 == y2 || !std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) ||
      !std::isfinite(y2)) {
    return 0;
  }
  GfxState& g = gfx_state();
  g.window_set = true;
  g.window_invert = invert != 0;
  g.window_x1 = x1;
  g.window_y1 = y1;
  g.window_x2 = x2;
  g.window_y2 = y2;
  return 1;
}

ViewPoint gfx_window_to_view(double x, double y) {
  const ViewDouble view = window_to_view_double(x, y);
  return {to_int16(view.x), to_int16(view.y)};
}

namespace {

// Keeps two pens: the exact window position, from which gfx_lineto_w continues without adding up
// rounding errors, and the rounded pixel position for gfx_lineto. gfx_moveto sets only the latter,
// so a path of gfx_lineto_w calls starts with gfx_moveto_w.
void move_window_pen(double x, double y) {
  GfxState& g = gfx_state();
  g.window_pen_x = x;
  g.window_pen_y = y;
  const ViewPoint point = gfx_window_to_view(x, y);
  g.pen_x = point.x;
  g.pen_y = point.y;
}

// Notes the call with its raw window coordinates, before mapping and clipping, so points that
// never reach the screen are in the list too.
void record_pen_call(bool line, double x, double y) {
  std::vector<GfxPenCall>* calls = gfx_state().pen_calls;
  if (calls != nullptr) {
    calls->push_back({line, x, y});
  }
}

}  // namespace

// The list stays the caller's and must outlive the recording; a null pointer ends it.
void gfx_record_pen_calls(std::vector<GfxPenCall>* calls) { gfx_state().pen_calls = calls; }

void gfx_moveto_w(double x, double y) {
  record_pen_call(false, x, y);
  move_window_pen(x, y);
}

std::int16_t gfx_lineto_w(double x, double y) {
  record_pen_call(true, x, y);
  GfxState& g = gfx_state();
  // Must be read before move_window_pen below replaces the starting point.
  ViewDouble a = window_to_view_double(g.window_pen_x, g.window_pen_y);
  ViewDouble b = window_to_view_double(x, y);
  // The pen moves even when nothing is drawn, so that the next segment starts from the point asked
  // for.
  move_window_pen(x, y);
  // NaN compares false with each limit, so clip_segment would take such a point for one inside.
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) {
    return 0;
  }
  // Clipping before rounding keeps far-off coordinates within int and the pixel loop short. A
  // segment wholly outside still counts as success.
  if (clip_segment(a, b)) {
    draw_line(round_to_pixel(a.x), round_to_pixel(a.y), round_to_pixel(b.x), round_to_pixel(b.y));
  }
  return 1;
}

std::int16_t gfx_set_color(std::int16_t color) {
  GfxState& g = gfx_state();
  const std::int16_t previous = g.color;
  g.color = color;
  return previous;
}

std::int16_t gfx_get_color() { return gfx_state().color; }

void gfx_set_line_style(std::uint16_t mask) { gfx_state().line_style = mask; }

std::uint16_t gfx_get_line_style() { return gfx_state().line_style; }

void gfx_set_pixel(std::int16_t x, std::int16_t y) {
  if (!video_state().graphics) {
    return;
  }
  const GfxState& g = gfx_state();
  // A single pixel ignores the line style.
  plot_screen(g.clip_left + x, g.clip_top + y, current_color());
  video_touch();
}

std::int16_t gfx_get_pixel(std::int16_t x, std::int16_t y) {
  const GfxState& g = gfx_state();
  const int sx = g.clip_left + x;
  const int sy = g.clip_top + y;
  // -1 cannot be mistaken for a colour: it means a text mode or a point outside the clip region.
  if (!video_state().graphics || !in_clip(sx, sy)) {
    return -1;
  }
  return video_pixel(sx, sy);
}

void gfx_moveto(std::int16_t x, std::int16_t y) {
  GfxState& g = gfx_state();
  g.pen_x = x;
  g.pen_y = y;
}

void gfx_lineto(std::int16_t x, std::int16_t y) {
  GfxState& g = gfx_state();
  // The end point is drawn too, so the next gfx_lineto starts by drawing over it again.
  draw_line(g.pen_x, g.pen_y, x, y);
  g.pen_x = x;
  g.pen_y = y;
}

void gfx_grid_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, bool fine) {
  gfx_moveto(x1, y1);
  gfx_lineto(x2, y2);
  // The line is already drawn; only one that is horizontal, vertical or a single point goes on to
  // be recorded.
  if (!video_state().graphics || (x1 != x2 && y1 != y2)) {
    return;
  }
  const GfxState& g = gfx_state();
  GridLine recorded;
  // The end points keep their direction and full length, while left, top, right and bottom below
  // hold only the visible part.
  recorded.x1 = static_cast<std::int16_t>(g.clip_left + x1);
  recorded.y1 = static_cast<std::int16_t>(g.clip_top + y1);
  recorded.x2 = static_cast<std::int16_t>(g.clip_left + x2);
  recorded.y2 = static_cast<std::int16_t>(g.clip_top + y2);
  recorded.left = std::max<std::int16_t>(std::min(recorded.x1, recorded.x2), g.clip_left);
  recorded.top = std::max<std::int16_t>(std::min(recorded.y1, recorded.y2), g.clip_top);
  recorded.right = std::min<std::int16_t>(std::max(recorded.x1, recorded.x2), g.clip_right);
  recorded.bottom = std::min<std::int16_t>(std::max(recorded.y1, recorded.y2), g.clip_bottom);
  // A line from x = 210 to 250 with a clip region from 100 to 200 gives left 210 and right 200.
  if (recorded.left > recorded.right || recorded.top > recorded.bottom) {
    return;  // nothing of it inside the clip region
  }
  recorded.style = g.line_style;
  recorded.color = current_color();
  recorded.fine = fine;
  gfx_grid_lines_add(recorded);
}

void gfx_rectangle(bool filled, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                   std::int16_t y2) {
  if (x1 > x2) {
    std::swap(x1, x2);
  }
  if (y1 > y2) {
    std::swap(y1, y2);
  }
  if (!filled) {
    // Four lines that end where they began, so the pen is left at the top left corner. The line
    // style starts afresh on each side, and the corners are drawn twice.
    gfx_moveto(x1, y1);
    gfx_lineto(x2, y1);
    gfx_lineto(x2, y2);
    gfx_lineto(x1, y2);
    gfx_lineto(x1, y1);
    return;
  }
  if (!video_state().graphics) {
    return;
  }
  const GfxState& g = gfx_state();
  const std::uint8_t color = current_color();
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      plot_screen(g.clip_left + x, g.clip_top + y, color);
    }
  }
  // The fill has covered this area, so earlier marks are reported as gone there, with the area cut
  // to what was really painted. The outline above does not do this.
  gfx_marks_drop(std::max(g.clip_left + x1, static_cast<int>(g.clip_left)),
                 std::max(g.clip_top + y1, static_cast<int>(g.clip_top)),
                 std::min(g.clip_left + x2, static_cast<int>(g.clip_right)),
                 std::min(g.clip_top + y2, static_cast<int>(g.clip_bottom)));
  video_touch();
}

void gfx_point_marker(std::int16_t x, std::int16_t y, std::int16_t half_width,
                      std::int16_t half_height) {
  // Drawn even when the centre is outside the clip region, as part of the outline may still show.
  // It uses the current line style and moves the pixel pen.
  gfx_rectangle(
      false, static_cast<std::int16_t>(x - half_width), static_cast<std::int16_t>(y - half_height),
      static_cast<std::int16_t>(x + half_width), static_cast<std::int16_t>(y + half_height));
  const GfxState& g = gfx_state();
  const int sx = g.clip_left + x;
  const int sy = g.clip_top + y;
  if (!video_state().graphics || !in_clip(sx, sy)) {
    return;  // no marker to show where its centre is not drawn
  }
  // Negative half sizes draw the same rectangle, since gfx_rectangle sorts its corners, so the
  // recorded box takes their absolute values.
  const int across = std::abs(half_width);
  const int down = std::abs(half_height);
  PointMarker marker;
  marker.x = static_cast<std::int16_t>(sx);
  marker.y = static_cast<std::int16_t>(sy);
  // The centre is known to be inside, so the box cut to the clip region holds at least that one
  // pixel.
  marker.left = static_cast<std::int16_t>(std::max<int>(sx - across, g.clip_left));
  marker.top = static_cast<std::int16_t>(std::max<int>(sy - down, g.clip_top));
  marker.right = static_cast<std::int16_t>(std::min<int>(sx + across, g.clip_right));
  marker.bottom = static_cast<std::int16_t>(std::min<int>(sy + down, g.clip_bottom));
  marker.color = current_color();
  gfx_markers_add(marker);
}

std::int32_t gfx_image_size_for(std::int16_t width, std::int16_t height, std::int16_t planes) {
  // For 10 x 4 pixels in 4 planes: 6 + 4 * 4 * 2 = 38 bytes.
  return static_cast<std::int32_t>(kImageHeader + static_cast<std::size_t>(height) * planes *
                                                      plane_row_bytes(width));
}

std::int32_t gfx_image_size(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  // Both corners belong to the image, hence the added one; they may come in either order.
  const auto width = static_cast<std::int16_t>(std::abs(x2 - x1) + 1);
  const auto height = static_cast<std::int16_t>(std::abs(y2 - y1) + 1);
  return gfx_image_size_for(width, height, video_state().planes);
}

void gfx_image_init(std::uint8_t* image, std::int16_t width, std::int16_t height,
                    std::int16_t planes) {
  // The caller's buffer must hold this many bytes, because all of them are cleared here.
  const std::int32_t size = gfx_image_size_for(width, height, planes);
  std::fill(image, image + size, std::uint8_t{0});
  // Width and height are stored low byte first: 640 is 0x80, 0x02. The sixth header byte stays 0.
  image[0] = static_cast<std::uint8_t>(width & 0xFF);
  image[1] = static_cast<std::uint8_t>((width >> 8) & 0xFF);
  image[2] = static_cast<std::uint8_t>(height & 0xFF);
  image[3] = static_cast<std::uint8_t>((height >> 8) & 0xFF);
  image[4] = static_cast<std::uint8_t>(planes);
}

namespace {

struct ImageShape {
  int width;
  int height;
  int planes;
};

// Where the bytes of one plane of one image row begin.
std::size_t plane_row_offset(const ImageShape& shape, int y, int plane) {
  // The planes of one row lie side by side before the next row begins. With width 10 and 4 planes,
  // row 1 of plane 2 starts at 6 + (1 * 4 + 2) * 2 = 18.
  return kImageHeader +
         (static_cast<std::size_t>(y) * shape.planes + plane) * plane_row_bytes(shape.width);
}

// Reads back what gfx_image_init wrote, so an image must have its header before its pixels are
// touched.
ImageShape image_shape(const std::uint8_t* image) {
  return {image[0] | (image[1] << 8), image[2] | (image[3] << 8), image[4]};
}

}  // namespace

void gfx_image_set_pixel(std::uint8_t* image, std::int16_t x, std::int16_t y, std::uint8_t value) {
  const ImageShape shape = image_shape(image);
  if (x < 0 || y < 0 || x >= shape.width || y >= shape.height) {
    return;
  }
  const std::size_t row_bytes = plane_row_bytes(shape.width);
  for (int plane = 0; plane < shape.planes; ++plane) {
    std::uint8_t& byte =
        image[kImageHeader + (static_cast<std::size_t>(y) * shape.planes + plane) * row_bytes +
              static_cast<std::size_t>(x / 8)];
    // The leftmost pixel is the highest bit: x = 10 is bit 0x20 of the row's second byte.
    const auto bit = static_cast<std::uint8_t>(0x80U >> (x % 8));
    if (((value >> plane) & 1U) != 0) {
      byte = static_cast<std::uint8_t>(byte | bit);
    } else {
      // Cleared as well as set, so a pixel can be given a new value. Bits of the value above the
      // image's planes are lost.
      byte = static_cast<std::uint8_t>(byte & ~bit);
    }
  }
}

std::uint8_t gfx_image_get_pixel(const std::uint8_t* image, std::int16_t x, std::int16_t y) {
  const ImageShape shape = image_shape(image);
  if (x < 0 || y < 0 || x >= shape.width || y >= shape.height) {
    // The same result as a pixel of colour 0, so a caller that must tell them apart checks the
    // bounds itself.
    return 0;
  }
  const std::size_t row_bytes = plane_row_bytes(shape.width);
  std::uint8_t value = 0;
  for (int plane = 0; plane < shape.planes; ++plane) {
    const std::uint8_t byte =
        image[kImageHeader + (static_cast<std::size_t>(y) * shape.planes + plane) * row_bytes +
              static_cast<std::size_t>(x / 8)];
    if ((byte & (0x80U >> (x % 8))) != 0) {
      value = static_cast<std::uint8_t>(value | (1U << plane));
    }
  }
  return value;
}

void gfx_get_image(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                   std::uint8_t* image) {
  if (x1 > x2) {
    std::swap(x1, x2);
  }
  if (y1 > y2) {
    std::swap(y1, y2);
  }
  const GfxState& g = gfx_state();
  const auto width = static_cast<std::int16_t>(x2 - x1 + 1);
  const auto height = static_cast<std::int16_t>(y2 - y1 + 1);
  // Clears the pixel bytes, which lets the loops below set one bits only. The buffer needs the
  // size gfx_image_size gives for the same corners.
  gfx_image_init(image, width, height, video_state().planes);
  const ImageShape shape = image_shape(image);
  for (int y = 0; y < height; ++y) {
    for (int plane = 0; plane < shape.planes; ++plane) {
      std::uint8_t* row = image + plane_row_offset(shape, y, plane);
      for (int x = 0; x < width; ++x) {
        // Offset by the viewport origin but not limited to the clip region, unlike gfx_get_pixel.
        const std::uint8_t pixel = video_pixel(g.clip_left + x1 + x, g.clip_top + y1 + y);
        if (((pixel >> plane) & 1U) != 0) {
          row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80U >> (x % 8)));
        }
      }
    }
  }
  gfx_marks_take_image(image, g.clip_left + x1, g.clip_top + y1, g.clip_left + x2, g.clip_top + y2);
}

namespace {

std::uint8_t combine(std::uint8_t pixel, std::uint8_t value, std::int16_t action,
                     std::uint8_t mask) {
  switch (action) {
    case GFX_GOR:
      return static_cast<std::uint8_t>(pixel | value);
    case GFX_GAND:
      return static_cast<std::uint8_t>(pixel & value);
    case GFX_GPRESET:
      // Inverts only the bits the mode has: 5 in 4 planes becomes 10.
      return static_cast<std::uint8_t>(~value & mask);
    case GFX_GXOR:
      // Putting the same image twice at one place with this action restores the pixels.
      return static_cast<std::uint8_t>(pixel ^ value);
    // GFX_GPSET and unknown actions replace the pixel.
    default:
      return value;
  }
}

}  // namespace

void gfx_put_image(std::int16_t x, std::int16_t y, const std::uint8_t* image, std::int16_t action) {
  if (!video_state().graphics) {
    return;
  }
  const GfxState& g = gfx_state();
  const ImageShape shape = image_shape(image);
  const std::uint8_t mask = color_mask();
  VideoState& video = video_state_for_update();
  // Comes to -x when x is negative: an image put at x = -3 starts with its column 3.
  const int left = std::max(0, g.clip_left - (g.clip_left + x));
  // One past the last visible column. With rows checked below as well, the loop can write to the
  // buffer without plot_screen.
  const int right = std::min(shape.width, g.clip_right - (g.clip_left + x) + 1);
  for (int iy = 0; iy < shape.height; ++iy) {
    const int sy = g.clip_top + y + iy;
    if (sy < g.clip_top || sy > g.clip_bottom) {
      continue;
    }
    std::uint8_t* screen_row = video.pixels.data() + static_cast<std::size_t>(sy) * video.width_px;
    for (int ix = left; ix < right; ++ix) {
      std::uint8_t value = 0;
      for (int plane = 0; plane < shape.planes; ++plane) {
        if ((image[plane_row_offset(shape, iy, plane) + static_cast<std::size_t>(ix / 8)] &
             (0x80U >> (ix % 8))) != 0) {
          value = static_cast<std::uint8_t>(value | (1U << plane));
        }
      }
      std::uint8_t& pixel = screen_row[g.clip_left + x + ix];
      // An image with more planes than the mode loses the extra bits here, before they can reach
      // the screen.
      pixel = combine(pixel, static_cast<std::uint8_t>(value & mask), action, mask);
    }
  }
  // Gets the whole image rectangle, uncut, and the clip region separately.
  gfx_marks_put_image(image, g.clip_left + x, g.clip_top + y, g.clip_left + x + shape.width - 1,
                      g.clip_top + y + shape.height - 1, g.clip_left, g.clip_top, g.clip_right,
                      g.clip_bottom);
  video_touch();
}

void gfx_draw_text(std::int16_t x, std::int16_t y, std::string_view text, std::int16_t direction) {
  const VideoState& video = video_state();
  if (!video.graphics) {
    return;
  }
  const GfxState& g = gfx_state();
  const Font& font = *video.font;
  const std::uint8_t color = current_color();
  int advance = 0;
  for (const char byte : text) {
    const auto character = static_cast<std::uint8_t>(byte);
    TextGlyph glyph{};
    glyph.character = character;
    glyph.color = color;
    glyph.upward = direction == GFX_TEXT_UPWARD;
    // Turned text swaps the box's sides: an 8 x 16 font covers 16 pixels across, from x, and 8 up,
    // from y - advance.
    if (glyph.upward) {
      glyph.left = static_cast<std::int16_t>(g.clip_left + x);
      glyph.right = static_cast<std::int16_t>(glyph.left + font.height - 1);
      glyph.bottom = static_cast<std::int16_t>(g.clip_top + y - advance);
      glyph.top = static_cast<std::int16_t>(glyph.bottom - font.width + 1);
    } else {
      glyph.left = static_cast<std::int16_t>(g.clip_left + x + advance);
      glyph.right = static_cast<std::int16_t>(glyph.left + font.width - 1);
      glyph.top = static_cast<std::int16_t>(g.clip_top + y);
      glyph.bottom = static_cast<std::int16_t>(glyph.top + font.height - 1);
    }
    // The part of the glyph's box inside the clip region, if any.
    if (glyph.left <= g.clip_right && glyph.right >= g.clip_left && glyph.top <= g.clip_bottom &&
        glyph.bottom >= g.clip_top) {
      // Cut only after the overlap test above, which needs the full box. The glyph is recorded
      // even if it has no set pixels, such as a blank.
      glyph.left = std::max(glyph.left, g.clip_left);
      glyph.top = std::max(glyph.top, g.clip_top);
      glyph.right = std::min(glyph.right, g.clip_right);
      glyph.bottom = std::min(glyph.bottom, g.clip_bottom);
      gfx_glyphs_add(glyph, false);
    }
    for (int gy = 0; gy < font.height; ++gy) {
      for (int gx = 0; gx < font.width; ++gx) {
        if (!font.pixel(character, gx, gy)) {
          continue;
        }
        if (direction == GFX_TEXT_UPWARD) {
          // A glyph column becomes a step up and a glyph row a step to the right, so the top of
          // each letter faces left.
          plot_screen(g.clip_left + x + gy, g.clip_top + y - (advance + gx), color);
        } else {
          plot_screen(g.clip_left + x + advance + gx, g.clip_top + y + gy, color);
        }
      }
    }
    // Also counted for glyphs outside the clip region, so that the ones after them keep their
    // places.
    advance += font.width;
  }
  video_touch();
}

std::int16_t gfx_font_width() { return video_state().font->width; }

std::int16_t gfx_font_height() { return video_state().font->height; }
