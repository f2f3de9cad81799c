// The adapter's output stage: what the video card sends to the monitor. It
// turns the adapter's state (video.h) into a frame of emulated pixels, each a
// colour number of the colour table: the text mode drawn with its 8x16
// glyphs, attribute colours, blinking characters and cursor; a graphics mode
// as its framebuffer. Every host shows that frame (scaled, encoded as sixel,
// braille or PNG, or sent to a window); none draws glyphs itself.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/video.h"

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

// A text attribute byte: foreground colour 0..15, background 0..7, and the
// blink bit (bit 7, never a bright background).
struct TextAttribute {
  int foreground = 7;
  int background = 0;
  bool blink = false;
  friend bool operator==(const TextAttribute&, const TextAttribute&) = default;
};
TextAttribute text_attribute(std::uint8_t attribute);

// Size of a text-mode glyph cell in emulated pixels.
inline constexpr int kTextCellWidthPx = 8;
inline constexpr int kTextCellHeightPx = 16;

// The scan lines of the 16-line text cell that the cursor covers, from the
// BIOS shape of an 8-line cell (start line << 8 | end line); empty when bit 5
// of the start turns it off or the start lies below the end.
struct CursorLines {
  int first = 0;
  int last = -1;
  [[nodiscard]] bool empty() const { return last < first; }
  [[nodiscard]] int count() const { return empty() ? 0 : last - first + 1; }
  friend bool operator==(const CursorLines&, const CursorLines&) = default;
};
CursorLines cursor_lines(std::uint16_t cursor_shape);

// A colour-table component (0..63) as the DAC puts it out on 8 bits (0..255).
std::uint8_t dac_8_bits(std::uint8_t six_bits);

// The shape the monitor gives the screen of an adapter state, in square
// pixels at scale 1: text 640x400, mode 17 640x480, mode 6 doubled in height
// to 640x400, mode 15 640x350 stretched to 640x480 and mode 8 720x348 to
// 720x540 (4:3).
struct DisplaySize {
  int width_px = 0;
  int height_px = 0;
};
DisplaySize display_size(const VideoState& video);

struct VideoFrame {
  std::int16_t mode = 3;
  bool graphics = false;
  // The frame in emulated pixels, row by row, each a colour number. Text mode:
  // 640x400 (80x25 cells of 8x16) with colour numbers 0..15.
  int width_px = 0;
  int height_px = 0;
  std::vector<std::uint8_t> pixels;
  // Bit planes of the mode: the frame uses colour numbers below 1 << planes
  // (4 in text mode for the 16 attribute colours).
  int planes = 4;
  std::array<Rgb6, 256> colors{};
  // The shape the monitor gives the frame (display_size).
  int display_width_px = 0;
  int display_height_px = 0;
  // The text mode's cells as the adapter holds them, and its cursor: the
  // cell (0-based) and the lines its shape covers (empty when it is switched
  // off), whatever the blink phase.
  using Cells = std::array<TextCell, kTextColumns * kTextRows>;
  Cells cells{};
  int cursor_row = 0;
  int cursor_column = 0;
  CursorLines cursor;
  BlinkPhase phase;
  // A graphics mode's text, where it lies in the pixels (video.h).
  std::vector<TextGlyph> text_glyphs;
  // A graphics mode's point markers, where they lie in the pixels (video.h).
  std::vector<PointMarker> point_markers;
  // A graphics mode's grid and frame lines of a chart (video.h).
  std::vector<GridLine> grid_lines;
  // Incremented whenever anything above changes.
  std::uint64_t serial = 0;

  [[nodiscard]] std::size_t color_count() const { return std::size_t{1} << planes; }
  [[nodiscard]] std::uint8_t pixel(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * width_px + x];
  }
};

// The rows [first_row, end_row) of a frame that changed in an update, and
// whether its colour table changed (every row then looks different).
struct FrameChange {
  int first_row = 0;
  int end_row = 0;
  bool colors = false;
  [[nodiscard]] bool any() const { return end_row > first_row || colors; }
};

// When a frame next changes by itself, on the clock of blink_phase: at the
// next edge of the cursor's blink while a text screen shows a cursor, of the
// characters' blink while a cell blinks, whichever comes first; -1 when
// nothing on it blinks.
std::int64_t next_blink_change_ms(const VideoFrame& frame, std::int64_t clock_ms);

// The frame of an adapter state in this blink phase, drawn whole.
VideoFrame render_video_frame(const VideoState& video, BlinkPhase phase);

// Keeps one frame up to date with the adapter, drawing again only what
// changed: the cells whose character, attribute or cursor changed, those
// that blink when the phase turns, the rows of a framebuffer that differ.
class VideoOutput {
 public:
  // Brings the frame up to date with `video` at the time `clock_ms` (which
  // sets the blink phase) and says what changed.
  FrameChange update(const VideoState& video, std::int64_t clock_ms);
  [[nodiscard]] const VideoFrame& frame() const { return frame_; }

 private:
  [[nodiscard]] bool same_layout(const VideoState& video) const;

  VideoFrame frame_;
  bool drawn_ = false;
  std::uint64_t video_serial_ = 0;
};
