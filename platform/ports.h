// I/O ports of the PC that the program touches: the programmable interval
// timer's channel 2 (0x42 data, 0x43 mode) and the speaker control port 0x61.
// The host hears the speaker start and stop.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr std::uint32_t kTimerClockHz = 1193180;

void port_out(std::uint16_t port, std::uint8_t value);
std::uint8_t port_in(std::uint16_t port);

// What the program wrote and read, in order, for tests.
struct PortAccess {
  std::uint16_t port;
  std::uint8_t value;
  bool write;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};
const std::vector<PortAccess>& port_log();
void ports_reset();
