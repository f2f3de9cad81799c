// Event codes of get_event, its waiting modes, and names for every key and
// button that a screen compares with.
#pragma once

#include <cstdint>

#include "core/codes.h"

// Only EVENT_POLL can return EVENT_NONE. EVENT_FLUSH_WAIT first drops waiting keystrokes and waits
// until the buttons are up, so that old input cannot answer a new question.
inline constexpr std::int16_t EVENT_POLL = 0;
inline constexpr std::int16_t EVENT_WAIT = 1;
inline constexpr std::int16_t EVENT_FLUSH_WAIT = 2;

// The driver's button bits 0 to 2 shifted left by 12; several can be set in one code.
inline constexpr EventCode EVENT_LEFT_BUTTON = 0x1000;
inline constexpr EventCode EVENT_RIGHT_BUTTON = 0x2000;
inline constexpr EventCode EVENT_MIDDLE_BUTTON = 0x4000;
// Set when no Shift, Ctrl or Alt is held. Mouse and extended-key codes therefore have at least one
// bit from 0x100 up and cannot collide with a character code, which ends at 255.
inline constexpr EventCode EVENT_NO_MODIFIER = 0x100;
inline constexpr EventCode EVENT_SHIFT = 0x200;
inline constexpr EventCode EVENT_CTRL = 0x400;
inline constexpr EventCode EVENT_ALT = 0x800;

inline constexpr EventCode EVENT_NONE = 0;
inline constexpr EventCode EVENT_BACKSPACE = 8;
inline constexpr EventCode EVENT_TAB = 9;
inline constexpr EventCode EVENT_CTRL_ENTER = 10;
inline constexpr EventCode EVENT_ENTER = 13;
// Ctrl with a letter arrives as a control character, the letter's place in the alphabet (P is 16,
// 0x10), and carries no EVENT_CTRL bit.
inline constexpr EventCode EVENT_CTRL_P = 0x10;
inline constexpr EventCode EVENT_CTRL_Q = 0x11;
inline constexpr EventCode EVENT_CTRL_R = 0x12;
inline constexpr EventCode EVENT_CTRL_S = 0x13;
inline constexpr EventCode EVENT_CTRL_V = 0x16;
inline constexpr EventCode EVENT_ESC = 27;
inline constexpr EventCode EVENT_SPACE = 32;

// Extended keys: modifier bits and the BIOS scan code. These match only without a modifier; Home
// with Shift held is 0x247, not EVENT_HOME.
inline constexpr EventCode EVENT_F2 = EVENT_NO_MODIFIER | 0x3C;
inline constexpr EventCode EVENT_F3 = EVENT_NO_MODIFIER | 0x3D;
inline constexpr EventCode EVENT_F8 = EVENT_NO_MODIFIER | 0x42;
inline constexpr EventCode EVENT_HOME = EVENT_NO_MODIFIER | 0x47;
inline constexpr EventCode EVENT_UP = EVENT_NO_MODIFIER | 0x48;
inline constexpr EventCode EVENT_PGUP = EVENT_NO_MODIFIER | 0x49;
inline constexpr EventCode EVENT_LEFT = EVENT_NO_MODIFIER | 0x4B;
inline constexpr EventCode EVENT_RIGHT = EVENT_NO_MODIFIER | 0x4D;
inline constexpr EventCode EVENT_END = EVENT_NO_MODIFIER | 0x4F;
inline constexpr EventCode EVENT_DOWN = EVENT_NO_MODIFIER | 0x50;
inline constexpr EventCode EVENT_PGDN = EVENT_NO_MODIFIER | 0x51;
inline constexpr EventCode EVENT_INS = EVENT_NO_MODIFIER | 0x52;
inline constexpr EventCode EVENT_DEL = EVENT_NO_MODIFIER | 0x53;
inline constexpr EventCode EVENT_SHIFT_TAB = EVENT_SHIFT | 0x0F;
// The BIOS gives Ctrl with these keys scan codes of their own: Left is 0x4B alone but 0x73 with
// Ctrl.
inline constexpr EventCode EVENT_CTRL_LEFT = EVENT_CTRL | 0x73;
inline constexpr EventCode EVENT_CTRL_RIGHT = EVENT_CTRL | 0x74;
inline constexpr EventCode EVENT_CTRL_END = EVENT_CTRL | 0x75;
inline constexpr EventCode EVENT_CTRL_HOME = EVENT_CTRL | 0x77;

// Compared as whole codes, so a left click with Shift held, 0x1200, is a different event.
inline constexpr EventCode EVENT_LEFT_CLICK = EVENT_LEFT_BUTTON | EVENT_NO_MODIFIER;    // 0x1100
inline constexpr EventCode EVENT_RIGHT_CLICK = EVENT_RIGHT_BUTTON | EVENT_NO_MODIFIER;  // 0x2100
inline constexpr EventCode EVENT_CHORD =
    EVENT_LEFT_BUTTON | EVENT_RIGHT_BUTTON | EVENT_NO_MODIFIER;                           // 0x3100
inline constexpr EventCode EVENT_MIDDLE_CLICK = EVENT_MIDDLE_BUTTON | EVENT_NO_MODIFIER;  // 0x4100

// Code-page-437 characters the screens draw.
inline constexpr char MARKER_POINTER = 0x10;  // right-pointing triangle
inline constexpr char RADIO_MARK = 0x07;      // bullet
