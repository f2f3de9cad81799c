#include "platform/ports.h"

#include "platform/pc.h"

namespace {

struct Timer {
  std::uint8_t port61 = 0x30;  // speaker bits off, the other bits as a PC leaves them
  std::uint16_t divisor = 0;
  bool expect_high = false;
  bool sounding = false;
  std::uint32_t frequency_hz = 0;
};

Timer timer;
std::vector<PortAccess> accesses;

std::uint32_t frequency_of(std::uint16_t divisor) {
  return kTimerClockHz / (divisor == 0 ? 65536U : divisor);
}

// Tells the host when the speaker starts, stops or changes pitch.
void update_speaker() {
  const bool on = (timer.port61 & 0x03U) == 0x03U;
  const std::uint32_t frequency = on ? frequency_of(timer.divisor) : 0;
  if (on != timer.sounding || frequency != timer.frequency_hz) {
    timer.sounding = on;
    timer.frequency_hz = frequency;
    if (Host* host = pc_host()) {
      host->speaker(on, frequency);
    }
  }
}

}  // namespace

void port_out(std::uint16_t port, std::uint8_t value) {
  accesses.push_back({port, value, true});
  switch (port) {
    case 0x43:
      // Channel 2, low byte then high byte: the next data write is the low byte.
      if ((value & 0xC0U) == 0x80U) {
        timer.expect_high = false;
      }
      break;
    case 0x42:
      if (timer.expect_high) {
        timer.divisor = static_cast<std::uint16_t>((timer.divisor & 0x00FFU) | (value << 8));
      } else {
        timer.divisor = static_cast<std::uint16_t>((timer.divisor & 0xFF00U) | value);
      }
      timer.expect_high = !timer.expect_high;
      update_speaker();
      break;
    case 0x61:
      timer.port61 = value;
      update_speaker();
      break;
    default:
      break;
  }
}

std::uint8_t port_in(std::uint16_t port) {
  const std::uint8_t value = port == 0x61 ? timer.port61 : 0xFF;
  accesses.push_back({port, value, false});
  return value;
}

const std::vector<PortAccess>& port_log() { return accesses; }

void ports_reset() {
  if (timer.sounding) {
    timer.port61 = 0x30;
    update_speaker();
  }
  timer = Timer{};
  accesses.clear();
}
