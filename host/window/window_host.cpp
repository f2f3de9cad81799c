#include "host/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "host/window/window_audio.h"
#include "host/window/window_icon.h"
#include "host/window/window_input.h"
#include "platform/bios_keyboard.h"
#include "platform/dos.h"
#include "platform/video.h"

namespace {

// The size of the picture that every mode fits: 4:3, as the PC's monitor.
constexpr PictureSize kMonitorPicture{640, 480};
constexpr PictureSize kSmallestWindow{320, 200};

// The project's icon on the window's title bar and in the task list; the
// surface only borrows the bytes, which SDL copies.
void set_window_icon(SDL_Window* window) {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(kWindowIcon.data()), kWindowIconSize, kWindowIconSize, 32,
      4 * kWindowIconSize, SDL_PIXELFORMAT_RGBA32);
  if (icon != nullptr) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
}

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

std::int64_t steady_ms() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  return duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The largest whole multiple of the 4:3 picture that the desktop holds, with
// room left for the window's frame.
PictureSize initial_window_size() {
  SDL_Rect usable{};
  int factor = 1;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    constexpr int kFrameAllowancePx = 64;
    factor = std::max(1, std::min(usable.w / kMonitorPicture.width_px,
                                  (usable.h - kFrameAllowancePx) / kMonitorPicture.height_px));
  }
  return {kMonitorPicture.width_px * factor, kMonitorPicture.height_px * factor};
}

// The rows of a picture among [first, end) that differ from the one shown,
// as runs [first, end).
std::vector<std::pair<int, int>> changed_rows(const std::vector<std::uint32_t>& picture,
                                              const std::vector<std::uint32_t>& shown, int width_px,
                                              int first, int end) {
  std::vector<std::pair<int, int>> runs;
  const int height = width_px > 0 ? static_cast<int>(picture.size()) / width_px : 0;
  for (int y = std::max(first, 0); y < std::min(end, height); ++y) {
    const auto row = static_cast<std::ptrdiff_t>(y) * width_px;
    if (std::equal(picture.begin() + row, picture.begin() + row + width_px, shown.begin() + row)) {
      continue;
    }
    if (!runs.empty() && runs.back().second == y) {
      runs.back().second = y + 1;
    } else {
      runs.emplace_back(y, y + 1);
    }
  }
  return runs;
}

// Copies rows [first, end) of the frame into the window's surface.
void copy_to_surface(const std::vector<std::uint32_t>& frame, PictureSize size,
                     SDL_Surface* surface, int first, int end) {
  const int width = std::min(size.width_px, surface->w);
  end = std::min(end, std::min(size.height_px, surface->h));
  if (first >= end || width <= 0) {
    return;
  }
  const std::uint32_t* in = frame.data() + static_cast<std::ptrdiff_t>(first) * size.width_px;
  auto* out = static_cast<std::uint8_t*>(surface->pixels) +
              static_cast<std::ptrdiff_t>(first) * surface->pitch;
  SDL_ConvertPixels(width, end - first, SDL_PIXELFORMAT_ARGB8888, in,
                    size.width_px * static_cast<int>(sizeof(std::uint32_t)),
                    surface->format->format, out, surface->pitch);
}

}  // namespace

// The picture is drawn on the CPU into the window's own surface, and only the
// rows that changed are sent to the display: a blinking cursor costs a few
// rows, not a frame.
struct WindowHost::Devices {
  std::unique_ptr<SDL_Window, WindowDeleter> window;
  VideoOutput output;                  // the adapter's frame
  std::vector<std::uint32_t> picture;  // the frame at picture_size, 0xAARRGGBB
  PictureSize picture_size;
  std::pair<int, int> changed{0, 0};  // picture rows drawn since they were last shown
  std::vector<std::uint32_t> shown;   // the picture as the window shows it
  PictureRect shown_rect;
  std::vector<std::uint32_t> frame;  // the whole window, 0xAARRGGBB
  PictureSize frame_size;
  WindowInput input;
  SpeakerOutput speaker;
};

std::unique_ptr<Host> make_window_host() { return WindowHost::open({}); }

std::unique_ptr<WindowHost> WindowHost::open(WindowHostOptions options) {
  auto host = std::make_unique<WindowHost>(OpenKey{}, std::move(options));
  if (!host->open_devices()) {
    std::fprintf(stderr, "quorvex: cannot open a window: %s\n", SDL_GetError());
    return nullptr;
  }
  return host;
}

WindowHost::WindowHost(OpenKey /*key*/, WindowHostOptions options) : options_(std::move(options)) {
  start_ms_ = steady_ms();
  start_time_of_day_cs_ = local_time_of_day_cs();
}

WindowHost::~WindowHost() { close_devices(); }

