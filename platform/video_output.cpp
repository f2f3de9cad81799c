/*
 * Turns the adapter state into a frame of colour values that a host can show, and keeps that frame
 * current without drawing it all again. A frame is laid out, given the text state, then filled
 * either from the framebuffer or by drawing the text cells with their font, cursor and blinking.
 * VideoOutput::update draws everything on the first call or a new layout; otherwise it compares
 * the new state with the kept frame, redraws what differs and reports the band of pixel rows
 * touched. The frame has its own serial, apart from the adapter's.
 */
#include "platform/video_output.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/fonts/fonts.h"

namespace {

// Graphics when the adapter is in a graphics mode with a whole framebuffer;
// anything else shows the text cells.
bool shows_graphics(const VideoState& video) {
  // copy_framebuffer relies on this size check when it reads whole rows.
  return video.graphics && video.width_px > 0 && video.height_px > 0 &&
         video.pixels.size() == static_cast<std::size_t>(video.width_px) * video.height_px;
}

void set_layout(const VideoState& video, VideoFrame& frame) {
  frame.mode = video.mode;
  frame.graphics = shows_graphics(video);
  if (frame.graphics) {
    frame.width_px = video.width_px;
    frame.height_px = video.height_px;
    frame.planes = video.planes;
  } else {
    frame.width_px = kTextColumns * kTextCellWidthPx;
    frame.height_px = kTextRows * kTextCellHeightPx;
    // Text pixels hold the attribute colours 0 to 15, which need four bits.
    frame.planes = 4;
  }
  const DisplaySize display = display_size(video);
  frame.display_width_px = display.width_px;
  frame.display_height_px = display.height_px;
  frame.pixels.assign(static_cast<std::size_t>(frame.width_px) * frame.height_px, 0);
}

void copy_text_state(const VideoState& video, VideoFrame& frame) {
  frame.cells = video.cells;
  frame.cursor_row = video.cursor_row;
  frame.cursor_column = video.cursor_column;
  frame.cursor = video.cursor_visible ? cursor_lines(video.cursor_shape) : CursorLines{};
  // This reads frame.graphics, so set_layout or a passed same_layout check must come first.
  if (frame.graphics) {
    frame.text_glyphs = video.text_glyphs;
    frame.point_markers = video.point_markers;
    frame.grid_lines = video.grid_lines;
  } else {
    frame.text_glyphs.clear();
    frame.point_markers.clear();
    frame.grid_lines.clear();
  }
}

// The cursor as a frame draws it: its cell, its lines, and whether its
// phase shows it.
struct DrawnCursor {
  int row = 0;
  int column = 0;
  CursorLines lines;
  bool shown = false;

  // The members are copies, so update can keep the old cursor while it overwrites the frame.
  explicit DrawnCursor(const VideoFrame& frame)
      : row(frame.cursor_row),
        column(frame.cursor_column),
        lines(frame.cursor),
        shown(frame.phase.cursor_shown && !frame.cursor.empty()) {}

  // The lines drawn in a cell: none but in the cursor's own while shown.
  [[nodiscard]] CursorLines in(int cell_row, int cell_column) const {
    return shown && row == cell_row && column == cell_column ? lines : CursorLines{};
  }
};

bool hidden_by_blink(const VideoFrame& frame, TextCell cell) {
  return (cell.attribute & 0x80U) != 0 && !frame.phase.characters_shown;
}

void draw_cell(VideoFrame& frame, int row, int column) {
  const TextCell cell = frame.cells[static_cast<std::size_t>(row) * kTextColumns + column];
  const TextAttribute colors = text_attribute(cell.attribute);
  const auto background = static_cast<std::uint8_t>(colors.background);
  // A blinking character in its hidden phase is painted in its own background colour.
  const auto foreground =
      hidden_by_blink(frame, cell) ? background : static_cast<std::uint8_t>(colors.foreground);
  const CursorLines cursor = DrawnCursor(frame).in(row, column);
  const Font& font = font_8x16();
  for (int y = 0; y < kTextCellHeightPx; ++y) {
    const bool cursor_line = y >= cursor.first && y <= cursor.last;
    std::uint8_t* out = frame.pixels.data() +
                        static_cast<std::ptrdiff_t>(row * kTextCellHeightPx + y) * frame.width_px +
                        column * kTextCellWidthPx;
    for (int x = 0; x < kTextCellWidthPx; ++x) {
      out[x] = cursor_line || font.pixel(cell.character, x, y) ? foreground : background;
    }
  }
}

void draw_all_cells(VideoFrame& frame) {
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      draw_cell(frame, row, column);
    }
  }
}

