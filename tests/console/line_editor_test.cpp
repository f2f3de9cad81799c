/*
 * Drives edit_line with scripted keys and clicks and checks the text, the ending event, the screen
 * and the cursor. Tests take one of two forms. If the script contains an ending event, the edit
 * returns and its result is checked; if it runs out first, the run stops while the editor still
 * waits, and the open field can be read from video memory. The insert mode is program state that
 * outlives an edit, so tables reset the program as well as the machine between rows. Rows and
 * columns count from 1, as in the text position calls.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/speaker.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "state/state.h"
#include "tests/support/fixture.h"

namespace {

using Script = std::function<void(ScriptHost&)>;

// A click held for a moment, as a hand makes it, on a 1-based text cell.
ScriptHost& press_cell(ScriptHost& h, int row, int column, int button = 0) {
  // Aims at the middle of an 8 by 8 pixel cell: column 26 gives 25 * 8 + 4 = 204. This assumes a
  // mode with 8-pixel rows, such as text mode 3.
  const auto x = static_cast<std::int16_t>((column - 1) * 8 + 4);
  const auto y = static_cast<std::int16_t>((row - 1) * 8 + 4);
  return h.mouse_down(button, x, y).pause(20).mouse_up(button, x, y);
}

constexpr std::int16_t kRow = 5;
constexpr std::int16_t kColumn = 26;

// Outcome of one edit. finished stays false when the script runs out while edit_line is still
// waiting; event and returned_destination then keep their defaults.
struct Edit {
  std::string text;  // the caller's buffer afterwards
  EventCode event = 0;
  bool returned_destination = false;
  bool finished = false;
};

class LineEditorTest : public ProgramTest {
 protected:
  // Edits `offered` in the caller's buffer at row 5, column 26, the buffer
  // being both the initial text and the destination, as every screen does.
  static Edit edit(ScriptHost& script, const std::string& offered, std::int16_t width,
                   std::int16_t max_length) {
    Edit result;
    std::array<char, 300> buffer{};
    // Copies at most 299 characters, so the last byte of the zeroed buffer remains the terminator.
    // An offer of 300 characters still arrives longer than the 255 limit it is meant to test.
    std::strncpy(buffer.data(), offered.c_str(), buffer.size() - 1);
    script.run([&] {
      mouse_reset();
      gfx_wrap_on(0);
      // edit_line takes no position: the field opens at the current text position, so this has to
      // come first.
      gfx_set_text_position(kRow, kColumn);
      const char* got = edit_line(buffer.data(), buffer.data(), width, max_length, &result.event);
      result.returned_destination = got == buffer.data();
      result.finished = true;
    });
    result.text = buffer.data();
    return result;
  }
  // video_state counts from 0, the test constants from 1.
  static int cursor_column() { return video_state().cursor_column + 1; }
  static int cursor_row() { return video_state().cursor_row + 1; }
};

TEST_F(LineEditorTest, EditsEndWithTheirTextAndEvent) {
  struct Case {
    const char* name;
    std::string offered;
    std::int16_t max_length;
    Script keys;
    std::string text;
    EventCode event;
  };
  // The field is 11 wide and covers columns 26 to 36, so a click at column 26 + 11 = 37 is outside
  // and accepts. A click at 26 + 2 puts the cursor at index 2, and "x" gives "12x.5"; one at 26 +
  // 9 lies past the four characters and falls back to index 4. With a maximum of 6, appending
  // "678" to "12.5" keeps "67" and drops the 8. Ctrl+Left from the end goes from index 20 back by
  // the width to 9, where X lands after the "i".
  const std::vector<Case> cases{
      {"first key replaces", "12.5", 20, [](ScriptHost& h) { h.type("7\r"); }, "7", 13},
      {"cursor key first keeps", "12.5", 20, [](ScriptHost& h) { h.press("End").type("7\r"); },
       "12.57", 13},
      {"Home, Del", "12.5", 20, [](ScriptHost& h) { h.press("Home").press("Del").type("\r"); },
       "2.5", 13},
      {"Backspace, Tab accepts", "12.5", 20,
       [](ScriptHost& h) { h.press("End").press("Backspace").press("Tab"); }, "12.", 9},
      {"Backspace at the start does nothing", "12.5", 20,
       [](ScriptHost& h) { h.press("Home").press("Backspace").type("\r"); }, "12.5", 13},
      {"Del at the end does nothing", "12.5", 20,
       [](ScriptHost& h) { h.press("End").press("Del").type("\r"); }, "12.5", 13},
      {"Esc after edits keeps the buffer", "12.5", 20, [](ScriptHost& h) { h.type("99\x1b"); },
       "12.5", 27},
      {"both buttons cancel", "12.5", 20,
       [](ScriptHost& h) { h.type("99").chord_cell(kRow, kColumn); }, "12.5", 0x3100},
      {"Up accepts", "12.5", 20, [](ScriptHost& h) { h.type("3").press("Up"); }, "3", 0x148},
      {"Down accepts", "12.5", 20, [](ScriptHost& h) { h.press("Down"); }, "12.5", 0x150},
      {"Shift+Tab accepts", "1", 20, [](ScriptHost& h) { h.press("Shift+Tab"); }, "1", 0x20F},
      {"function key accepts", "1", 20, [](ScriptHost& h) { h.press("F3"); }, "1", 0x13D},
      {"Ctrl+P accepts", "1", 20, [](ScriptHost& h) { h.press("Ctrl+P"); }, "1", 0x10},
      {"right button accepts", "1", 20, [](ScriptHost& h) { press_cell(h, kRow, kColumn, 1); }, "1",
       0x2100},
      {"click on another row accepts", "12.5", 20, [](ScriptHost& h) { press_cell(h, 7, 27); },
       "12.5", 0x1100},
      {"click right of the field accepts", "12.5", 20,
       [](ScriptHost& h) { press_cell(h, kRow, kColumn + 11); }, "12.5", 0x1100},
      {"click in the field places the cursor", "12.5", 20,
       [](ScriptHost& h) { press_cell(h, kRow, kColumn + 2).type("x\r"); }, "12x.5", 13},
      {"click past the text puts the cursor at its end", "12.5", 20,
       [](ScriptHost& h) { press_cell(h, kRow, kColumn + 9).type("x\r"); }, "12.5x", 13},
      {"overwrite inside the text", "12.5", 20,
       [](ScriptHost& h) { h.press("Ins").press("Home").type("9\r"); }, "92.5", 13},
      {"overwrite at the end appends", "12.5", 6,
       [](ScriptHost& h) { h.press("Ins").press("End").type("678\r"); }, "12.567", 13},
      {"insert stops at the maximum length", "1234", 5,
       [](ScriptHost& h) { h.press("End").type("567\r"); }, "12345", 13},
      {"offered text is cut to the maximum length", "123456789012345678901234", 20,
       [](ScriptHost& h) { h.type("\r"); }, "12345678901234567890", 13},
      {"maximum above 255 is 255", std::string(300, 'a'), 400, [](ScriptHost& h) { h.type("\r"); },
       std::string(255, 'a'), 13},
      {"Ctrl+Left and typing", "abcdefghijklmnopqrst", 30,
       [](ScriptHost& h) { h.press("End").press("Ctrl+Left").type("X\r"); },
       "abcdefghiXjklmnopqrst", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc_reset();
    // Needed besides pc_reset: a row that presses Ins would otherwise leave the next one in
    // overwrite mode.
    program_reset();
    ScriptHost one;
    c.keys(one.pause(5));  // the user starts after the field is open
    const Edit got = edit(one, c.offered, 11, c.max_length);
    // Without a finished edit the comparisons below would only see the untouched buffer and the
    // default event.
    ASSERT_TRUE(got.finished);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.event, c.event);
    EXPECT_TRUE(got.returned_destination);
    // The text position is back at the field's start.
    EXPECT_EQ(gfx_get_text_position().row, kRow);
    EXPECT_EQ(gfx_get_text_position().column, kColumn);
  }
}

TEST_F(LineEditorTest, FieldScrollsAroundTheCursor) {
  struct Case {
    const char* name;
    const char* offered;
    Script keys;
    const char* field;  // the 11 columns of the field while the edit is open
    int cursor;         // cursor column inside the field, from 0
  };
  // The cursor may stand one past the last character, so End on 20 characters starts the window at
  // index 10: ten characters, then a blank under the cursor. In the Backspace row, nine Lefts
  // bring the cursor to index 11, column 1 of that window. Deleting the "k" puts it on the
  // window's left edge, and the window moves back 7 to index 3, the "d", leaving the cursor in
  // column 7.
  const std::vector<Case> cases{
      {"empty text", "", [](ScriptHost&) {}, "           ", 0},
      {"short text", "12.5", [](ScriptHost&) {}, "12.5       ", 0},
      {"cursor right past the end stays at the end", "ab",
       [](ScriptHost& h) { h.press("End").press("Right").press("Right"); }, "ab         ", 2},
      {"End on 20 characters shows the last 10", "abcdefghijklmnopqrst",
       [](ScriptHost& h) { h.press("End"); }, "klmnopqrst ", 10},
      {"Backspace at the window's edge scrolls back by 7", "abcdefghijklmnopqrst",
       [](ScriptHost& h) {
         h.press("End");
         for (int i = 0; i < 9; ++i) {
           h.press("Left");
         }
         h.press("Backspace");
       },
       "defghijlmno", 7},
      {"Ctrl+Right moves a field width on", "abcdefghijklmnopqrst",
       [](ScriptHost& h) { h.press("Ctrl+Right"); }, "lmnopqrst  ", 0},
      {"Ctrl+Left moves a field width back", "abcdefghijklmnopqrst",
       [](ScriptHost& h) { h.press("End").press("Ctrl+Left"); }, "abcdefghijk", 9},
      {"Home after End", "abcdefghijklmnopqrst",
       [](ScriptHost& h) { h.press("End").press("Home"); }, "abcdefghijk", 0},
      {"first key clears the field", "12.5", [](ScriptHost& h) { h.type("7"); }, "7          ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc_reset();
    program_reset();
    ScriptHost one;
    c.keys(one);
    const Edit got = edit(one, c.offered, 11, 20);
    // These scripts hold no ending key. If the edit had returned, the screen would no longer show
    // the open field that the checks below read.
    ASSERT_FALSE(got.finished);  // the run ended while the editor waited
    EXPECT_EQ(ScriptHost::text_at(kRow, kColumn, 11), c.field);
    EXPECT_EQ(cursor_row(), kRow);
    EXPECT_EQ(cursor_column(), kColumn + c.cursor);
    EXPECT_TRUE(video_state().cursor_visible);
  }
}

TEST_F(LineEditorTest, InsertModePersistsAndShowsAsTheCursorShape) {
  // The high byte is the first scan line of the cursor, the low byte the last. Restoring keeps
  // four bits of each, so 0x2F0E comes back as 0x0F0E.
  gfx_set_text_cursor(0x2F0E);  // the caller's shape, with bits above the low four
  gfx_display_cursor(0);
  std::array<char, 32> buffer{"1"};
  EventCode event = 0;
  // Ins switches to overwrite in the first edit, Enter ends it, and "2" goes to the second edit,
  // which is still open when the script ends. Its cursor shape shows that the mode carried over.
  host.press("Ins").type("\r").type("2");
  host.run([&] {
    edit_line(buffer.data(), buffer.data(), 11, 20, &event);
    EXPECT_EQ(video_state().cursor_shape, 0x0F0E);  // restored, cut to the low four bits
    EXPECT_FALSE(video_state().cursor_visible);
    edit_line(buffer.data(), buffer.data(), 11, 20, &event);
  });
  // The run ended while the second edit waited for a key.
  EXPECT_EQ(insert_mode, 0);
  EXPECT_EQ(video_state().cursor_shape, 0x0007);  // a block: overwrite

  // No reset here on purpose: this Ins has to start from the overwrite mode left above and turn
  // insert back on.
  ScriptHost again;
  again.press("Ins");
  again.run([&] { edit_line(buffer.data(), buffer.data(), 11, 20, &event); });
  EXPECT_EQ(insert_mode, 1);
  EXPECT_EQ(video_state().cursor_shape, 0x0607);  // an underline: insert
}

TEST_F(LineEditorTest, KeysWaitingBeforeTheEditAreDiscarded) {
  std::array<char, 32> buffer{"5"};
  EventCode event = 0;
  host.set_quiet_polls(0);  // the key arrives while the program only waits on the clock
  // "9" is there at 0 ms, the edit opens at 5 and Enter follows at 20. Were the early key kept, it
  // would replace the offered "5" as a first key does.
  host.type("9").pause(20).type("\r");
  host.run([&] {
    wait_milliseconds(5);  // the key is in the buffer before the edit starts
    edit_line(buffer.data(), buffer.data(), 11, 20, &event);
  });
  EXPECT_STREQ(buffer.data(), "5");
  EXPECT_EQ(event, 13);
}

TEST_F(LineEditorTest, WithoutDestinationTheTextIsReturnedOrNoneOnCancel) {
  std::optional<std::string> accepted;
  std::optional<std::string> cancelled;
  EventCode event = 0;
  // Both edits are fed from one script: the first ends with Enter, the second with Esc. The event
  // is shared, so after the run it holds the 27 of the second.
  host.press("End").type("ab\r").type("zz\x1b");
  host.run([&] {
    gfx_set_text_position(3, 3);
    accepted = edit_line(std::string_view("xy"), 11, 20, &event);
    cancelled = edit_line(std::string_view("xy"), 11, 20, &event);
  });
  EXPECT_EQ(accepted, "xyab");
  EXPECT_FALSE(cancelled.has_value());
  EXPECT_EQ(event, 27);
}

TEST_F(LineEditorTest, MaximumLengthZeroKeepsTheTextEmpty) {
  // One byte is room for the terminator alone, so with a maximum of 0 the editor may store no
  // character at all. The letters are dropped and Enter still ends the edit.
  std::array<char, 1> buffer{};
  EventCode event = 0;
  host.type("abc\r");
  host.run([&] { edit_line(buffer.data(), buffer.data(), 5, 0, &event); });
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(event, 13);
}

}  // namespace
