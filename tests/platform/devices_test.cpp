/*
 * Checks the emulated PC devices through the calls a program makes: keyboard, clock, exit,
 * speaker, mouse, heap and the code page 437 conversions. Where a script is needed, it is queued
 * on a host first, then host.run executes a body against it and reports how the body ended. Tests
 * that call the devices outside run cover their behaviour with no host attached. Times are virtual
 * milliseconds, so the waiting loops depend on clock reads that move time forward.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios_keyboard.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/mouse_driver.h"
#include "platform/ports.h"
#include "tests/support/fixture.h"

namespace {

using DevicesTest = ProgramTest;

// The body loops for ever, so the run ends only because the script runs out; that is why exited is
// false although both keys were read.
TEST_F(DevicesTest, PeekAnswersBeforeTheHostDeliversTheNextKey) {
  host.type("ab");
  std::vector<Keystroke> seen;
  const ScriptRun run = host.run([&] {
    for (;;) {
      if (bios_key_peek()) {
        seen.push_back(bios_key_read());
      }
    }
  });
  EXPECT_FALSE(run.exited);
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[0], (Keystroke{'a', 0x1E}));
  EXPECT_EQ(seen[1], (Keystroke{'b', 0x30}));
}

TEST_F(DevicesTest, NamedKeysCarryThePcCodesAndShiftState) {
  struct Case {
    const char* name;
    Keystroke key;
    std::uint8_t shift;
  };
  // Each key is a character and a scan code, with character 0 where the key has none. Ctrl+P gives
  // 0x10, the low five bits of 'P' (0x50).
  const std::vector<Case> cases{{"Enter", {0x0D, 0x1C}, 0},
                                {"Ctrl+Enter", {0x0A, 0x1C}, BIOS_SHIFT_CTRL},
                                {"Shift+Tab", {0x00, 0x0F}, BIOS_SHIFT_LEFT},
                                {"F2", {0x00, 0x3C}, 0},
                                {"Ctrl+Home", {0x00, 0x77}, BIOS_SHIFT_CTRL},
                                {"Ctrl+P", {0x10, 0x19}, BIOS_SHIFT_CTRL},
                                {"Alt+X", {0x00, 0x2D}, BIOS_SHIFT_ALT},
                                {"Shift+F1", {0x00, 0x54}, BIOS_SHIFT_LEFT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate host for each case keeps one case's script out of the next.
    ScriptHost one;
    one.press(c.name);
    Keystroke got;
    std::uint8_t shift = 0;
    one.run([&] {
      got = bios_key_read();
      shift = bios_shift_state();
    });
    EXPECT_EQ(got, c.key);
    EXPECT_EQ(shift, c.shift);
  }
}

TEST_F(DevicesTest, ExitRunsRoutinesNewestFirstAndReportsTheCode) {
  // Static so that the lambdas can reach it without a capture; cleared because it outlives a
  // single run of the test.
  static std::string order;
  order.clear();
  dos_atexit([] { order += "first,"; });
  dos_atexit([] { order += "second,"; });
  const ScriptRun run = host.run([] { dos_exit(3); });
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_EQ(order, "second,first,");
}

TEST_F(DevicesTest, RunEndsWhenTheScriptIsUsedUpWhileWaiting) {
  // The second read finds no key and waits through the pause, so the clock must reach 500 before
  // the script counts as done. Running out this way is not reported as a hang.
  host.type("x").pause(500);
  const ScriptRun run = host.run([] {
    for (;;) {
      bios_key_read();
    }
  });
  EXPECT_FALSE(run.exited);
  EXPECT_FALSE(run.hung);
  EXPECT_TRUE(host.script_done());
  EXPECT_GE(host.now_ms(), 500);
}

TEST_F(DevicesTest, ClockLoopsAdvanceVirtualTime) {
  std::int32_t start = 0;
  std::int32_t end = 0;
  host.run([&] {
    start = dos_clock_ms();
    // The empty body relies on the reads themselves to advance time; the bounds below allow less
    // than 10 ms of overshoot.
    while (dos_clock_ms() < start + 100) {
    }
    end = dos_clock_ms();
  });
  EXPECT_GE(end - start, 100);
  EXPECT_LT(end - start, 110);
}

// With no host (the fixture attaches none) the clock still runs, one
// millisecond a read, and what is already in the keyboard buffer is read.
TEST_F(DevicesTest, WithNoHostClockWaitsEndAndBufferedKeysAreRead) {
  const std::int32_t start = dos_clock_ms();
  while (dos_clock_ms() < start + 100) {
  }
  // The loop ends on the read that returns start + 100, so the next one gives start + 101.
  EXPECT_EQ(dos_clock_ms(), start + 101);
  const DosTime before = dos_get_time();
  // At one millisecond a read, the final read comes 11 ms after the first, enough to cross a
  // hundredth whatever the starting point.
  for (int i = 0; i < 10; ++i) {
    dos_get_time();
  }
  EXPECT_NE(dos_get_time().hundredths, before.hundredths);
  ASSERT_TRUE(bios_key_push({'q', 0x10}));
  ASSERT_TRUE(bios_key_peek());
  EXPECT_EQ(bios_key_read(), (Keystroke{'q', 0x10}));
}

using DevicesDeathTest = DevicesTest;

// A poll for input that finds nothing can never be answered with no host:
// the process stops at once instead of spinning.
TEST_F(DevicesDeathTest, WithNoHostAPollForInputStopsTheProcess) {
  // The threadsafe style runs the test binary anew for each death check instead of continuing from
  // a bare fork. Each statement dies in its own child process, so the later checks still run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kMessage = "polled for input with no host attached";
  EXPECT_DEATH(bios_key_peek(), kMessage);
  EXPECT_DEATH(
      {
        std::int16_t x = 0;
        std::int16_t y = 0;
        mouse_driver_state(&x, &y);
      },
      kMessage);
  EXPECT_DEATH(bios_key_read(), kMessage);
}

TEST_F(DevicesTest, SpeakerSoundsWhileBothGateBitsAreSet) {
  host.run([] {
    port_out(0x43, 0xB6);
    // The divisor goes in low byte first: 0xE9 then 0x02 make 0x02E9, or 745, and 1193180 / 745
    // rounds down to 1601 Hz.
    port_out(0x42, 0xE9);
    port_out(0x42, 0x02);
    const std::uint8_t saved = port_in(0x61);
    // Setting only the two low bits keeps the rest of the port as it was; writing the saved value
    // back ends the tone.
    port_out(0x61, static_cast<std::uint8_t>(saved | 0x03));
    const std::int32_t start = dos_clock_ms();
    while (dos_clock_ms() < start + 100) {
    }
    port_out(0x61, saved);
  });
  ASSERT_EQ(host.tones().size(), 1U);
  EXPECT_EQ(host.tones()[0].frequency_hz, 1193180U / 745U);
  EXPECT_NEAR(static_cast<double>(host.tones()[0].end_ms - host.tones()[0].start_ms), 100.0, 3.0);
}

TEST_F(DevicesTest, MouseDriverCountsPressesAndKeepsTheirPlace) {
  EXPECT_EQ(mouse_driver_reset(), 0xFFFF);
  mouse_driver_move(100, 50);
  mouse_driver_set_buttons(1);
  mouse_driver_set_buttons(0);
  mouse_driver_move(300, 60);
  mouse_driver_set_buttons(1);
  mouse_driver_move(10, 10);
  // The result holds the place of the latest press, (300, 60), not the current position (10, 10).
  // The release in between is not counted, and asking clears the count, so the next query gives 0.
  const MousePress press = mouse_driver_press_info(0);
  EXPECT_EQ(press.count, 2);
  EXPECT_EQ(press.x, 300);
  EXPECT_EQ(press.y, 60);
  EXPECT_EQ(press.buttons, 1);
  EXPECT_EQ(mouse_driver_press_info(0).count, 0);
  // Moves beyond the 640 by 200 extent stop at its last position.
  mouse_driver_move(5000, 5000);
  EXPECT_EQ(mouse_driver_x(), 639);
  EXPECT_EQ(mouse_driver_y(), 199);
  mouse_driver_reset_device(false);
  EXPECT_EQ(mouse_driver_reset(), 0);
}

// A device position in the area that shows the driver's extent: the offset
// scaled to the extent and rounded down, from the exact quotient; positions
// outside go to the nearest edge.
TEST(DriverPointTest, DevicePositionsScaleToTheDriversExtent) {
  struct Case {
    DeviceArea area;
    MouseExtent extent;
    double x;
    double y;
    DriverPoint expected;
  };
  // In the second case x is 1279.9 * 640 / 1280 = 639.95, so 639, and y is (879.9 - 80) * 200 /
  // 800 = 199.975, so 199. In the last, the area has no width, and y becomes 0 as well, although
  // its height alone would give 8.
  const std::vector<Case> cases{
      {{0, 80, 1280, 800}, {640, 200}, 0, 80, {0, 0}},
      {{0, 80, 1280, 800}, {640, 200}, 1279.9, 879.9, {639, 199}},
      {{0, 80, 1280, 800}, {640, 200}, -5, 900, {0, 199}},
      {{6, 0, 67.5, 24.5}, {640, 480}, 6.25, 0.25, {2, 4}},
      {{0, 0, 40, 40}, {480, 480}, 20.5, 20.5, {246, 246}},  // 246 exactly, not 245.999...
      {{0, 0, 0, 25}, {640, 200}, 1, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(driver_point(c.area, c.extent, c.x, c.y), c.expected) << c.x << ", " << c.y;
  }
  EXPECT_TRUE((DeviceArea{6, 0, 67.5, 24.5}).holds(6, 24.4));
  // The right edge is outside: 6 + 67.5 = 73.5. The left edge, tested above, is inside.
  EXPECT_FALSE((DeviceArea{6, 0, 67.5, 24.5}).holds(73.5, 1));
}

TEST_F(DevicesTest, HeapFailuresCanBeInjected) {
  EXPECT_TRUE(dos_heap_available(1000));
  // The argument counts the requests that still succeed before failures begin; -1 turns the
  // injection off.
  dos_heap_fail_after(1);
  EXPECT_TRUE(dos_heap_available(1000));
  EXPECT_FALSE(dos_heap_available(1000));
  dos_heap_fail_after(-1);
  EXPECT_TRUE(dos_heap_available(1000));
  // Too large a request is refused without any injection. The shift needs std::size_t because 40
  // exceeds the width of a 32-bit int.
  EXPECT_FALSE(dos_heap_available(std::size_t{1} << 40));
}

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
  // Byte 0 is left out because it shows as a space, which maps back to 0x20.
  for (int byte = 1; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(byte))), byte) << byte;
    if (byte >= 0x20) {
      EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(one)), one) << byte;
    }
  }
  // The explicit length is needed because the literal starts with a zero byte, which would
  // otherwise end the string.
  EXPECT_EQ(cp437_to_utf8(std::string("\x00\x01\x7F\xF9\xE4\xFC\xFD", 7)), " ☺⌂∙Σⁿ²");
  // A character with no place in the code page becomes a single '?', however many UTF-8 bytes it
  // takes.
  EXPECT_EQ(utf8_to_cp437("é€"), "\x82?");
  // Bytes that are no UTF-8 are '?' each: an overlong 'A', a surrogate, a
  // character cut short.
  EXPECT_EQ(utf8_to_cp437("\xC1\x81 \xED\xA0\x80 \xE2\x88"), "?? ??? ??");
}

}  // namespace