bool same_cell(TextCell a, TextCell b) {
  return a.character == b.character && a.attribute == b.attribute;
}

void extend(FrameChange& change, int first_row, int end_row) {
  // An empty band is replaced, not merged, so its bounds cannot stretch the result. Rows 16 to 32
  // joined with 48 to 64 give 16 to 64, the unchanged rows between them included.
  if (change.end_row <= change.first_row) {
    change.first_row = first_row;
    change.end_row = end_row;
    return;
  }
  change.first_row = std::min(change.first_row, first_row);
  change.end_row = std::max(change.end_row, end_row);
}

// Draws again the cells whose look changed: another character or attribute,
// a blinking one when the phase turned, the cursor's old and new cell.
void redraw_cells(VideoFrame& frame, const VideoFrame::Cells& before,
                  const DrawnCursor& cursor_before, bool blink_turned, FrameChange& change) {
  const DrawnCursor cursor(frame);
  for (int row = 0; row < kTextRows; ++row) {
    bool row_changed = false;
    for (int column = 0; column < kTextColumns; ++column) {
      const std::size_t i = static_cast<std::size_t>(row) * kTextColumns + column;
      const TextCell cell = frame.cells[i];
      // A new colour table leaves the pixel values alone, yet each cell then counts as changed, so
      // the band covers the whole text screen.
      if (change.colors || !same_cell(cell, before[i]) ||
          (blink_turned && (cell.attribute & 0x80U) != 0) ||
          cursor.in(row, column) != cursor_before.in(row, column)) {
        draw_cell(frame, row, column);
        row_changed = true;
      }
    }
    if (row_changed) {
      extend(change, row * kTextCellHeightPx, (row + 1) * kTextCellHeightPx);
    }
  }
}

// Copies the rows of the framebuffer that differ from the frame's.
void copy_framebuffer(const VideoState& video, VideoFrame& frame, FrameChange& change) {
  const auto width = static_cast<std::size_t>(frame.width_px);
  for (int y = 0; y < frame.height_px; ++y) {
    const std::uint8_t* in = video.pixels.data() + y * width;
    std::uint8_t* out = frame.pixels.data() + y * width;
    if (std::memcmp(in, out, width) != 0) {
      std::memcpy(out, in, width);
      extend(change, y, y + 1);
    }
  }
}

}  // namespace

DisplaySize display_size(const VideoState& video) {
  if (!shows_graphics(video)) {
    return {kTextColumns * kTextCellWidthPx, kTextRows * kTextCellHeightPx};
  }
  // Low modes have their lines doubled, 640x200 to 640x400; the others are stretched to a 4:3
  // picture, 640x350 to 640x480 and 720x348 to 720x540.
  if (video.height_px <= 200) {
    return {video.width_px, video.height_px * 2};
  }
  return {video.width_px, video.width_px * 3 / 4};
}

// Gives the clock time at which the frame's look next turns by blinking, or -1 when nothing in it
// blinks, as in graphics.
std::int64_t next_blink_change_ms(const VideoFrame& frame, std::int64_t clock_ms) {
  if (frame.graphics) {
    return -1;
  }
  const auto edge = [clock_ms](std::int64_t half_ms) {
    // The next multiple of half_ms strictly after the clock: with a half period of 250, 600 gives
    // 750 and 750 gives 1000. Negative times count as 0, as in blink_phase.
    return (std::max<std::int64_t>(clock_ms, 0) / half_ms + 1) * half_ms;
  };
  std::int64_t next = -1;
  if (!frame.cursor.empty()) {
    next = edge(kCursorBlinkHalfMs);
  }
  const bool cells = std::any_of(frame.cells.begin(), frame.cells.end(),
                                 [](TextCell cell) { return (cell.attribute & 0x80U) != 0; });
  if (cells) {
    const std::int64_t characters = edge(kCharacterBlinkHalfMs);
    next = next < 0 ? characters : std::min(next, characters);
  }
  return next;
}

BlinkPhase blink_phase(std::int64_t clock_ms) {
  const std::int64_t ms = std::max<std::int64_t>(clock_ms, 0);
  // Even half periods show and odd ones hide, so both phases start out shown at time 0.
  return {(ms / kCharacterBlinkHalfMs) % 2 == 0, (ms / kCursorBlinkHalfMs) % 2 == 0};
}

TextAttribute text_attribute(std::uint8_t attribute) {
  // For example, 0x9E is foreground 14 on background 1, blinking.
  return {attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & 0x80U) != 0};
}

