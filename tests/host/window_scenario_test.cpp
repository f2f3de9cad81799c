// The typical piece of work, typed into the window as the key events of a
// desktop: the count, the eight values, the best fit, the plot and back,
// then the window closed. At each stop the window's pixels are the screen.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_cycle.h"
#include "host/script/script_host.h"
#include "platform/bios_keyboard.h"
#include "state/state.h"
#include "tests/host/window_support.h"

namespace {

// The program was still waiting for input long after the last stroke.
struct Stalled {};

class WindowScenarioTest : public WindowHostTest {
 protected:
  // A hand at the keys: each stroke goes to the window once the keyboard
  // buffer and the host's queue are empty and a moment after the one before,
  // as the program's field edits expect of a person.
  static constexpr std::int64_t kStrokeGapMs = 10;
  static constexpr std::int64_t kPatienceMs = 60000;

  void SetUp() override {
    WindowHostTest::SetUp();
    on_idle = [this] { next_stroke(); };
  }

  void next_stroke() {
    if (strokes_.empty()) {
      if (clock_ms > due_ms_ + kPatienceMs) {
        throw Stalled{};
      }
      return;
    }
    if (bios_key_count() != 0 || window->input_waiting() || clock_ms < due_ms_) {
      return;
    }
    const std::function<void()> stroke = std::move(strokes_.front());
    strokes_.pop_front();
    due_ms_ = clock_ms + kStrokeGapMs;
    stroke();
  }

  void typed(std::string_view text) {
    for (const char c : text) {
      strokes_.emplace_back([this, c] { type(std::string_view(&c, 1)); });
    }
  }
  void pressed(SDL_Scancode scancode, Uint16 mod = KMOD_NONE) {
    strokes_.emplace_back([this, scancode, mod] { press(scancode, mod); });
  }
  // A look at the window once the program has dealt with what came before.
  void then_check(std::function<void()> check) {
    strokes_.emplace_back([] {});
    strokes_.emplace_back([this, check = std::move(check)] {
      SCOPED_TRACE("at the stop after " + std::to_string(stops_) + " earlier ones");
      ++stops_;
      check();
    });
  }

  void expect_text_screen_shown() {
    const BlinkPhase phase = blink_phase(clock_ms);
    clock_step_ms = 0;  // the picture is drawn in this phase
    expect_window_shows_text(window->read_window(), {0, 80, 1280, 800}, phase.characters_shown,
                             phase.cursor_shown);
    clock_step_ms = 1;
  }

  int run_program_in_window() {
    try {
      const char* argv[] = {"quorvex"};
      program_entry(1, argv);
    } catch (const WindowExit& exit) {
      return exit.code;
    } catch (const Stalled&) {
      ADD_FAILURE() << "the program waited for input after the last stroke";
    }
    return -1;
  }

  std::deque<std::function<void()>> strokes_;
  std::int64_t due_ms_ = 0;
  int stops_ = 0;
};

TEST_F(WindowScenarioTest, TypicalPieceOfWorkTypedIntoTheWindow) {
  open_window({1280, 960});
  typed("4\r");
  then_check([this] {
    EXPECT_EQ(ScriptHost::text_at(5, 2, 25), "Number of Data Points = 4");
    expect_text_screen_shown();
  });
  typed("1\r2.1\r2\r3.9\r3\r6.2\r4\r7.8\r");
  pressed(SDL_SCANCODE_F3);
  for (int i = 0; i < 5; ++i) {
    pressed(SDL_SCANCODE_DOWN);
  }
  pressed(SDL_SCANCODE_RETURN);
  then_check([this] {
    EXPECT_EQ(app_state.data.x_values, (std::vector<float>{1, 2, 3, 4})) << "no key was lost";
    EXPECT_EQ(app_state.data.y_values, (std::vector<float>{2.1F, 3.9F, 6.2F, 7.8F}));
    EXPECT_EQ(ScriptHost::cell_byte(9, 43), 0x07) << "Best Fit Curve is chosen";
    expect_text_screen_shown();
  });
  pressed(SDL_SCANCODE_P, KMOD_LCTRL);
  then_check([this] {
    EXPECT_FALSE(video_state().graphics) << "the Plot Information Menu";
    expect_text_screen_shown();
  });
  pressed(SDL_SCANCODE_RETURN);
  then_check([this] {
    ASSERT_TRUE(video_state().graphics);
    EXPECT_EQ(video_state().mode, 17);
    expect_window_shows_graphics(window->read_window(), {0, 0, 1280, 960});
  });
  pressed(SDL_SCANCODE_ESCAPE);
  then_check([this] {
    EXPECT_FALSE(video_state().graphics);
    EXPECT_EQ(ScriptHost::text_at(5, 2, 25), "Number of Data Points = 4");
    expect_text_screen_shown();
  });
  strokes_.emplace_back([this] { close_window(); });

  EXPECT_EQ(run_program_in_window(), 0);
  EXPECT_EQ(stops_, 5);
  // The restore at exit ran: the text mode of the start, the cursor shown.
  EXPECT_EQ(video_state().mode, 3);
  EXPECT_TRUE(video_state().cursor_visible);
}

// The same work typed ahead in one go (a paste, or a fast typist before the
// program catches up): every key reaches its field, past the flushes between
// the fields, and the Ctrl+Q at the end quits.
TEST_F(WindowScenarioTest, WorkTypedAheadInOneGoReachesEveryField) {
  open_window({1280, 960});
  strokes_.emplace_back([this] {
    type("4\r1\r2.1\r2\r3.9\r3\r6.2\r4\r7.8\r");
    press(SDL_SCANCODE_Q, KMOD_LCTRL);
  });
  EXPECT_EQ(run_program_in_window(), 0);
  EXPECT_EQ(app_state.data.x_values, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(app_state.data.y_values, (std::vector<float>{2.1F, 3.9F, 6.2F, 7.8F}));
}

}  // namespace
