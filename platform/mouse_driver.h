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

// The virtual screen of the text modes: 8x8 a cell of 80x25.
inline constexpr MouseExtent kTextModeExtent{640, 200};

// A position in the driver's coordinates.
struct DriverPoint {
  std::int16_t x = 0;
  std::int16_t y = 0;
  friend bool operator==(const DriverPoint&, const DriverPoint&) = default;
};

// Where a real device shows the emulated screen, in the device's own units
// (window pixels, terminal cells; fractions allowed).
struct DeviceArea {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  [[nodiscard]] bool holds(double px, double py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

// The driver's coordinates of the device position (px, py) when `area`
// shows the whole extent (640x200 in text mode, the mode's pixels in
// graphics): the offset into the area scaled to the extent, rounded down;
// points outside go to the nearest edge. {0, 0} for an empty area or extent.
DriverPoint driver_point(const DeviceArea& area, MouseExtent extent, double px, double py);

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