bool WindowHost::open_devices() {
  SDL_SetHint(SDL_HINT_APP_NAME, "Quorvex");
  // The window's own surface, sent to the display row by row: SDL's GL
  // texture in its place would redraw the whole window for every change.
  // (The environment variable still decides when it is set.)
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    return false;
  }
  // Without a display SDL falls back on drivers that show nothing; those
  // count only when asked for by name (as the tests do).
  const char* current = SDL_GetCurrentVideoDriver();
  const std::string_view driver = current != nullptr ? current : "";
  if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    SDL_Quit();
    SDL_SetError("no display (neither DISPLAY nor WAYLAND_DISPLAY leads to one)");
    return false;
  }
  devices_ = std::make_unique<Devices>();
  const PictureSize size =
      options_.window_size.width_px > 0 ? options_.window_size : initial_window_size();
  devices_->window.reset(SDL_CreateWindow("Quorvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          size.width_px, size.height_px,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!devices_->window || SDL_GetWindowSurface(devices_->window.get()) == nullptr) {
    devices_.reset();
    SDL_Quit();
    return false;
  }
  SDL_SetWindowMinimumSize(devices_->window.get(), kSmallestWindow.width_px,
                           kSmallestWindow.height_px);
  set_window_icon(devices_->window.get());
  devices_->speaker.open();
  SDL_StartTextInput();
  return true;
}

void WindowHost::close_devices() {
  if (!devices_) {
    return;
  }
  devices_->speaker.close();
  devices_.reset();
  SDL_Quit();
}

std::int64_t WindowHost::clock_ms() {
  if (options_.clock_ms) {
    return options_.clock_ms();
  }
  return steady_ms() - start_ms_;
}

// The local time at the start, advanced by the process clock: the two never
// disagree, and a wait on the time of day ends as a wait on the clock does.
std::uint32_t WindowHost::time_of_day_cs() {
  constexpr std::int64_t kDayCs = 8640000;
  const std::int64_t cs = start_time_of_day_cs_ + std::max<std::int64_t>(clock_ms(), 0) / 10;
  return static_cast<std::uint32_t>(cs % kDayCs);
}

void WindowHost::speaker(bool on, std::uint32_t frequency_hz) {
  if (quitting_ || !devices_) {
    return;
  }
  // What the program drew before the tone is shown first: the tone is heard
  // with the screen that caused it, and drawing takes nothing from its length.
  if (on) {
    present_if_changed();
  }
  devices_->speaker.set(on, frequency_hz, clock_ms());
}

void WindowHost::exit(int code) {
  quitting_ = true;
  close_devices();
  std::fflush(nullptr);
  if (options_.on_exit) {
    options_.on_exit(code);
  }
  std::exit(code);
}

void WindowHost::idle(IdleKind kind) {
  if (quitting_ || !devices_) {
    return;
  }
  if (options_.on_idle) {
    options_.on_idle();
  }
  InputQueue& input = devices_->input.queue();
  input.poll(kind);
  present_if_changed();
  const std::int64_t now = clock_ms();
  input.hand_over(now);
  handle_events(kind, now);
  if (devices_) {
    input.hand_over(clock_ms());
  }
}

void WindowHost::handle_events(IdleKind kind, std::int64_t now) {
  // The window changes by itself only where the cursor or a cell blinks; the
  // speaker has its device to close once silent.
  devices_->speaker.idle(now);
  std::int64_t next_change = next_blink_change_ms(devices_->output.frame(), now);
  const std::int64_t speaker_change = devices_->speaker.next_change_ms();
  if (speaker_change >= 0 && (next_change < 0 || speaker_change < next_change)) {
    next_change = speaker_change;
  }
  SDL_Event event;
  bool any =
      SDL_WaitEventTimeout(
          &event, devices_->input.queue().sleep_ms(
                      kind, now, next_change < 0 ? InputQueue::kNoChange : next_change)) != 0;
  const PictureRect picture = picture_in_window();
  bool close = false;
  while (any) {
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
      close = true;
    } else if (event.type == SDL_WINDOWEVENT &&
               (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      window_stale_ = true;
    }
    devices_->input.take(event, picture);
    any = SDL_PollEvent(&event) != 0;
  }
  if (close) {
    // Closing the window is Quit: the exit routines restore the screen, then
    // the host ends the process with code 0.
    quitting_ = true;
    dos_exit(0);
  }
}

void WindowHost::present_if_changed() {
  if (refresh_picture() || window_stale_) {
    present();
  }
}

// Brings the picture up to date with the adapter's frame: the rows that
// changed (the blinking cells and the cursor when only the phase turned).
// Returns whether any was drawn.
bool WindowHost::refresh_picture() {
  Devices& d = *devices_;
  const FrameChange change = d.output.update(video_state(), clock_ms());
  if (!change.any() && !picture_stale_) {
    return false;
  }
  const VideoFrame& frame = d.output.frame();
  const bool all = picture_stale_ || change.colors;
  const auto [first, end] = draw_picture_rows(frame, all ? 0 : change.first_row,
                                              all ? frame.height_px : change.end_row, d.picture);
  d.picture_size = picture_size(frame);
  if (d.changed.second <= d.changed.first) {
    d.changed = {first, end};
  } else {
    d.changed = {std::min(d.changed.first, first), std::max(d.changed.second, end)};
  }
  picture_stale_ = false;
  return true;
}

