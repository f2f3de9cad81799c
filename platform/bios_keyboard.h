// The BIOS keyboard service (interrupt 16h): a buffer of keystrokes and the
// shift state. The program reads with peek, read and shift state; hosts push.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

struct Keystroke {
  std::uint8_t character = 0;
  std::uint8_t scan_code = 0;
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// Low four bits of the shift state.
inline constexpr std::uint8_t BIOS_SHIFT_RIGHT = 0x01;
inline constexpr std::uint8_t BIOS_SHIFT_LEFT = 0x02;
inline constexpr std::uint8_t BIOS_SHIFT_CTRL = 0x04;
inline constexpr std::uint8_t BIOS_SHIFT_ALT = 0x08;

inline constexpr std::size_t kKeyboardBufferSize = 15;

// Function 01h: the next keystroke without removing it, or none.
std::optional<Keystroke> bios_key_peek();
// Function 00h: removes and returns the next keystroke, waiting for one.
Keystroke bios_key_read();
// Function 02h: the shift state.
std::uint8_t bios_shift_state();

// Device side, for hosts. Returns false when the buffer is full.
bool bios_key_push(Keystroke key);
void bios_set_shift_state(std::uint8_t state);
std::size_t bios_key_count();
void bios_keyboard_reset();
