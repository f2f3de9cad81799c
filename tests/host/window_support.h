// The window host on SDL's offscreen video driver, with input injected as the
// SDL events a desktop would send.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "host/window/window_host.h"
#include "platform/fonts/fonts.h"
#include "platform/pc.h"
#include "platform/video.h"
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
    // The window's own surface, never a GL texture in its place (the GL
    // driver's libraries, unloaded at SDL_Quit, leave allocations that the
    // leak checker of the sanitizer build reports).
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
    options.on_idle = [this] {
      if (on_idle) {
        on_idle();
      }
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
  std::function<void()> on_idle;  // run at the start of every idle of the host
};

// --- What the window must show ----------------------------------------------

inline std::uint32_t expected_argb(Rgb6 color) {
  const auto eight = [](std::uint8_t six) {
    return static_cast<std::uint32_t>((six * 255 + 31) / 63);
  };
  return 0xFF000000U | eight(color.red) << 16 | eight(color.green) << 8 | eight(color.blue);
}

// Compares every pixel of the window with `expected` (given the offset into
// the picture) inside `rect` and with black around it; reports the first few
// differences.
template <typename Expected>
void expect_window(const WindowPixels& pixels, PictureRect rect, Expected expected) {
  int wrong = 0;
  for (int y = 0; y < pixels.size.height_px; ++y) {
    for (int x = 0; x < pixels.size.width_px; ++x) {
      const bool inside =
          x >= rect.x && y >= rect.y && x < rect.x + rect.width_px && y < rect.y + rect.height_px;
      const std::uint32_t want = inside ? expected(x - rect.x, y - rect.y) : 0xFF000000U;
      if (pixels.at(x, y) != want && ++wrong <= 5) {
        ADD_FAILURE() << "window pixel (" << x << ", " << y << ") is " << std::hex
                      << pixels.at(x, y) << ", expected " << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "window pixels that differ";
}

// The text screen of video_state() drawn with the 8x16 glyphs at every cell,
// doubled `rect.width_px / 640` times: each cell's character in its
// attribute's colours, blinking ones hidden in the dark phase, the cursor
// over the lines of its shape (an 8-line shape on the 16 lines) when shown.
inline void expect_window_shows_text(const WindowPixels& pixels, PictureRect rect, bool blink_shown,
                                     bool cursor_shown) {
  const VideoState& video = video_state();
  const Font& font = font_8x16();
  const int factor = rect.width_px / 640;
  const int start = (video.cursor_shape >> 8) & 0x3F;
  const int first_line = (start & 0x20) != 0 ? 99 : start * 2;
  const int last_line = std::min((video.cursor_shape & 0x1F) * 2 + 1, 15);
  const bool cursor_on = cursor_shown && video.cursor_visible;
  expect_window(pixels, rect, [&](int x, int y) {
    const int px = x / factor;
    const int py = y / factor;
    const int row = py / 16;
    const int column = px / 8;
    const TextCell cell = video_cell(row, column);
    const std::uint32_t background = expected_argb(video.colors[(cell.attribute >> 4) & 7]);
    const std::uint32_t foreground = expected_argb(video.colors[cell.attribute & 15]);
    const bool hidden = (cell.attribute & 0x80) != 0 && !blink_shown;
    const bool cursor = cursor_on && row == video.cursor_row && column == video.cursor_column &&
                        py % 16 >= first_line && py % 16 <= last_line;
    const bool ink = cursor || font.pixel(cell.character, px % 8, py % 16);
    return ink && !hidden ? foreground : background;
  });
}

// The framebuffer of video_state() through the colour table, its rows
// repeated to the picture's height (mode 6 doubled, modes 15 and 8 brought
// to 4:3), the picture scaled by a whole factor to `rect`.
inline void expect_window_shows_graphics(const WindowPixels& pixels, PictureRect rect) {
  const VideoState& video = video_state();
  const int factor = rect.width_px / video.width_px;
  const int picture_height = rect.height_px / factor;
  expect_window(pixels, rect, [&](int x, int y) {
    const int fy = (y / factor) * video.height_px / picture_height;
    return expected_argb(video.colors[video_pixel(x / factor, fy)]);
  });
}
