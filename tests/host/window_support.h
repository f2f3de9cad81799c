// The window host on SDL's offscreen video driver, with input injected as the
// SDL events a desktop would send.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "host/window/window_host.h"
#include "platform/pc.h"
#include "tests/support/fixture.h"

// Thrown by the host's exit in place of ending the test process.
struct WindowExit {
  int code;
};

class WindowHostTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The software renderer draws exact pixels and loads no GL driver (whose
    // libraries, unloaded at SDL_Quit, leave allocations the leak checker
    // of the sanitizer build reports).
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) {
      setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
  }

  void TearDown() override {
    pc_attach_host(nullptr);
    window.reset();
    ProgramTest::TearDown();
  }

  // Opens the window with a client area of this size; the clock advances by
  // clock_step_ms at every reading (0 holds it still).
  void open_window(PictureSize size = {1280, 960}) {
    WindowHostOptions options;
    options.on_exit = [](int code) { throw WindowExit{code}; };
    options.clock_ms = [this] {
      const std::int64_t now = clock_ms;
      clock_ms += clock_step_ms;
      return now;
    };
    options.window_size = size;
    window = WindowHost::open(std::move(options));
    ASSERT_NE(window, nullptr);
    pc_attach_host(window.get());
  }

  // --- Events, as SDL delivers them ----------------------------------------
  void push(SDL_Event event) const { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

  void key_event(Uint32 type, SDL_Scancode scancode, SDL_Keycode keycode, Uint16 mod) const {
    SDL_Event event{};
    event.key.type = type;
    event.key.windowID = window->window_id();
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = keycode;
    event.key.keysym.mod = mod;
    push(event);
  }

  void text_event(std::string_view utf8) const {
    SDL_Event event{};
    event.text.type = SDL_TEXTINPUT;
    event.text.windowID = window->window_id();
    std::memcpy(event.text.text, utf8.data(), std::min<std::size_t>(utf8.size(), 31));
    push(event);
  }

  // A key pressed and released with modifier keys held around it; `text` is
  // the text-input event the desktop sends between the two, if any.
  void press(SDL_Scancode scancode, Uint16 mod = KMOD_NONE, std::string_view text = {}) const {
    Uint16 held = mod & KMOD_NUM;
    for (const auto& [bit, modifier_key] : kModifierKeys) {
      if ((mod & bit) != 0) {
        held = static_cast<Uint16>(held | bit);
        key_event(SDL_KEYDOWN, modifier_key, SDL_GetKeyFromScancode(modifier_key), held);
      }
    }
    key_event(SDL_KEYDOWN, scancode, SDL_GetKeyFromScancode(scancode), held);
    if (!text.empty()) {
      text_event(text);
    }
    key_event(SDL_KEYUP, scancode, SDL_GetKeyFromScancode(scancode), held);
    for (const auto& [bit, modifier_key] : kModifierKeys) {
      if ((mod & bit) != 0) {
        held = static_cast<Uint16>(held & ~bit);
        key_event(SDL_KEYUP, modifier_key, SDL_GetKeyFromScancode(modifier_key), held);
      }
    }
  }

  // ASCII text typed on a US keyboard: each character's key with its text.
  void type(std::string_view text) const {
    for (const char c : text) {
      if (c == '\r') {
        press(SDL_SCANCODE_RETURN);
        continue;
      }
      const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      const SDL_Scancode scancode = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(lower));
      const char one[2] = {c, 0};
      press(scancode, c != lower ? KMOD_LSHIFT : KMOD_NONE, one);
    }
  }

  void mouse_motion(int x, int y) const {
    SDL_Event event{};
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.windowID = window->window_id();
    event.motion.x = x;
    event.motion.y = y;
    push(event);
  }

  void mouse_button(Uint8 button, bool down, int x, int y) const {
    SDL_Event event{};
    event.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window->window_id();
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    push(event);
  }

  void close_window() const {
    SDL_Event event{};
    event.window.type = SDL_WINDOWEVENT;
    event.window.windowID = window->window_id();
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    push(event);
  }

  static constexpr std::pair<Uint16, SDL_Scancode> kModifierKeys[] = {
      {KMOD_LSHIFT, SDL_SCANCODE_LSHIFT},
      {KMOD_RSHIFT, SDL_SCANCODE_RSHIFT},
      {KMOD_LCTRL, SDL_SCANCODE_LCTRL},
      {KMOD_LALT, SDL_SCANCODE_LALT},
  };

  std::unique_ptr<WindowHost> window;
  std::int64_t clock_ms = 0;
  std::int64_t clock_step_ms = 1;
};
