// The adapter's output stage: the frame kept up to date cell by cell and row
// by row is the frame drawn whole, the changes it reports cover every row
// that changed, and each mode has its size, colours and shape.
#include "platform/video_output.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/support/fixture.h"

namespace {

using VideoOutputTest = ProgramTest;

// Writes straight into the cell array with row and column counted from 0, unlike the text calls.
// Nothing stops at the right edge: a string longer than the rest of its row runs on into the cells
// of the next.
void put_text(int row, int column, const std::string& text, std::uint8_t attribute) {
  VideoState& video = video_state_for_update();
  for (std::size_t i = 0; i < text.size(); ++i) {
    video.cells[static_cast<std::size_t>(row) * kTextColumns + column + i] = {
        static_cast<std::uint8_t>(text[i]), attribute};
  }
  video_touch();
}

void set_cursor(int row, int column, std::uint16_t shape, bool visible) {
  VideoState& video = video_state_for_update();
  video.cursor_row = static_cast<std::int16_t>(row);
  video.cursor_column = static_cast<std::int16_t>(column);
  video.cursor_shape = shape;
  video.cursor_visible = visible;
  video_touch();
}

// The slanted line spans rows y to y + 40, so a change report has to cover a band of rows: y = 100
// touches rows 100 to 140. The caller must be in a graphics mode tall enough for it.
void draw_line(std::int16_t color, std::int16_t y) {
  gfx_set_color(color);
  gfx_moveto(0, y);
  gfx_lineto(300, static_cast<std::int16_t>(y + 40));
}

// One VideoOutput lives through all the steps and updates its frame from what changed, while a
// second frame is drawn from nothing after each step; both must agree. Every step builds on the
// screen, colours and clock left by the ones before it, so moving or removing a step changes what
// the later ones test.
TEST_F(VideoOutputTest, FrameKeptUpToDateIsTheFrameDrawnWhole) {
  struct Step {
    const char* name;
    std::function<void()> change;
    // Passed to the update and to the blink phase of the whole frame alike, so both see the same
    // moment. A step with an empty change and a later clock can alter the frame only through
    // blinking.
    std::int64_t clock_ms;
  };
  const std::uint8_t amber[3] = {63, 40, 0};
  const std::vector<Step> steps{
      {"power-on screen", [] {}, 0},
      {"text typed", [] { put_text(3, 2, "Number of Data Points", 0x1E); }, 0},
      {"cursor shown", [] { set_cursor(3, 30, 0x0607, true); }, 0},
      {"cursor moved, overwrite shape", [] { set_cursor(4, 0, 0x0007, true); }, 0},
      {"blinking text", [] { put_text(12, 40, "Thinking...", 0x8F); }, 0},
      {"cursor's dark phase", [] {}, 140},
      {"blinking text hidden", [] {}, 300},
      {"both shown again", [] {}, 540},
      {"nothing changes", [] {}, 541},
      {"cursor switched off by its shape", [] { set_cursor(4, 0, 0x2607, true); }, 600},
      {"colour of the attributes", [&] { video_bios_write_colors(14, 1, amber); }, 600},
      {"text overwritten", [] { put_text(3, 2, "Number", 0x70); }, 700},
      {"mode 17", [] { gfx_set_video_mode(17); }, 700},
      {"a line", [] { draw_line(1, 100); }, 700},
      {"the phase turns, nothing blinks in graphics", [] {}, 900},
      {"colour table", [&] { video_bios_write_colors(1, 1, amber); }, 900},
      {"mode 15, two planes", [] { gfx_set_video_mode(15); }, 900},
      {"a grey line", [] { draw_line(2, 200); }, 900},
      {"back to text", [] { gfx_set_video_mode(3); }, 900},
  };
  VideoOutput output;
  std::vector<std::uint8_t> before;
  std::uint64_t serial = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const FrameChange change = output.update(video_state(), step.clock_ms);
    const VideoFrame& frame = output.frame();
    const VideoFrame whole = render_video_frame(video_state(), blink_phase(step.clock_ms));
    ASSERT_EQ(frame.width_px, whole.width_px);
    ASSERT_EQ(frame.height_px, whole.height_px);
    EXPECT_TRUE(frame.pixels == whole.pixels) << "the frame differs from one drawn whole";
    EXPECT_EQ(frame.colors, whole.colors);
    // Rows can be compared only between frames of equal size. The first step has no earlier frame,
    // and a mode set that changes the size, such as 640x400 to 640x480, is skipped too.
    if (before.size() == frame.pixels.size()) {
      for (int y = 0; y < frame.height_px; ++y) {
        const auto row = static_cast<std::ptrdiff_t>(y) * frame.width_px;
        const bool differs =
            !std::equal(frame.pixels.begin() + row, frame.pixels.begin() + row + frame.width_px,
                        before.begin() + row);
        if (differs) {
          // The reported range is half open: end_row is one past the last changed row. Reporting
          // too many rows passes; missing a changed one fails.
          EXPECT_TRUE(y >= change.first_row && y < change.end_row) << "row " << y << " unreported";
        }
      }
    }
    // Checked in both directions: the serial must move when a change is reported or the pixels
    // differ, and must stay put otherwise. A colour change may leave the pixel indices equal,
    // which is why change.any() counts as well. On the first step the empty earlier frame differs,
    // so the serial must leave 0.
    EXPECT_EQ(frame.serial != serial, change.any() || before != frame.pixels)
        << "the serial moves when the frame changes";
    before = frame.pixels;
    serial = frame.serial;
  }
  // The same state at the same clock as the last step must report nothing and keep the serial.
  EXPECT_FALSE(output.update(video_state(), 900).any());
  EXPECT_EQ(output.frame().serial, serial);
}