void WindowHost::present() {
  Devices& d = *devices_;
  SDL_Surface* surface = SDL_GetWindowSurface(d.window.get());
  const bool exposed = window_stale_;
  window_stale_ = false;
  if (surface == nullptr) {
    return;
  }
  const PictureSize output{surface->w, surface->h};
  const PictureRect rect = picture_rect(d.picture_size, output);
  // Rows that changed are enough, unless the window or the picture's place
  // in it changed, or the picture is shrunk (its rows then blend).
  const bool whole = exposed || output != d.frame_size || rect != d.shown_rect ||
                     d.shown.size() != d.picture.size() || rect.width_px < d.picture_size.width_px;
  std::vector<SDL_Rect> updates;
  if (whole) {
    d.frame.assign(static_cast<std::size_t>(output.width_px) * output.height_px, 0xFF000000U);
    d.frame_size = output;
    scale_picture(d.picture, d.picture_size, rect, d.frame.data(), output.width_px, 0,
                  d.picture_size.height_px);
    d.shown = d.picture;
    d.changed = {0, 0};
  } else {
    const int factor = rect.width_px / std::max(d.picture_size.width_px, 1);
    for (const auto& [first, end] : changed_rows(d.picture, d.shown, d.picture_size.width_px,
                                                 d.changed.first, d.changed.second)) {
      scale_picture(d.picture, d.picture_size, rect, d.frame.data(), output.width_px, first, end);
      updates.push_back({rect.x, rect.y + first * factor, rect.width_px, (end - first) * factor});
      const auto row = static_cast<std::ptrdiff_t>(d.picture_size.width_px);
      std::copy(d.picture.begin() + first * row, d.picture.begin() + end * row,
                d.shown.begin() + first * row);
    }
    d.changed = {0, 0};
    if (updates.empty()) {
      return;
    }
  }
  d.shown_rect = rect;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    return;
  }
  if (whole) {
    copy_to_surface(d.frame, output, surface, 0, output.height_px);
  } else {
    for (const SDL_Rect& update : updates) {
      copy_to_surface(d.frame, output, surface, update.y, update.y + update.h);
    }
  }
  if (SDL_MUSTLOCK(surface)) {
    SDL_UnlockSurface(surface);
  }
  if (whole) {
    SDL_UpdateWindowSurface(d.window.get());
  } else {
    SDL_UpdateWindowSurfaceRects(d.window.get(), updates.data(), static_cast<int>(updates.size()));
  }
}

PictureSize WindowHost::output_size() const {
  SDL_Surface* surface = SDL_GetWindowSurface(devices_->window.get());
  return surface != nullptr ? PictureSize{surface->w, surface->h} : PictureSize{};
}

PictureRect WindowHost::picture_in_window() const {
  if (!devices_) {
    return {};
  }
  // Mouse positions come in window coordinates, which may differ from the
  // surface's pixels on a high-density display.
  const PictureSize output = output_size();
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(devices_->window.get(), &width, &height);
  const PictureRect rect = picture_rect(picture_size(video_state()), output);
  if (output.width_px <= 0 || output.height_px <= 0) {
    return rect;
  }
  const double sx = static_cast<double>(width) / output.width_px;
  const double sy = static_cast<double>(height) / output.height_px;
  return {static_cast<int>(rect.x * sx), static_cast<int>(rect.y * sy),
          std::max(1, static_cast<int>(rect.width_px * sx)),
          std::max(1, static_cast<int>(rect.height_px * sy))};
}

WindowPixels WindowHost::read_window() {
  WindowPixels pixels;
  if (!devices_) {
    return pixels;
  }
  present_if_changed();
  SDL_Surface* surface = SDL_GetWindowSurface(devices_->window.get());
  if (surface == nullptr || (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)) {
    return pixels;
  }
  pixels.size = {surface->w, surface->h};
  pixels.argb.resize(static_cast<std::size_t>(surface->w) * surface->h);
  SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                    surface->pitch, SDL_PIXELFORMAT_ARGB8888, pixels.argb.data(),
                    surface->w * static_cast<int>(sizeof(std::uint32_t)));
  if (SDL_MUSTLOCK(surface)) {
    SDL_UnlockSurface(surface);
  }
  return pixels;
}

std::uint32_t WindowHost::window_id() const {
  return devices_ ? SDL_GetWindowID(devices_->window.get()) : 0;
}

void WindowHost::set_window_size(PictureSize size) {
  if (devices_) {
    SDL_SetWindowSize(devices_->window.get(), size.width_px, size.height_px);
    window_stale_ = true;
  }
}

int WindowHost::audio_sample_rate() const { return devices_ ? devices_->speaker.sample_rate() : 0; }

bool WindowHost::input_waiting() const { return devices_ && !devices_->input.queue().empty(); }
