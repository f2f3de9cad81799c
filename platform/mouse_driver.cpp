/*
 * Keeps one emulated mouse in a single record that is used from two sides: the host moves it and
 * sets its buttons, and the program reads it through the driver functions. Button changes become
 * press counts as they arrive, so a click between two polls is still counted. driver_point uses
 * none of that state; it turns a position on the host's display into the coordinates
 * mouse_driver_move takes.
 */
#include "platform/mouse_driver.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/pc.h"
#include "platform/video.h"

namespace {

struct ButtonRecord {
  std::uint16_t presses = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
};

struct MouseDevice {
  bool present = true;
  int shown = -1;  // the pointer shows when this reaches 0
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint16_t buttons = 0;
  std::array<ButtonRecord, 3> records{};
};

MouseDevice device;

std::int16_t clamp_to(std::int16_t value, std::int16_t size) {
  return std::clamp<std::int16_t>(value, 0, static_cast<std::int16_t>(size - 1));
}

}  // namespace

MouseExtent mouse_driver_extent() {
  const VideoState& video = video_state();
  if (video.graphics) {
    return {video.width_px, video.height_px};
  }
  return kTextModeExtent;
}

// Centres the pointer, at 320, 100 in text modes, hides it and forgets past presses. The button
// bits stay, as they tell what the host last reported.
std::uint16_t mouse_driver_reset() {
  if (!device.present) {
    return 0;
  }
  const MouseExtent extent = mouse_driver_extent();
  device.shown = -1;
  device.x = static_cast<std::int16_t>(extent.width / 2);
  device.y = static_cast<std::int16_t>(extent.height / 2);
  device.records = {};
  return 0xFFFF;
}

void mouse_driver_show() {
  // Stops at 0, so surplus shows do not add up, while hides do: after two hides from 0, two shows
  // are needed.
  if (device.shown < 0) {
    ++device.shown;
  }
}

void mouse_driver_hide() { --device.shown; }

std::uint16_t mouse_driver_state(std::int16_t* x, std::int16_t* y) {
  // Comes first so that input the host feeds in while idling is part of the answer.
  pc_idle(IdleKind::kInput);
  *x = device.x;
  *y = device.y;
  return device.buttons;
}

void mouse_driver_set_position(std::int16_t x, std::int16_t y) {
  const MouseExtent extent = mouse_driver_extent();
  device.x = clamp_to(x, extent.width);
  device.y = clamp_to(y, extent.height);
}

MousePress mouse_driver_press_info(std::uint16_t button) {
  MousePress press;
  press.buttons = device.buttons;
  if (button < device.records.size()) {
    ButtonRecord& record = device.records.at(button);
    press.count = record.presses;
    press.x = record.x;
    press.y = record.y;
    // Reading uses up the count but keeps the position, so a second call gives count 0 with the
    // same x and y.
    record.presses = 0;
  }
  return press;
}

void mouse_driver_reset_device(bool present) {
  device = MouseDevice{};
  device.present = present;
}

bool mouse_driver_present() { return device.present; }

void mouse_driver_move(std::int16_t x, std::int16_t y) { mouse_driver_set_position(x, y); }

void mouse_driver_set_buttons(std::uint16_t buttons) {
  buttons &= 0x07U;
  for (std::size_t bit = 0; bit < device.records.size(); ++bit) {
    const std::uint16_t mask = static_cast<std::uint16_t>(1U << bit);
    // Only a change from up to down counts: going from bits 1 to 3 adds a press for button 1
    // alone. The press takes the current position, so a host should move the pointer before it
    // sets the buttons.
    if ((buttons & mask) != 0 && (device.buttons & mask) == 0) {
      ButtonRecord& record = device.records.at(bit);
      ++record.presses;
      record.x = device.x;
      record.y = device.y;
    }
  }
  device.buttons = buttons;
}

std::uint16_t mouse_driver_buttons() { return device.buttons; }

bool mouse_driver_pointer_shown() { return device.present && device.shown >= 0; }

std::int16_t mouse_driver_x() { return device.x; }

std::int16_t mouse_driver_y() { return device.y; }

DriverPoint driver_point(const DeviceArea& area, MouseExtent extent, double px, double py) {
  if (area.width <= 0 || area.height <= 0 || extent.width <= 0 || extent.height <= 0) {
    return {};
  }
  const auto scaled = [](double offset, double size, int length) {
    const double value = std::floor(offset * length / size);
    // Clamped before the conversion, so a far-off position cannot overflow 16 bits. Offset 101 in
    // a width of 1280 shown for 640 gives 50.5, thus 50.
    return static_cast<std::int16_t>(std::clamp(value, 0.0, static_cast<double>(length - 1)));
  };
  return {scaled(px - area.x, area.width, extent.width),
          scaled(py - area.y, area.height, extent.height)};
}