TEST_F(VideoOutputTest, EachModeHasItsSizeColoursAndShape) {
  struct Case {
    std::int16_t mode;
    int width_px;
    int height_px;
    std::size_t colors;
    // The shape on display is separate from the pixel count: mode 6 shows its 200 rows at a height
    // of 400, and mode 8 stretches 348 rows to 540, which makes 720x540 a 4:3 picture.
    int display_width_px;
    int display_height_px;
  };
  const std::vector<Case> cases{
      {3, 640, 400, 16, 640, 400}, {17, 640, 480, 2, 640, 480}, {15, 640, 350, 4, 640, 480},
      {6, 640, 200, 2, 640, 400},  {8, 720, 348, 2, 720, 540},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(video_set_mode(c.mode));
    // Text mode has no framebuffer lines to draw; in the graphics modes the line keeps the pixel
    // comparison below from matching two blank images.
    if (c.mode != 3) {
      draw_line(1, 10);
    }
    const VideoFrame frame = render_video_frame(video_state(), {});
    EXPECT_EQ(frame.graphics, c.mode != 3);
    EXPECT_EQ(frame.width_px, c.width_px);
    EXPECT_EQ(frame.height_px, c.height_px);
    EXPECT_EQ(frame.color_count(), c.colors);
    EXPECT_EQ(frame.display_width_px, c.display_width_px);
    EXPECT_EQ(frame.display_height_px, c.display_height_px);
    if (frame.graphics) {
      EXPECT_TRUE(frame.pixels == video_state().pixels) << "a graphics frame is the framebuffer";
    }
  }
}

TEST(VideoOutputDecoding, CursorShapesAndAttributes) {
  struct CursorCase {
    std::uint16_t shape;
    // First and last cursor line, both included. The start in the high byte is doubled and the end
    // in the low byte is doubled plus one: 0x0607 gives 6 * 2 = 12 and 7 * 2 + 1 = 15. In 0x0009
    // the end would be 19 and is cut to 15. The pair 0, -1 is the empty range of a cursor switched
    // off.
    CursorLines lines;
  };
  // An 8-line shape on the 16 lines of the cell; bit 5 of the start or a
  // start below the end switches it off; lines beyond the cell are cut.
  const std::vector<CursorCase> cursors{
      {0x0607, {12, 15}}, {0x0007, {0, 15}}, {0x0D0E, {15, 15}},
      {0x2607, {0, -1}},  {0x0706, {0, -1}}, {0x0009, {0, 15}},
  };
  for (const CursorCase& c : cursors) {
    EXPECT_EQ(cursor_lines(c.shape), c.lines) << std::hex << c.shape;
  }
  // The low four bits are the foreground, the next three the background and the top bit is
  // blinking: 0x1E splits into 14, 1 and off, 0xF4 into 4, 7 and on.
  EXPECT_EQ(text_attribute(0x1E), (TextAttribute{14, 1, false}));
  EXPECT_EQ(text_attribute(0xF4), (TextAttribute{4, 7, true}));
  EXPECT_EQ(dac_8_bits(0), 0);
  // Levels 0 to 63 are stretched over 0 to 255, so 42 becomes 42 * 255 / 63 = 170.
  EXPECT_EQ(dac_8_bits(42), 170);
  EXPECT_EQ(dac_8_bits(63), 255);
}

}  // namespace
