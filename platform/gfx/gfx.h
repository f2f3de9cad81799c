// The graphics library the program draws with: video modes and their
// configuration, text output in text windows, the text cursor, screen images,
// viewport and real-valued window coordinates with lines, pixels, palettes,
// and glyph text and point markers at pixel positions for the chart library.
//
// Text positions are 1-based rows and columns relative to the text window;
// pixel coordinates are relative to the viewport origin unless noted.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::int16_t GFX_DEFAULT_MODE = -1;  // the mode found at start
inline constexpr std::int16_t GFX_TEXT_C80 = 3;
inline constexpr std::int16_t GFX_CGA_HIRES = 6;
inline constexpr std::int16_t GFX_HERC_MONO = 8;
inline constexpr std::int16_t GFX_EGA_MONO = 15;
inline constexpr std::int16_t GFX_VGA_HIRES2 = 17;

inline constexpr std::int16_t GFX_CLEAR_SCREEN = 0;
inline constexpr std::int16_t GFX_CLEAR_VIEWPORT = 1;
inline constexpr std::int16_t GFX_CLEAR_WINDOW = 2;

inline constexpr std::int16_t GFX_GOR = 0;
inline constexpr std::int16_t GFX_GAND = 1;
inline constexpr std::int16_t GFX_GPRESET = 2;
inline constexpr std::int16_t GFX_GPSET = 3;
inline constexpr std::int16_t GFX_GXOR = 4;

inline constexpr std::int16_t GFX_ADAPTER_VGA = 0x10;

inline constexpr std::int16_t GFX_TEXT_HORIZONTAL = 0;
inline constexpr std::int16_t GFX_TEXT_UPWARD = 1;  // turned a quarter turn counter-clockwise

struct VideoConfig {
  std::int16_t pixels_across = 0;  // 0 in a text mode
  std::int16_t pixels_down = 0;
  std::int16_t text_columns = 0;
  std::int16_t text_rows = 0;
  std::int16_t colors = 0;
  std::int16_t bits_per_pixel = 0;
  std::int16_t planes = 0;
  std::int16_t mode = 0;
  std::int16_t adapter = 0;
  std::int16_t video_pages = 0;
};

struct TextPosition {
  std::int16_t row;
  std::int16_t column;
};

struct ViewPoint {
  std::int16_t x;
  std::int16_t y;
};

// The library as a program finds it at its start, for the mode now on the
// screen: the text window, viewport, colours and line style of that mode, the
// text position homed, wrap on, no window mapping, no screen images taken and
// no recording (for a fresh program, after pc_reset).
void gfx_reset();

// Video modes. Returns the number of text rows of the new mode, 0 on failure
// (the previous mode stays). Every mode set resets the text window to the
// whole screen, the viewport, the window mapping, the colours and the line
// style, and homes the text position; the wrap setting and the cursor's
// shape and visibility are the library's and stay as they are.
std::int16_t gfx_set_video_mode(std::int16_t mode);
VideoConfig* gfx_get_video_config(VideoConfig* config);

// Text output.
void gfx_set_text_window(std::int16_t row1, std::int16_t column1, std::int16_t row2,
                         std::int16_t column2);
void gfx_set_text_position(std::int16_t row, std::int16_t column);
TextPosition gfx_get_text_position();
void gfx_out_text(std::string_view text);
std::int16_t gfx_set_text_color(std::int16_t color);  // returns the previous colour
std::int16_t gfx_get_text_color();
std::int16_t gfx_wrap_on(std::int16_t on);  // returns the previous setting
void gfx_clear_screen(std::int16_t area);

// The text cursor.
std::int16_t gfx_display_cursor(std::int16_t on);  // returns the previous state
std::int16_t gfx_get_text_cursor();
std::int16_t gfx_set_text_cursor(std::int16_t shape);  // returns the previous shape

// Screen images (graphics modes).
std::int32_t gfx_image_size(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void gfx_get_image(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                   std::uint8_t* image);
void gfx_put_image(std::int16_t x, std::int16_t y, const std::uint8_t* image, std::int16_t action);
// Builds a row image in the library's image format, for code that assembles
// images pixel by pixel (the PCX loader): width x 1 pixels, `planes` planes.
std::int32_t gfx_image_size_for(std::int16_t width, std::int16_t height, std::int16_t planes);
void gfx_image_init(std::uint8_t* image, std::int16_t width, std::int16_t height,
                    std::int16_t planes);
void gfx_image_set_pixel(std::uint8_t* image, std::int16_t x, std::int16_t y, std::uint8_t value);
std::uint8_t gfx_image_get_pixel(const std::uint8_t* image, std::int16_t x, std::int16_t y);

// Viewport (clip region and origin, in screen pixels) and window coordinates.
void gfx_set_viewport(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
std::int16_t gfx_set_window(std::int16_t invert, double x1, double y1, double x2, double y2);
ViewPoint gfx_window_to_view(double x, double y);
void gfx_moveto_w(double x, double y);
std::int16_t gfx_lineto_w(double x, double y);

// Drawing in viewport coordinates.
std::int16_t gfx_set_color(std::int16_t color);  // returns the previous colour
std::int16_t gfx_get_color();
void gfx_set_line_style(std::uint16_t mask);
std::uint16_t gfx_get_line_style();
void gfx_set_pixel(std::int16_t x, std::int16_t y);
std::int16_t gfx_get_pixel(std::int16_t x, std::int16_t y);
void gfx_moveto(std::int16_t x, std::int16_t y);
void gfx_lineto(std::int16_t x, std::int16_t y);
void gfx_rectangle(bool filled, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
// A point marker for the chart library: the hollow rectangle from
// (x - half_width, y - half_height) to (x + half_width, y + half_height),
// drawn as gfx_rectangle draws it, and recorded with its centre
// (VideoState::point_markers) when the centre lies in the clip region.
void gfx_point_marker(std::int16_t x, std::int16_t y, std::int16_t half_width,
                      std::int16_t half_height);

// A line of a chart's grid or frame for the chart library, from (x1, y1) to
// (x2, y2), drawn as gfx_moveto and gfx_lineto draw it; one along a pixel
// row or column is recorded (VideoState::grid_lines) with `fine` (a minor
// grid line) and its line style, so that a host that shows the picture in
// cells may leave out fine lines that crowd.
void gfx_grid_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, bool fine);

// Glyph text at a pixel position (the top left corner of the first glyph, or
// for GFX_TEXT_UPWARD the bottom left corner), in the current colour, with
// the font of the current mode. Only set pixels are drawn.
void gfx_draw_text(std::int16_t x, std::int16_t y, std::string_view text, std::int16_t direction);
std::int16_t gfx_font_width();
std::int16_t gfx_font_height();

// Palettes: a colour is 0x00BBGGRR with 6-bit components.
std::int32_t gfx_remap_palette(std::int16_t index, std::int32_t color);
void gfx_remap_all_palette(const std::int32_t* colors);
