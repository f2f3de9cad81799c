// Keyboard and mouse events: get_event and its helpers, and the mouse-driver
// services that the screens call directly.
#pragma once

#include <cstdint>

#include "console/events.h"

struct CellPosition {
  std::int16_t row;     // 1-based text row
  std::int16_t column;  // 1-based text column
};

// Reads the next event in the given waiting mode (EVENT_POLL, EVENT_WAIT,
// EVENT_FLUSH_WAIT) and writes the pointer position in pixels to x and y.
EventCode get_event(std::int16_t mode, std::int16_t* x, std::int16_t* y);
void flush_input();
void wait_while_buttons_held(std::int16_t milliseconds);

void mouse_reset();
void mouse_show();
void mouse_hide();
std::uint16_t mouse_get_state(std::uint16_t* buttons, std::int16_t* x, std::int16_t* y);
void mouse_set_position(std::int16_t x, std::int16_t y);
std::uint16_t mouse_get_press(std::uint16_t button, std::uint16_t* status, std::uint16_t* count,
                              std::int16_t* x, std::int16_t* y);
CellPosition mouse_pixel_to_cell(std::int16_t x, std::int16_t y);
// Where the last press of the left button fell, as the menus take it after a
// 0x1100 event: the position into mouse_x and mouse_y, its text cell into
// mouse_row and mouse_column, and the cell returned.
CellPosition locate_left_press();

// Line editor's insert (nonzero) or overwrite (0) state, kept between calls.
extern std::int16_t insert_mode;

// Back to the toolkit's initial state (insert mode on).
void console_reset();
