// The window host: the emulated PC in an SDL2 window of its own. The window
// shows the screen pixel for pixel (scaled), the keyboard and the mouse feed
// the BIOS and the mouse driver, the speaker sounds as a square wave, and
// closing the window is Quit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/picture/picture.h"
#include "platform/host.h"

// For quorvex --window: the host, or nullptr after a one-line message on
// stderr when no window can be opened.
std::unique_ptr<Host> make_window_host();

struct WindowHostOptions {
  // Called with the exit code once SDL is closed; the process then ends with
  // std::exit unless this does not return (tests throw from it).
  std::function<void(int)> on_exit;
  // The process clock in milliseconds; the real one when empty. The time of
  // day and the blink phases follow it.
  std::function<std::int64_t()> clock_ms;
  // Called at the start of every idle, before the screen is shown and input
  // is read (tests inject input from it as a person would, key by key).
  std::function<void()> on_idle;
  // Size of the window's client area; chosen from the display when 0.
  PictureSize window_size{};
};

// The window's pixels as read back from its surface.
struct WindowPixels {
  PictureSize size;
  std::vector<std::uint32_t> argb;  // row by row, 0xAARRGGBB
  [[nodiscard]] std::uint32_t at(int x, int y) const {
    return argb[static_cast<std::size_t>(y) * size.width_px + x];
  }
};

class WindowHost final : public Host {
 public:
  // Opens the window (and the audio device, when there is one); nullptr with
  // a message on stderr when SDL cannot open a window.
  static std::unique_ptr<WindowHost> open(WindowHostOptions options);

 private:
  struct OpenKey {
    explicit OpenKey() = default;
  };

 public:
  WindowHost(OpenKey key, WindowHostOptions options);
  ~WindowHost() override;

  void idle(IdleKind kind) override;
  void speaker(bool on, std::uint32_t frequency_hz) override;
  std::int64_t clock_ms() override;
  std::uint32_t time_of_day_cs() override;
  [[noreturn]] void exit(int code) override;

  // Draws the current screen into the window and reads the window back.
  WindowPixels read_window();
  // Where the picture sits in the window, in window pixels.
  [[nodiscard]] PictureRect picture_in_window() const;
  [[nodiscard]] std::uint32_t window_id() const;
  void set_window_size(PictureSize size);
  // Sample rate of the audio device, 0 when none opened.
  [[nodiscard]] int audio_sample_rate() const;
  // Input the shared queue still holds for the program.
  [[nodiscard]] bool input_waiting() const;

 private:
  struct Devices;
  bool open_devices();
  void close_devices();
  void handle_events(IdleKind kind, std::int64_t now_ms);
  void present_if_changed();
  bool refresh_picture();
  void present();
  [[nodiscard]] PictureSize output_size() const;

  WindowHostOptions options_;
  std::unique_ptr<Devices> devices_;
  std::int64_t start_ms_ = 0;
  std::uint32_t start_time_of_day_cs_ = 0;
  bool picture_stale_ = true;
  bool window_stale_ = true;
  bool quitting_ = false;
};