CursorLines cursor_lines(std::uint16_t cursor_shape) {
  const unsigned start = (cursor_shape >> 8) & 0xFFU;
  const unsigned end = cursor_shape & 0x1FU;
  // Bit 5 of the start byte turns the cursor off, and a start below the end line on the screen
  // leaves nothing to draw.
  if ((start & 0x20U) != 0 || (start & 0x1FU) > end) {
    return {};
  }
  const int last_line = kTextCellHeightPx - 1;
  return {std::min(static_cast<int>(start & 0x1FU) * 2, last_line),
          std::min(static_cast<int>(end) * 2 + 1, last_line)};
}

std::uint8_t dac_8_bits(std::uint8_t six_bits) {
  const unsigned value = six_bits & 63U;
  // Adding 31 before dividing rounds to the nearest value: 21 gives 85, 42 gives 170 and 63 gives
  // 255.
  return static_cast<std::uint8_t>((value * 255 + 31) / 63);
}

VideoFrame render_video_frame(const VideoState& video, BlinkPhase phase) {
  VideoFrame frame;
  set_layout(video, frame);
  frame.colors = video.colors;
  frame.phase = phase;
  // The cells, cursor and phase must be in the frame before draw_all_cells, which reads them from
  // there and not from the adapter state.
  copy_text_state(video, frame);
  if (frame.graphics) {
    frame.pixels = video.pixels;
  } else {
    draw_all_cells(frame);
  }
  return frame;
}

bool VideoOutput::same_layout(const VideoState& video) const {
  const bool graphics = shows_graphics(video);
  if (graphics != frame_.graphics || video.mode != frame_.mode) {
    return false;
  }
  // Text frames have one fixed size, so only graphics modes need their dimensions compared.
  return !graphics || (video.width_px == frame_.width_px && video.height_px == frame_.height_px &&
                       video.planes == frame_.planes);
}

FrameChange VideoOutput::update(const VideoState& video, std::int64_t clock_ms) {
  const BlinkPhase phase = blink_phase(clock_ms);
  if (!drawn_ || !same_layout(video)) {
    // The new frame replaces the old one whole, so the serial is carried across to keep counting
    // upwards.
    const std::uint64_t serial = frame_.serial;
    frame_ = render_video_frame(video, phase);
    frame_.serial = serial + 1;
    drawn_ = true;
    video_serial_ = video.serial;
    return {0, frame_.height_px, true};
  }
  const bool same_video = video.serial == video_serial_;
  // Blinking does not alter a graphics frame, so there an unchanged adapter serial is enough to
  // stop; a text frame must also be in the same phase.
  if (same_video && (frame_.graphics || phase == frame_.phase)) {
    return {};
  }
  video_serial_ = video.serial;
  // The old cells, cursor and lists are set aside before copy_text_state overwrites them, because
  // the comparisons below need both sides. The moved-from lists are assigned or cleared there.
  const VideoFrame::Cells cells_before = frame_.cells;
  const DrawnCursor cursor_before(frame_);
  const bool blink_turned = phase.characters_shown != frame_.phase.characters_shown;
  const int cursor_row = frame_.cursor_row;
  const int cursor_column = frame_.cursor_column;
  const CursorLines cursor = frame_.cursor;
  const std::vector<TextGlyph> glyphs_before = std::move(frame_.text_glyphs);
  const std::vector<PointMarker> markers_before = std::move(frame_.point_markers);
  const std::vector<GridLine> lines_before = std::move(frame_.grid_lines);
  FrameChange change;
  if (video.colors != frame_.colors) {
    frame_.colors = video.colors;
    change.colors = true;
  }
  // The phase is stored before drawing, since draw_cell and DrawnCursor take it from the frame.
  frame_.phase = phase;
  copy_text_state(video, frame_);
  // These can change without altering a pixel, such as a cursor moved in graphics mode. The frame
  // serial then still advances although the returned change may hold no rows.
  bool text_changed = frame_.cursor_row != cursor_row || frame_.cursor_column != cursor_column ||
                      frame_.cursor != cursor || frame_.text_glyphs != glyphs_before ||
                      frame_.point_markers != markers_before || frame_.grid_lines != lines_before;
  if (frame_.graphics) {
    // Cells are not drawn in graphics modes, so a difference has to be looked for here; in text
    // mode redraw_cells finds it.
    text_changed = text_changed || !std::equal(cells_before.begin(), cells_before.end(),
                                               frame_.cells.begin(), same_cell);
    copy_framebuffer(video, frame_, change);
  } else {
    redraw_cells(frame_, cells_before, cursor_before, blink_turned, change);
  }
  // A phase turn or adapter serial that altered nothing in the frame leaves the frame's serial as
  // it was.
  if (change.any() || text_changed) {
    ++frame_.serial;
  }
  return change;
}
