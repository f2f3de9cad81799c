// beep_tone over timer channel 2 and the speaker port, and the delay it waits
// with.
#include "console/speaker.h"

#include "platform/dos.h"
#include "platform/ports.h"

namespace {

constexpr std::uint16_t kTimerMode = 0x43;
constexpr std::uint16_t kTimerChannel2 = 0x42;
constexpr std::uint16_t kSpeakerControl = 0x61;
// Channel 2, low byte then high byte, mode 3 (square wave), binary counting.
constexpr std::uint8_t kChannel2SquareWave = 0xB6;
// Bit 0 gates channel 2, bit 1 connects it to the speaker.
constexpr std::uint8_t kSpeakerOn = 0x03;
constexpr std::uint32_t kTimerInputHz = 1193180;

}  // namespace

void beep_tone(std::uint16_t duration_ms, std::uint16_t frequency_hz) {
  const bool sounding = frequency_hz != 0;
  std::uint8_t kept = 0;
  if (sounding) {
    const auto divisor = static_cast<std::uint16_t>(kTimerInputHz / frequency_hz);
    port_out(kTimerMode, kChannel2SquareWave);
    port_out(kTimerChannel2, static_cast<std::uint8_t>(divisor & 0xFFU));
    port_out(kTimerChannel2, static_cast<std::uint8_t>(divisor >> 8));
    kept = port_in(kSpeakerControl);
    port_out(kSpeakerControl, static_cast<std::uint8_t>(kept | kSpeakerOn));
  }
  wait_milliseconds(duration_ms);
  if (sounding) {
    port_out(kSpeakerControl, kept);
  }
}

void wait_milliseconds(std::int32_t milliseconds) {
  // The target wraps like the 32-bit clock does; both are compared signed.
  const auto target = static_cast<std::int32_t>(static_cast<std::uint32_t>(dos_clock_ms()) +
                                                static_cast<std::uint32_t>(milliseconds));
  while (dos_clock_ms() < target) {
  }
}
