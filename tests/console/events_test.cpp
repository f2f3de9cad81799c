/*
 * Plays timed keyboard and mouse scripts against a simulated machine and checks what the program's
 * input calls make of them. The usual path is read_events: it sets up the mouse device, runs the
 * program side inside the script and collects one Reading per requested mode, which the test
 * compares after the run. All times are virtual milliseconds, so the windows in the tables can be
 * tested exactly. Tests with a case table reset the machine and build a new ScriptHost per row,
 * apart from the last one, which needs no script. The last two tests bypass read_events and call
 * the button wait and the pixel-to-cell conversion directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/speaker.h"
#include "platform/bios_keyboard.h"
#include "platform/gfx/gfx.h"
#include "platform/mouse_driver.h"
#include "state/state.h"
#include "tests/support/fixture.h"

namespace {

// One result of get_event, kept so that the expectations can run after the script has ended.
struct Reading {
  EventCode code;
  std::int16_t x;
  std::int16_t y;
  std::int64_t at_ms;  // virtual time when get_event returned
};

class EventsTest : public ProgramTest {
 protected:
  // Resets the mouse driver, lets the script run for `lead_ms` so that what
  // it holds is already there, then reads one event per mode.
  static std::vector<Reading> read_events(ScriptHost& script,
                                          const std::vector<std::int16_t>& modes,
                                          std::int32_t lead_ms = 0, bool with_mouse = true) {
    std::vector<Reading> readings;
    // With no quiet polls required, scripted input arrives on the clock alone. That is what lets
    // keys and presses pile up during the lead wait below, when the program does not ask for
    // input.
    script.set_quiet_polls(0);
    // Must come before mouse_reset in the run, so that the program meets the device, or its
    // absence, from its first mouse call on.
    mouse_driver_reset_device(with_mouse);
    script.run([&] {
      mouse_reset();
      if (lead_ms > 0) {
        wait_milliseconds(lead_ms);
      }
      for (const std::int16_t mode : modes) {
        // -1 is not a position any test expects, so a coordinate that get_event left unwritten
        // would show up. A result of 0 therefore means that 0 was really stored.
        std::int16_t x = -1;
        std::int16_t y = -1;
        const EventCode code = get_event(mode, &x, &y);
        readings.push_back({code, x, y, script.now_ms()});
      }
    });
    return readings;
  }
};

TEST_F(EventsTest, KeysAndButtonsBecomeTheirCodes) {
  struct Case {
    const char* name;
    std::function<void(ScriptHost&)> script;
    EventCode code;
  };
  // Extended keys carry the modifiers above the scan code: 0x100 for none, 0x200 Shift, 0x400
  // Ctrl, 0x800 Alt. Ctrl+Shift+F1 is thus 0x600 | 0x3B = 0x63B. Mouse codes use the same digit
  // for the modifiers and the top digit for the buttons: 1 left, 2 right, 4 middle. A chord adds
  // left and right to 3, giving 0x3100.
  const std::vector<Case> cases{
      {"plain character", [](ScriptHost& h) { h.type("a"); }, 'a'},
      {"Tab", [](ScriptHost& h) { h.press("Tab"); }, 9},
      {"Shift+Tab", [](ScriptHost& h) { h.press("Shift+Tab"); }, 0x20F},
      {"Ctrl+P stays a control character", [](ScriptHost& h) { h.press("Ctrl+P"); }, 0x10},
      {"Ctrl+Enter", [](ScriptHost& h) { h.press("Ctrl+Enter"); }, 0x0A},
      {"Up", [](ScriptHost& h) { h.press("Up"); }, EVENT_UP},
      {"Ctrl+Home", [](ScriptHost& h) { h.press("Ctrl+Home"); }, 0x477},
      {"Ctrl+Shift+F1", [](ScriptHost& h) { h.key(0, 0x3B, BIOS_SHIFT_CTRL | BIOS_SHIFT_RIGHT); },
       0x63B},
      {"Alt+X", [](ScriptHost& h) { h.press("Alt+X"); }, 0x82D},
      {"0xE0 with scan code 0 is the character 224", [](ScriptHost& h) { h.key(0xE0, 0); }, 224},
      {"0xE0 with a scan code is a grey key", [](ScriptHost& h) { h.key(0xE0, 0x48); }, 0x148},
      {"left click", [](ScriptHost& h) { h.click(100, 50); }, 0x1100},
      {"right click", [](ScriptHost& h) { h.click(100, 50, 1); }, 0x2100},
      {"middle click", [](ScriptHost& h) { h.click(100, 50, 2); }, 0x4100},
      {"Shift with the left button",
       [](ScriptHost& h) {
         h.mouse_down(0, 10, 10, BIOS_SHIFT_LEFT).pause(100).mouse_up(0, 10, 10);
       },
       0x1200},
      {"both buttons together", [](ScriptHost& h) { h.chord_cell(3, 3); }, 0x3100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture starts fresh per test, not per table row, so each row resets the machine itself
    // and uses its own script.
    pc_reset();
    ScriptHost one;
    c.script(one);
    const std::vector<Reading> got = read_events(one, {EVENT_WAIT});
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].code, c.code);
  }
}

TEST_F(EventsTest, TwoButtonsWithinTheWaitAreOneChord) {
  struct Case {
    const char* name;
    std::int32_t lead_ms;      // get_event is called after this long
    std::int64_t left_at_ms;   // the left button goes down here
    std::int64_t right_after;  // the right button follows this much later
    EventCode code;
  };
  // The window runs from when get_event notices the left button. In the first pair it is called at
  // 5 ms, so the window ends near 45 ms: a right press at 30 joins the chord, one at 70 is too
  // late. In the second pair the left press at 30 ms opens a window to about 130 ms, which takes
  // in a press at 110 but not one at 180.
  const std::vector<Case> cases{
      // Left already down when get_event is called: a window of 40 ms.
      {"held on entry, right 30 ms later", 5, 0, 30, 0x3100},
      {"held on entry, right 70 ms later", 5, 0, 70, 0x1100},
      // Left pressed while get_event waits: a window of 100 ms.
      {"seen while waiting, right 80 ms later", 0, 30, 80, 0x3100},
      {"seen while waiting, right 150 ms later", 0, 30, 150, 0x1100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc_reset();
    ScriptHost one;
    one.pause(c.left_at_ms)
        .mouse_down(0, 8, 8)
        .pause(c.right_after)
        .mouse_down(1, 8, 8)
        .pause(200)
        .mouse_up(0, 8, 8)
        .mouse_up(1, 8, 8);
    const std::vector<Reading> got = read_events(one, {EVENT_WAIT}, c.lead_ms);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0].code, c.code);
  }
}

TEST_F(EventsTest, QuickClickDoesNotWaitOutTheChordWindow) {
  // The button is down from 50 to 55 ms. The release ends the chord wait early, so the event is
  // due before 70 ms, where a full window would last until about 150.
  host.pause(50).mouse_down(0, 80, 40).pause(5).mouse_up(0, 80, 40);
  const std::vector<Reading> got = read_events(host, {EVENT_WAIT});
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].code, 0x1100);
  EXPECT_EQ(got[0].x, 80);
  EXPECT_EQ(got[0].y, 40);
  EXPECT_LT(got[0].at_ms, 50 + 20);
}

TEST_F(EventsTest, HeldButtonWinsOverAWaitingKey) {
  // The key and the press are both there before get_event is called.
  auto script = [](ScriptHost& h) {
    h.type("a").mouse_down(0, 16, 16).pause(10).mouse_up(0, 16, 16).pause(50).type("b");
  };
  script(host);
  // The 5 ms lead puts both 'a' and the held button in place before the first call. The button is
  // reported first, but the key stays queued for the second call; 'b' comes only at 60 ms, for the
  // third.
  std::vector<Reading> got = read_events(host, {EVENT_WAIT, EVENT_WAIT, EVENT_WAIT}, 5);
  ASSERT_EQ(got.size(), 3U);
  EXPECT_EQ(got[0].code, 0x1100);
  EXPECT_EQ(got[1].code, 'a');
  EXPECT_EQ(got[2].code, 'b');

  pc_reset();
  ScriptHost again;
  script(again);
  // Same script, but the second read flushes. It runs well before 60 ms, so 'a' is thrown away
  // while 'b' has not arrived yet and survives.
  got = read_events(again, {EVENT_WAIT, EVENT_FLUSH_WAIT}, 5);
  ASSERT_EQ(got.size(), 2U);
  EXPECT_EQ(got[0].code, 0x1100);
  EXPECT_EQ(got[1].code, 'b');  // the waiting 'a' was discarded
}

TEST_F(EventsTest, FlushingWaitLetsAHeldButtonGoFirst) {
  // The button is held from 0 to 200 ms and the flushing wait starts at 5 ms. The press must not
  // come back as an event: the call sits it out and returns the key typed right after the release,
  // hence a time of at least 200.
  host.mouse_down(0, 8, 8).pause(200).mouse_up(0, 8, 8).type("k");
  const std::vector<Reading> got = read_events(host, {EVENT_FLUSH_WAIT}, 5);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].code, 'k');
  EXPECT_GE(got[0].at_ms, 200);
}

TEST_F(EventsTest, PollingReturnsNothingButStillThePosition) {
  host.mouse_move(123, 45);
  const std::vector<Reading> got = read_events(host, {EVENT_POLL}, 5);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].code, 0);
  EXPECT_EQ(got[0].x, 123);
  EXPECT_EQ(got[0].y, 45);
}

TEST_F(EventsTest, KeyEventReportsThePositionFoundOnEntry) {
  // The pointer is at 200,100 when get_event is called at 5 ms and moves on at 10 ms, just before
  // the key. The expected position is the earlier one, so it must not be read again when the key
  // arrives.
  host.mouse_move(200, 100).pause(10).mouse_move(300, 150).type("z");
  const std::vector<Reading> got = read_events(host, {EVENT_WAIT}, 5);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].code, 'z');
  EXPECT_EQ(got[0].x, 200);
  EXPECT_EQ(got[0].y, 100);
}

TEST_F(EventsTest, WithoutAMouseOnlyKeysCountAndThePositionIsZero) {
  host.click(100, 100).type("q");
  // The click is scripted although no mouse is installed; it must be ignored, leaving the key as
  // the first event.
  const std::vector<Reading> got = read_events(host, {EVENT_WAIT}, 0, false);
  EXPECT_EQ(app_state.mouse_present, 0);
  ASSERT_EQ(got.size(), 1U);
  EXPECT_EQ(got[0].code, 'q');
  EXPECT_EQ(got[0].x, 0);
  EXPECT_EQ(got[0].y, 0);
}

TEST_F(EventsTest, ButtonWaitEndsOnReleaseOrAtItsTarget) {
  struct Case {
    const char* name;
    std::uint32_t time_of_day_cs;
    std::int64_t release_ms;
    std::int64_t min_ms;
    std::int64_t max_ms;
  };
  // Times of day are in hundredths of a second, 8640000 to a day. The last row starts 30 ms before
  // midnight, so a target 100 ms ahead lies beyond the highest value the clock reaches before it
  // returns to 0. The target is then never met and only the release at 500 ms ends the wait.
  const std::vector<Case> cases{
      {"released early", 12U * 360000U, 30, 30, 40},
      {"held past the target", 12U * 360000U, 500, 100, 115},
      {"target after midnight lasts until release", 8640000U - 3U, 500, 500, 510},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc_reset();
    ScriptHost one;
    one.set_time_of_day_cs(c.time_of_day_cs);
    one.mouse_down(0, 0, 0).pause(c.release_ms).mouse_up(0, 0, 0);
    std::int64_t start = 0;
    std::int64_t end = 0;
    one.run([&] {
      mouse_reset();
      std::uint16_t buttons = 0;
      std::int16_t x = 0;
      std::int16_t y = 0;
      // Polls until the press shows, so that start is taken with the button down and the setup
      // time stays out of the measured duration.
      while (mouse_get_state(&buttons, &x, &y) == 0) {
      }
      start = one.now_ms();
      wait_while_buttons_held(100);
      end = one.now_ms();
    });
    // The lower bound is on absolute time, because the script's release is too; the upper bound is
    // on the length of the wait itself.
    EXPECT_GE(end, c.min_ms);
    EXPECT_LE(end - start, c.max_ms);
  }
}

TEST_F(EventsTest, PixelToCellUsesTheVirtualHeightOfTheMode) {
  struct Case {
    std::int16_t mode;
    std::int16_t x;
    std::int16_t y;
    CellPosition cell;
  };
  // Columns are 8 pixels wide in these modes, while the row height follows the mode: 8 in modes 3
  // and 6, 14 in mode 15, 16 in mode 17. For example y = 479 in mode 17 gives 479 / 16 = 29, which
  // is row 30 counted from 1.
  const std::vector<Case> cases{
      {3, 0, 0, {1, 1}}, {3, 639, 199, {25, 80}},  {3, 639, 0, {1, 80}},  {3, 0, 199, {25, 1}},
      {3, 7, 8, {2, 1}}, {17, 639, 479, {30, 80}}, {15, 0, 349, {25, 1}}, {6, 8, 199, {25, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.x << "," << c.y);
    ASSERT_NE(gfx_set_video_mode(c.mode), 0);
    const CellPosition cell = mouse_pixel_to_cell(c.x, c.y);
    EXPECT_EQ(cell.row, c.cell.row);
    EXPECT_EQ(cell.column, c.cell.column);
  }
}

}  // namespace
