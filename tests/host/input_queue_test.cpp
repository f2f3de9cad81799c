// The pacing that every host's input goes through: what waits for which
// polls, what one idle hands over, the shift state it leaves, and the whole
// program fed pasted text at the hosts' pace.
#include "host/input/input_queue.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bios_keyboard.h"
#include "platform/mouse_driver.h"
#include "state/state.h"
#include "tests/support/fixture.h"

namespace {

using InputQueueTest = ProgramTest;

constexpr Keystroke kA{'a', 0x1E};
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
  InputQueue queue;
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
  InputQueue queue;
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
  InputQueue queue;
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
  InputQueue queue;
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

}  // namespace
