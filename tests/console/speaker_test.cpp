/*
 * Checks the speaker and delay routines through the simulated ports and the virtual clock.
 * beep_tone is judged by the exact order of its port accesses and by the tone the script host
 * heard, the waits by the time that passed. Durations may run up to 2 ms over but not under.
 */
#include "console/speaker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ports.h"
#include "tests/support/fixture.h"

namespace {

using SpeakerTest = ProgramTest;

TEST_F(SpeakerTest, ToneProgramsTheTimerAndPutsThePortBack) {
  struct Case {
    std::uint16_t duration_ms;
    std::uint16_t frequency_hz;
    std::uint8_t port61_before;
    std::uint8_t low;
    std::uint8_t high;
  };
  // The divisor is 1193180 / frequency, rounded down and split into low and high byte: 1600 Hz
  // gives 745 = 0x02E9. It has to fit 16 bits, which 19 Hz does with 62798 and 18 Hz, at 66287,
  // would not.
  const std::vector<Case> cases{
      {100, 1600, 0x30, 0xE9, 0x02},  // divisor 745
      {100, 1600, 0x31, 0xE9, 0x02},  // gate bit already set: kept as it was
      {0, 1600, 0x30, 0xE9, 0x02},    // switched on and off at once
      {50, 19, 0x4C, 0x4E, 0xF5},     // divisor 62798, the lowest tone that fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.duration_ms << " ms at " << c.frequency_hz << " Hz");
    pc_reset();
    ScriptHost one;
    port_out(0x61, c.port61_before);
    // The port_out above is logged too, so the comparison starts after it.
    const std::size_t first = port_log().size();
    one.run([&] { beep_tone(c.duration_ms, c.frequency_hz); });
    const std::vector<PortAccess> got(port_log().begin() + static_cast<long>(first),
                                      port_log().end());
    const auto on = static_cast<std::uint8_t>(c.port61_before | 0x03);
    // Port 0x61 is read before it is changed, because the same value must be written back at the
    // end. Only the two low bits are added: 0x30 becomes 0x33.
    const std::vector<PortAccess> expected{{0x43, 0xB6, true},   {0x42, c.low, true},
                                           {0x42, c.high, true}, {0x61, c.port61_before, false},
                                           {0x61, on, true},     {0x61, c.port61_before, true}};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(port_in(0x61), c.port61_before);
    ASSERT_EQ(one.tones().size(), 1U);
    const ScriptTone& tone = one.tones()[0];
    // Computed from the divisor, not the requested frequency, since rounding shifts the tone:
    // 1193180 / 745 gives 1601, not 1600.
    EXPECT_EQ(tone.frequency_hz, 1193180U / ((c.high << 8) | c.low));
    EXPECT_GE(tone.end_ms - tone.start_ms, c.duration_ms);
    EXPECT_LE(tone.end_ms - tone.start_ms, c.duration_ms + 2);
  }
}

TEST_F(SpeakerTest, FrequencyZeroOnlyWaits) {
  std::int64_t start = 0;
  std::int64_t end = 0;
  host.run([&] {
    start = host.now_ms();
    beep_tone(100, 0);
    end = host.now_ms();
  });
  // A frequency of 0 has no divisor, so the timer and the speaker port must not be touched at all,
  // not even read.
  EXPECT_TRUE(port_log().empty());
  EXPECT_TRUE(host.tones().empty());
  EXPECT_GE(end - start, 100);
  EXPECT_LE(end - start, 102);
}

TEST_F(SpeakerTest, WaitLastsAtLeastItsMilliseconds) {
  for (const std::int32_t ms : {0, 1, 250}) {
    SCOPED_TRACE(ms);
    ScriptHost one;
    std::int64_t start = 0;
    std::int64_t end = 0;
    one.run([&] {
      start = one.now_ms();
      wait_milliseconds(ms);
      end = one.now_ms();
    });
    EXPECT_GE(end - start, ms);
    EXPECT_LE(end - start, ms + 2);
  }
}

}  // namespace
