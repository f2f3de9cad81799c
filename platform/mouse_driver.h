// The mouse driver (interrupt 33h). Positions are in the driver's virtual
// coordinates: 640x200 in the text modes (8x8 pixels a cell), the mode's own
// pixels in graphics modes.
#pragma once

#include <cstdint>

struct MousePress {
  std::uint16_t buttons = 0;  // current button bits
  std::uint16_t count = 0;    // presses since the last call for this button
  std::int16_t x = 0;         // position of the last press
  std::int16_t y = 0;
};

struct MouseExtent {
  std::int16_t width;
  std::int16_t height;
};

// Function 0x21, software reset: 0xFFFF when a mouse is there, else 0.
std::uint16_t mouse_driver_reset();
void mouse_driver_show();  // function 1
void mouse_driver_hide();  // function 2
// Function 3: button bits (bit 0 left, 1 right, 2 middle) and position.
std::uint16_t mouse_driver_state(std::int16_t* x, std::int16_t* y);
void mouse_driver_set_position(std::int16_t x, std::int16_t y);  // function 4
MousePress mouse_driver_press_info(std::uint16_t button);        // function 5

// Device side, for hosts and tests.
void mouse_driver_reset_device(bool present);
bool mouse_driver_present();
void mouse_driver_move(std::int16_t x, std::int16_t y);
void mouse_driver_set_buttons(std::uint16_t buttons);
std::uint16_t mouse_driver_buttons();
bool mouse_driver_pointer_shown();
std::int16_t mouse_driver_x();
std::int16_t mouse_driver_y();
// Virtual size of the driver's coordinates in the current video mode.
MouseExtent mouse_driver_extent();
