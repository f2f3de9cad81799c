// What the browser host sends the page of the screen: the whole picture
// first and after anything that moves it, then only the pixels that
// changed, one part in flight at a time, nothing while the page is hidden.
#include "host/web/web_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/pc.h"
#include "platform/video.h"

namespace {

constexpr PictureSize kCanvas{1280, 800};

class WebScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_reset();
    VideoState& video = video_state_for_update();
    video.cursor_visible = false;
    video_touch();
  }

  // A character with its attribute at a text cell (0-based).
  static void put(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    video_state_for_update().cells[static_cast<std::size_t>(row) * kTextColumns + column] = {
        character, attribute};
    video_touch();
  }

  // The part sent now, after the adapter's state at `clock_ms`.
  std::optional<WebFramePart> part_at(std::int64_t clock_ms) {
    screen.refresh(video_state(), clock_ms);
    return screen.next_part();
  }

  // The first, whole part taken by the page.
  void show_first() {
    screen.set_output_size(kCanvas);
    ASSERT_TRUE(part_at(0));
    screen.frame_taken();
  }

  WebScreen screen;
};

struct Bounds {
  int left;
  int top;
  int right;
  int bottom;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

Bounds bounds(const WebFramePart& part) { return {part.left, part.top, part.right, part.bottom}; }

TEST_F(WebScreenTest, TheWholePictureGoesFirstOnceTheCanvasHasASize) {
  EXPECT_FALSE(part_at(0)) << "no canvas size yet";
  screen.set_output_size(kCanvas);
  const std::optional<WebFramePart> first = part_at(0);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->whole);
  EXPECT_EQ(bounds(*first), (Bounds{0, 0, 640, 400}));
  EXPECT_EQ(first->size, (PictureSize{640, 400}));
  EXPECT_EQ(first->rect, (PictureRect{0, 0, 1280, 800}));
  // The next waits until the page has copied this one.
  put(0, 0, 'A', 0x07);
  EXPECT_FALSE(part_at(0)) << "a part is in flight";
  EXPECT_TRUE(screen.unsent());
  screen.frame_taken();
  const std::optional<WebFramePart> after = screen.next_part();
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->whole);
}

TEST_F(WebScreenTest, AChangeIsSentAsThePixelsThatDifferInThePagesByteOrder) {
  show_first();
  // A full block, bright red on blue, in row 3, column 6.
  put(2, 5, 0xDB, 0x1C);
  const std::optional<WebFramePart> part = part_at(0);
  ASSERT_TRUE(part);
  EXPECT_FALSE(part->whole);
  EXPECT_EQ(bounds(*part), (Bounds{40, 32, 48, 48}));
  std::array<std::uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), part->pixels + 40 * 640 + 44, bytes.size());
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xFF, 0x55, 0x55, 0xFF})) << "R, G, B, A";
  screen.frame_taken();
  // The same character written again changes no pixel: nothing is sent.
  put(2, 5, 0xDB, 0x1C);
  EXPECT_FALSE(part_at(0));
  EXPECT_FALSE(screen.unsent());
}

TEST_F(WebScreenTest, TheCursorsBlinkSendsItsLines) {
  VideoState& video = video_state_for_update();
  video.cursor_visible = true;
  video.cursor_row = 1;
  video.cursor_column = 2;
  video_touch();
  show_first();
  // Dark half of the cursor's period: only the cursor's lines of its cell.
  const std::optional<WebFramePart> dark = part_at(kCursorBlinkHalfMs + 1);
  ASSERT_TRUE(dark);
  EXPECT_EQ(bounds(*dark), (Bounds{16, 28, 24, 32}));
}

TEST_F(WebScreenTest, ACanvasOfAnotherSizeOrAShownPageGetsTheWholePicture) {
  show_first();
  screen.set_output_size({700, 500});
  const std::optional<WebFramePart> resized = part_at(0);
  ASSERT_TRUE(resized);
  EXPECT_TRUE(resized->whole);
  EXPECT_EQ(resized->rect, (PictureRect{30, 50, 640, 400}));
  screen.frame_taken();

  screen.set_hidden(true);
  put(0, 0, 'A', 0x07);
  EXPECT_FALSE(part_at(0)) << "hidden";
  screen.set_hidden(false);
  const std::optional<WebFramePart> shown = screen.next_part();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->whole);
}

TEST_F(WebScreenTest, TheScreenNextChangesByItselfAtTheNextBlinkEdge) {
  constexpr std::int64_t kCursor = kCursorBlinkHalfMs;
  constexpr std::int64_t kCells = kCharacterBlinkHalfMs;
  const struct {
    const char* name;
    bool cursor;
    bool blinking_cell;
    bool graphics;
    std::int64_t now_ms;
    std::int64_t edge_ms;
  } cases[]{
      {"the cursor", true, false, false, 0, kCursor},
      {"the cursor, later", true, false, false, 2 * kCursor + 5, 3 * kCursor},
      {"a blinking cell", false, true, false, 10, kCells},
      {"both: the cursor's edge first", true, true, false, kCells - 5, 2 * kCursor},
      {"both: the cells' edge first", true, true, false, 2 * kCursor, kCells},
      {"a still screen", false, false, false, kCells, 2 * kCells},
      {"graphics, whatever the cells hold", true, true, true, 0, kCells},
  };
  for (const auto& c : cases) {
    VideoFrame frame;
    frame.graphics = c.graphics;
    frame.cursor = c.cursor ? CursorLines{14, 15} : CursorLines{};
    frame.cells[7].attribute = c.blinking_cell ? 0x87 : 0x07;
    EXPECT_EQ(next_blink_edge_ms(frame, c.now_ms), c.edge_ms) << c.name;
  }
}

}  // namespace
