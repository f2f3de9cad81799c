// The pacing that every host's input goes through: what waits for which
// polls, what one idle hands over, the shift state it leaves, and the whole
// program fed pasted text at the hosts' pace.
#include "host/input/input_queue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios_keyboard.h"
#include "platform/gfx/gfx.h"
#include "platform/mouse_driver.h"
#include "state/state.h"
#include "tests/support/fixture.h"

namespace {

using InputQueueTest = ProgramTest;

constexpr Keystroke kA{'a', 0x1E};
// The rules below are written for a gesture after four polls.
constexpr InputPacing kFourPolls{.gesture_polls = 4, .follow_polls = 4};
constexpr Keystroke kB{'b', 0x30};

// Polls of one kind, each handing over what is due; how many handed anything.
int idles(InputQueue& queue, IdleKind kind, int count) {
  int handed = 0;
  for (int i = 0; i < count; ++i) {
    queue.poll(kind);
    handed += queue.hand_over(0) ? 1 : 0;
  }
  return handed;
}

TEST_F(InputQueueTest, KeystrokesWaitForPollsForInputOneAtATime) {
  InputQueue queue(kFourPolls);
  queue.wait_from_now();
  queue.key(kA, 0);
  queue.key(kB, 0);
  EXPECT_EQ(idles(queue, IdleKind::kClock, 50), 0) << "a program timing a tone takes no key";
  EXPECT_EQ(idles(queue, IdleKind::kInput, 3), 0);
  queue.poll(IdleKind::kInput);
  ASSERT_TRUE(queue.hand_over(0)) << "the fourth poll for input";
  EXPECT_FALSE(queue.hand_over(0)) << "one input an idle";
  EXPECT_EQ(bios_key_count(), 1U);
  // The program reads the key at its next poll: b follows four polls after a.
  queue.poll(IdleKind::kInput);
  EXPECT_EQ(bios_key_read(), kA);
  EXPECT_FALSE(queue.hand_over(0));
  EXPECT_EQ(idles(queue, IdleKind::kInput, 2), 0);
  EXPECT_EQ(idles(queue, IdleKind::kInput, 1), 1);
  EXPECT_EQ(bios_key_read(), kB);
}

// A program that leaves a key waiting (a button held: the click wins) is not
// reading keys; the next key waits until it has read it and polled again.
TEST_F(InputQueueTest, AKeyLeftWaitingHoldsTheNextUntilTheProgramHasPolledAgain) {
  InputQueue queue(kFourPolls);
  queue.key(kA, 0);
  queue.key(kB, 0);
  EXPECT_EQ(idles(queue, IdleKind::kInput, 1), 1);
  EXPECT_EQ(idles(queue, IdleKind::kInput, 30), 0) << "never while a key waits";
  EXPECT_EQ(bios_key_read(), kA);
  EXPECT_EQ(idles(queue, IdleKind::kInput, 3), 0);
  EXPECT_EQ(idles(queue, IdleKind::kInput, 1), 1);
}

TEST_F(InputQueueTest, TheRestOfAGestureFollowsAfterItsOwnPolls) {
  InputPacing pacing;
  pacing.gesture_polls = 4;
  pacing.follow_polls = 2;
  InputQueue queue(pacing);
  queue.wait_from_now();
  queue.buttons(0x01, {100, 50}, 0);  // press: a gesture
  queue.move({110, 50});
  queue.move({120, 60});              // merged with the move before
  queue.buttons(0x03, {120, 60}, 0);  // a second button: part of the gesture
  queue.buttons(0x00, {120, 60}, 0);
  EXPECT_EQ(queue.size(), 4U);
  const struct {
    int polls;
    std::uint16_t buttons;
    DriverPoint point;
  } steps[] = {{4, 0x01, {100, 50}}, {2, 0x01, {120, 60}}, {2, 0x03, {120, 60}}, {2, 0, {120, 60}}};
  for (const auto& step : steps) {
    EXPECT_EQ(idles(queue, IdleKind::kInput, step.polls - 1), 0);
    EXPECT_EQ(idles(queue, IdleKind::kInput, 1), 1);
    EXPECT_EQ(mouse_driver_buttons(), step.buttons);
    EXPECT_EQ((DriverPoint{mouse_driver_x(), mouse_driver_y()}), step.point);
  }
  EXPECT_EQ(mouse_driver_press_info(0).count, 1);
  EXPECT_EQ(mouse_driver_press_info(1).count, 1);
}

TEST_F(InputQueueTest, ShiftStateOfEachInputThenOfTheModifiersHeld) {
  InputQueue queue(kFourPolls);
  queue.key(kA, BIOS_SHIFT_LEFT);
  EXPECT_EQ(idles(queue, IdleKind::kInput, 1), 1);
  EXPECT_EQ(bios_shift_state(), BIOS_SHIFT_LEFT);
  bios_key_read();
  idles(queue, IdleKind::kInput, 3);
  EXPECT_EQ(bios_shift_state(), BIOS_SHIFT_LEFT) << "a host that does not know keeps it";
  queue.set_held_shift(BIOS_SHIFT_CTRL);
  queue.key(kB, 0);
  queue.buttons(0x01, {0, 0}, BIOS_SHIFT_ALT);
  EXPECT_EQ(idles(queue, IdleKind::kInput, 4), 1);
  EXPECT_EQ(bios_shift_state(), 0) << "the key's own while it waits in the buffer";
  EXPECT_EQ(idles(queue, IdleKind::kInput, 1), 1) << "a click waits for no key to be read";
  EXPECT_EQ(mouse_driver_buttons(), 1);
  EXPECT_EQ(bios_shift_state(), BIOS_SHIFT_ALT) << "the click's";
  idles(queue, IdleKind::kInput, 1);
  EXPECT_EQ(bios_shift_state(), BIOS_SHIFT_ALT) << "while the key still waits";
  bios_key_read();
  idles(queue, IdleKind::kInput, 1);
  EXPECT_EQ(bios_shift_state(), BIOS_SHIFT_CTRL) << "nothing waits: the modifiers held";
}

TEST_F(InputQueueTest, PausesHoldWhatFollowsAndAFullQueueDrops) {
  InputPacing pacing;
  pacing.gesture_polls = 0;
  pacing.follow_polls = 0;
  pacing.capacity = 2;
  InputQueue queue(pacing);
  EXPECT_TRUE(queue.pause(5));
  EXPECT_TRUE(queue.key(kA, 0));
  EXPECT_FALSE(queue.key(kB, 0)) << "beyond the capacity";
  queue.poll(IdleKind::kClock);
  EXPECT_TRUE(queue.hand_over(10)) << "the pause starts";
  EXPECT_EQ(queue.paused_until_ms(), 15);
  for (std::int64_t now = 11; now < 15; ++now) {
    queue.poll(IdleKind::kClock);
    EXPECT_FALSE(queue.hand_over(now)) << now;
  }
  queue.poll(IdleKind::kClock);
  EXPECT_TRUE(queue.hand_over(15)) << "no polls asked for: even a clock idle takes it";
  EXPECT_EQ(bios_key_read(), kA);
}

TEST_F(InputQueueTest, HostsBlockBrieflyWhileInputWaitsAndNotAtAllAfterAHandOver) {
  InputQueue queue(kFourPolls);
  queue.poll(IdleKind::kInput);
  EXPECT_EQ(queue.wait_ms(IdleKind::kInput), InputQueue::kInputWaitMs);
  EXPECT_EQ(queue.wait_ms(IdleKind::kClock), InputQueue::kShortWaitMs);
  queue.key(kA, 0);
  queue.key(kB, 0);
  EXPECT_TRUE(queue.hand_over(0));
  EXPECT_EQ(queue.wait_ms(IdleKind::kInput), 0);
  queue.poll(IdleKind::kInput);
  EXPECT_FALSE(queue.hand_over(0));
  EXPECT_EQ(queue.wait_ms(IdleKind::kInput), InputQueue::kShortWaitMs);
}

constexpr Keystroke kC{'c', 0x2E};

// Pasted keys go into a field, each once the one before is taken: the
// cursor shows only while the line editor waits for a key, so the flushes
// around fields never meet one, and no poll count holds them.
TEST_F(InputQueueTest, PastedKeysGoOnlyIntoAnOpenFieldOneAtATime) {
  InputQueue queue;
  int drops = 0;
  queue.set_drop_hook([&] { ++drops; });
  queue.wait_from_now();
  queue.begin_paste();
  queue.key(kA, 0);
  queue.key(kB, 0);
  queue.end_paste();
  queue.key(kC, 0);  // typed after the paste
  gfx_display_cursor(0);
  EXPECT_EQ(idles(queue, IdleKind::kInput, InputQueue::kPasteDropPolls - 1), 0)
      << "no field open: the paste waits";
  gfx_display_cursor(1);
  EXPECT_EQ(idles(queue, IdleKind::kInput, 1), 1) << "a field: at once";
  EXPECT_EQ(idles(queue, IdleKind::kInput, 5), 0) << "not while the key waits in the buffer";
  EXPECT_EQ(bios_key_read(), kA);
  EXPECT_EQ(idles(queue, IdleKind::kInput, 1), 1);
  EXPECT_EQ(bios_key_read(), kB);
  EXPECT_EQ(idles(queue, IdleKind::kInput, InputPacing{}.gesture_polls - 1), 0)
      << "the typed key keeps its pace";
  EXPECT_EQ(idles(queue, IdleKind::kInput, 1), 1);
  EXPECT_EQ(bios_key_read(), kC);
  EXPECT_EQ(drops, 0);
}

// The program waits with no field open while pasted keys are next (the point
// editor took its last value): the rest of that paste goes, with one beep,
// what was typed after it stays, and keys of that paste still coming are
// refused without another.
TEST_F(InputQueueTest, TheRestOfAPasteNoFieldTakesIsDroppedWithOneBeep) {
  InputQueue queue;
  int drops = 0;
  queue.set_drop_hook([&] { ++drops; });
  queue.begin_paste();
  queue.key(kA, 0);
  queue.key(kB, 0);
  queue.key(kC, 0);
  EXPECT_EQ(idles(queue, IdleKind::kInput, 1), 1);
  EXPECT_EQ(bios_key_read(), kA);
  gfx_display_cursor(0);
  EXPECT_EQ(idles(queue, IdleKind::kClock, 100), 0) << "a tone is no wait for a key";
  EXPECT_EQ(drops, 0);
  idles(queue, IdleKind::kInput, InputQueue::kPasteDropPolls);
  EXPECT_EQ(drops, 1);
  EXPECT_TRUE(queue.empty());
  EXPECT_FALSE(queue.key(kA, 0)) << "the same paste, still arriving";
  queue.end_paste();
  queue.key(kB, 0);
  queue.begin_paste();
  queue.key(kC, 0);
  queue.end_paste();
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(queue.size(), 2U) << "typed keys and a new paste are kept";
  EXPECT_EQ(idles(queue, IdleKind::kInput, InputPacing{}.gesture_polls), 1);
  EXPECT_EQ(bios_key_read(), kB);
  idles(queue, IdleKind::kInput, InputQueue::kPasteDropPolls);
  EXPECT_EQ(drops, 2) << "the new paste, with no field either";
}

// Beyond its capacity, and when cleared, the queue drops with one beep for
// each time it ran full (or was cleared of something typed).
TEST_F(InputQueueTest, WhatIsDroppedBeepsOnceEachTime) {
  InputPacing pacing;
  pacing.capacity = 2;
  InputQueue queue(pacing);
  int drops = 0;
  queue.set_drop_hook([&] { ++drops; });
  EXPECT_TRUE(queue.key(kA, 0));
  EXPECT_TRUE(queue.key(kB, 0));
  EXPECT_FALSE(queue.key(kC, 0));
  EXPECT_FALSE(queue.key(kC, 0));
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(idles(queue, IdleKind::kInput, 1), 1);
  EXPECT_TRUE(queue.key(kC, 0)) << "room again";
  EXPECT_FALSE(queue.key(kA, 0));
  EXPECT_EQ(drops, 2);
  queue.clear();
  EXPECT_EQ(drops, 3);
  queue.clear();
  queue.move({1, 1});
  queue.clear();
  EXPECT_EQ(drops, 3) << "nothing typed was waiting";
}

// Once the program only waits for input (quiet since the last hand-over,
// not watching the clock, nothing queued) an idle sleeps until the screen
// next changes by itself, at most half a second; otherwise as before, and
// not at all while input only waits for the program's polls.
TEST_F(InputQueueTest, AQuietProgramSleepsUntilTheNextChangeOnly) {
  InputQueue queue;
  idles(queue, IdleKind::kInput, InputQueue::kQuietPolls - 1);
  EXPECT_EQ(queue.sleep_ms(IdleKind::kInput, 5000), InputQueue::kInputWaitMs)
      << "the first polls come in the middle of the program's start (a flush)";
  queue.key(kA, 0);
  queue.poll(IdleKind::kInput);
  ASSERT_TRUE(queue.hand_over(1000));
  bios_key_read();
  queue.poll(IdleKind::kInput);
  EXPECT_EQ(queue.sleep_ms(IdleKind::kInput, 1000), InputQueue::kInputWaitMs);
  queue.key(kB, 0);
  EXPECT_EQ(queue.sleep_ms(IdleKind::kInput, 1000), 0) << "b waits for polls only";
  queue.clear();
  idles(queue, IdleKind::kInput, InputQueue::kQuietPolls);
  EXPECT_EQ(queue.sleep_ms(IdleKind::kInput, 1040), InputQueue::kInputWaitMs) << "40 ms after";
  EXPECT_EQ(queue.sleep_ms(IdleKind::kInput, 1050), InputQueue::kQuietSleepMs);
  EXPECT_EQ(queue.sleep_ms(IdleKind::kInput, 1050, 1183), 134) << "just past the cursor's blink";
  EXPECT_EQ(queue.sleep_ms(IdleKind::kInput, 1050, 1052), InputQueue::kInputWaitMs);
  EXPECT_EQ(queue.sleep_ms(IdleKind::kClock, 1050), InputQueue::kShortWaitMs);
  queue.poll(IdleKind::kClock);
  queue.poll(IdleKind::kInput);
  EXPECT_EQ(queue.sleep_ms(IdleKind::kInput, 1050), InputQueue::kInputWaitMs)
      << "a look at the mouse between looks at the clock (a chord's wait)";
  queue.poll(IdleKind::kInput);
  EXPECT_EQ(queue.sleep_ms(IdleKind::kInput, 1050), InputQueue::kQuietSleepMs);
}

// The terminal and the window hand pasted text over at the pace above: the
// whole piece of work typed ahead in one go reaches every field, past the
// flushes between them.
TEST_F(InputQueueTest, PastedWorkReachesEveryFieldAtTheHostsPace) {
  host.set_quiet_polls(InputPacing{}.gesture_polls);
  host.type("4\r1\r2.1\r2\r3.9\r3\r6.2\r4\r7.8\r").press("Ctrl+Q");
  const ScriptRun run = run_program();
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 0) << "the Ctrl+Q at the end reached the main menu";
  EXPECT_EQ(app_state.data.x_values, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(app_state.data.y_values, (std::vector<float>{2.1F, 3.9F, 6.2F, 7.8F}));
}

// 1500 points of 20-character values pasted into the point editor arrive
// whole; the lines left when it ends are dropped with one beep, never typed
// into the main menu (whose Enter would open the editor on the first point
// again and whose digits beep each); a key typed after the paste still
// counts.
TEST_F(InputQueueTest, APasteOf1500PointsFillsTheEditorAndTheRestIsDroppedOnce) {
  host.set_quiet_polls(InputPacing{}.gesture_polls);
  std::string text;
  std::vector<float> x;
  std::vector<float> y;
  for (int i = 0; i < 1500; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%020.12f\t%020.12f\r", 1000 + i * 0.123456789012,
                  -(i * 7.0625 + 0.000000000001));
    text += line;
    x.push_back(static_cast<float>(1000 + i * 0.123456789012));
    y.push_back(static_cast<float>(-(i * 7.0625 + 0.000000000001)));
  }
  ASSERT_EQ(text.size(), 1500U * 42);
  host.type("1500\r").paste(text + "5\t6\r\r7\t8\r").press("Ctrl+Q");
  const ScriptRun run = run_program();
  EXPECT_EQ(run.exit_code, 0) << "the Ctrl+Q typed after the paste";
  EXPECT_EQ(app_state.data.x_values, x);
  EXPECT_EQ(app_state.data.y_values, y);
  EXPECT_EQ(host.drops(), 1);
  EXPECT_TRUE(host.tones().empty()) << "no key of the paste reached the main menu";
}

}  // namespace
