// Input of the window host: SDL keyboard, text and mouse events turned into
// the keystrokes, button changes and pointer moves of a PC, which the shared
// input queue (host/input) hands to the emulated keyboard and mouse driver
// a little at a time, as a person types and clicks.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host/input/input_queue.h"
#include "host/keys/alt_keypad.h"
#include "host/picture/picture.h"
#include "platform/bios_keyboard.h"

class WindowInput {
 public:
  // Takes one keyboard, text, mouse or focus event; pointer positions are
  // mapped through the picture's place in the window (window coordinates).
  void take(const SDL_Event& event, PictureRect picture_in_window);

  // What waits for the emulated PC, paced as every host's input is.
  InputQueue& queue() { return queue_; }

 private:
  void take_key_down(const SDL_KeyboardEvent& event);
  void take_key_up(const SDL_KeyboardEvent& event);
  void take_text(const char* utf8);
  void take_button(const SDL_MouseButtonEvent& event, PictureRect picture_in_window);
  void set_modifiers(std::uint16_t modifiers);

  InputQueue queue_;
  std::uint16_t modifiers_ = 0;                   // SDL modifiers held, as of the latest key event
  std::uint16_t buttons_ = 0;                     // buttons held, as of the latest button event
  SDL_Scancode text_key_ = SDL_SCANCODE_UNKNOWN;  // the key whose text is expected
  AltKeypadNumber alt_number_;  // a character code typed on the keypad with Alt held
};
