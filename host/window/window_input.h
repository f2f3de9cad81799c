// Input of the window host: SDL keyboard, text and mouse events gathered into
// a queue of keystrokes and a queue of button changes, handed to the emulated
// keyboard and mouse driver a little at a time, as a person types and clicks.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>

#include "host/window/window_render.h"
#include "platform/bios_keyboard.h"

class WindowInput {
 public:
  // Takes one keyboard, text, mouse or focus event.
  void take(const SDL_Event& event);

  // Moves what is due into the emulated PC: one change of the buttons, the
  // pointer position (mapped from window coordinates through the picture's
  // place in the window) and, when `keys` and the keyboard buffer is empty,
  // one keystroke. The BIOS shift state is that of the keystroke waiting in
  // the buffer, else the modifiers held now.
  void deliver(PictureRect picture_in_window, bool keys);

  // Something waits that a delivery (with or without keys) can hand over.
  [[nodiscard]] bool due(bool keys) const;

  // Keystrokes the host holds back at most; more are dropped, as a full
  // keyboard buffer drops them.
  static constexpr std::size_t kMaxQueuedKeys = 64;

 private:
  struct QueuedKey {
    Keystroke key;
    std::uint8_t shift;
  };
  struct ButtonChange {
    std::uint16_t buttons;
    double x;
    double y;
  };

  void take_key_down(const SDL_KeyboardEvent& event);
  void take_key_up(const SDL_KeyboardEvent& event);
  void take_text(const char* utf8);
  void take_button(const SDL_MouseButtonEvent& event);
  void queue_key(Keystroke key, std::uint8_t shift);
  void move_pointer(PictureRect picture_in_window, double x, double y) const;

  std::deque<QueuedKey> keys_;
  std::deque<ButtonChange> button_changes_;
  std::uint16_t modifiers_ = 0;  // SDL modifiers held, as of the latest key event
  std::uint16_t buttons_ = 0;    // buttons held, as of the latest button event
  std::uint8_t pushed_shift_ = 0;
  double pointer_x_ = 0;
  double pointer_y_ = 0;
  bool pointer_moved_ = false;
  SDL_Scancode text_key_ = SDL_SCANCODE_UNKNOWN;  // the key whose text is expected
  int alt_number_ = -1;  // a character code typed on the keypad with Alt held
};
