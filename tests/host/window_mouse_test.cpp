// The mouse of the window host: window positions in the driver's coordinates
// of the current mode, and the buttons as get_event and its chord rules see
// them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "platform/bios_keyboard.h"
#include "platform/gfx/gfx.h"
#include "platform/mouse_driver.h"
#include "tests/host/window_support.h"

namespace {

using WindowMouseTest = WindowHostTest;

struct Click {
  EventCode event;
  MousePress press;
};

Click next_click() {
  std::int16_t x = 0;
  std::int16_t y = 0;
  Click click{get_event(EVENT_WAIT, &x, &y), {}};
  click.press = mouse_driver_press_info(0);
  return click;
}

TEST_F(WindowMouseTest, WindowPositionsMapToDriverCoordinatesOfTheMode) {
  struct Case {
    const char* name;
    std::int16_t mode;
    PictureSize window_size;
    int x;
    int y;
    DriverPoint expected;
  };
  // 1280x960: text and mode 6 are 640x400 doubled with 80 rows of border
  // above and below; modes 17 and 15 fill it at factor 2. 1000x700 holds the
  // text picture once, centred at (180, 150). Mode 8's 720x540 fits once in
  // 1280x960, at (280, 210).
  const std::vector<Case> cases{
      {"text, cell row 5 column 26", 3, {1280, 960}, 410, 80 + 4 * 32 + 16, {205, 36}},
      {"text, bottom right cell", 3, {1280, 960}, 1279, 879, {639, 199}},
      {"text, above the picture", 3, {1280, 960}, 100, 10, {50, 0}},
      {"text, smaller window", 3, {1000, 700}, 180 + 411, 150 + 73, {411, 36}},
      {"mode 17", 17, {1280, 960}, 1001, 501, {500, 250}},
      {"mode 15", 15, {1280, 960}, 640, 480, {320, 175}},
      {"mode 6", 6, {1280, 960}, 640, 80 + 400, {320, 100}},
      {"mode 8", 8, {1280, 960}, 280 + 360, 210 + 270, {360, 174}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_window(c.window_size);
    if (c.mode != 3) {
      ASSERT_NE(gfx_set_video_mode(c.mode), 0);
    }
    mouse_reset();
    mouse_motion(c.x, c.y);
    pc_idle(IdleKind::kInput);
    EXPECT_EQ((DriverPoint{mouse_driver_x(), mouse_driver_y()}), c.expected);
    mouse_button(SDL_BUTTON_LEFT, true, c.x, c.y);
    mouse_button(SDL_BUTTON_LEFT, false, c.x, c.y);
    const Click click = next_click();
    EXPECT_EQ(click.event, EVENT_LEFT_CLICK);
    EXPECT_EQ(click.press.count, 1);
    EXPECT_EQ((DriverPoint{click.press.x, click.press.y}), c.expected);
    pc_attach_host(nullptr);
    window.reset();
    pc_reset();
  }
}

// A chord is two buttons still held when the short wait after the first
// press ends, as a hand holds them.
TEST_F(WindowMouseTest, ButtonsBecomeEventsAndTwoHeldTogetherAreOneChord) {
  open_window();
  mouse_reset();
  struct Case {
    const char* name;
    std::vector<Uint8> buttons;
    EventCode expected;
  };
  const std::vector<Case> cases{
      {"left", {SDL_BUTTON_LEFT}, EVENT_LEFT_CLICK},
      {"right", {SDL_BUTTON_RIGHT}, EVENT_RIGHT_CLICK},
      {"middle", {SDL_BUTTON_MIDDLE}, EVENT_MIDDLE_CLICK},
      {"left and right", {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT}, EVENT_CHORD},
      {"right and left", {SDL_BUTTON_RIGHT, SDL_BUTTON_LEFT}, EVENT_CHORD},
      {"a side button, then left", {SDL_BUTTON_X1, SDL_BUTTON_LEFT}, EVENT_LEFT_CLICK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Uint8 button : c.buttons) {
      mouse_button(button, true, 640, 480);
    }
    EXPECT_EQ(next_click().event, c.expected);
    for (const Uint8 button : c.buttons) {
      mouse_button(button, false, 640, 480);
    }
    flush_input();
    EXPECT_EQ(mouse_driver_buttons(), 0);
  }
}

// As a hand presses them while the program waits: the second button 0 to 60
// ms after the first, in either order, both held 150 ms, is the chord (the
// wait for a press seen while waiting is 100 ms of the clock).
TEST_F(WindowMouseTest, TwoButtonsPressedUpTo60MsApartWhileTheProgramWaitsAreTheChord) {
  open_window();
  mouse_reset();
  for (const int gap_ms : {0, 10, 30, 60}) {
    for (const auto& [first, second] : {std::pair{SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT},
                                        std::pair{SDL_BUTTON_RIGHT, SDL_BUTTON_LEFT}}) {
      SCOPED_TRACE("gap " + std::to_string(gap_ms) + " ms, first button " + std::to_string(first));
      // Pressed once the program waits, at the window's idles, on its clock.
      std::int64_t pressed_ms = -1;
      int step = 0;
      on_idle = [&, first = first, second = second] {
        if (step == 0) {
          mouse_button(first, true, 640, 480);
          pressed_ms = clock_ms;
          step = 1;
        } else if (step == 1 && clock_ms >= pressed_ms + gap_ms) {
          mouse_button(second, true, 640, 480);
          step = 2;
        } else if (step == 2 && clock_ms >= pressed_ms + gap_ms + 150) {
          mouse_button(first, false, 640, 480);
          mouse_button(second, false, 640, 480);
          step = 3;
        }
      };
      EXPECT_EQ(next_click().event, EVENT_CHORD);
      on_idle = [&] {
        if (step == 2 && clock_ms >= pressed_ms + gap_ms + 150) {
          mouse_button(first, false, 640, 480);
          mouse_button(second, false, 640, 480);
          step = 3;
        }
      };
      flush_input();
      on_idle = nullptr;
      EXPECT_EQ(mouse_driver_buttons(), 0);
    }
  }
}

TEST_F(WindowMouseTest, ShiftHeldWithAClickIsInTheEvent) {
  open_window();
  mouse_reset();
  key_event(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
  mouse_button(SDL_BUTTON_LEFT, true, 10, 100);
  EXPECT_EQ(next_click().event, EVENT_LEFT_BUTTON | EVENT_SHIFT);
  mouse_button(SDL_BUTTON_LEFT, false, 10, 100);
  key_event(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_NONE);
  flush_input();
  EXPECT_EQ(bios_shift_state(), 0);
}

}  // namespace
