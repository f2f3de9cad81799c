#include "host/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "host/window/window_audio.h"
#include "host/window/window_input.h"
#include "platform/bios_keyboard.h"
#include "platform/dos.h"
#include "platform/video.h"

namespace {

// How long an idle poll sleeps waiting for input: a few milliseconds while the
// program waits for a key, one while it watches the clock.
constexpr int kInputWaitMs = 5;
constexpr int kClockWaitMs = 1;

// The size of the picture that every mode fits: 4:3, as the PC's monitor.
constexpr PictureSize kMonitorPicture{640, 480};
constexpr PictureSize kSmallestWindow{320, 200};

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};

std::int64_t steady_ms() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  return duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::uint32_t local_time_of_day_cs() {
  using std::chrono::system_clock;
  const system_clock::time_point now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  return static_cast<std::uint32_t>(local.tm_hour * 360000 + local.tm_min * 6000 +
                                    std::min(local.tm_sec, 59) * 100 + (ms.count() % 1000) / 10);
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

}  // namespace

struct WindowHost::Devices {
  std::unique_ptr<SDL_Window, WindowDeleter> window;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture;
  PictureSize texture_size;
  std::vector<std::uint32_t> picture;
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
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    return false;
  }
  devices_ = std::make_unique<Devices>();
  const PictureSize size =
      options_.window_size.width_px > 0 ? options_.window_size : initial_window_size();
  devices_->window.reset(SDL_CreateWindow("Quorvex", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          size.width_px, size.height_px,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (devices_->window) {
    SDL_SetWindowMinimumSize(devices_->window.get(), kSmallestWindow.width_px,
                             kSmallestWindow.height_px);
    devices_->renderer.reset(SDL_CreateRenderer(devices_->window.get(), -1, 0));
  }
  if (!devices_->renderer) {
    devices_.reset();
    SDL_Quit();
    return false;
  }
  devices_->speaker.open();
  SDL_StartTextInput();
  SDL_SetRenderDrawColor(devices_->renderer.get(), 0, 0, 0, 255);
  SDL_RenderClear(devices_->renderer.get());
  SDL_RenderPresent(devices_->renderer.get());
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
  present_if_changed();
  handle_events(kind);
  devices_->input.deliver(picture_in_window());
}

void WindowHost::handle_events(IdleKind kind) {
  const bool hurry = devices_->input.due();
  SDL_Event event;
  bool any = SDL_WaitEventTimeout(&event, hurry                      ? 0
                                          : kind == IdleKind::kClock ? kClockWaitMs
                                                                     : kInputWaitMs) != 0;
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
    devices_->input.take(event);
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
    draw();
    SDL_RenderPresent(devices_->renderer.get());
    window_stale_ = false;
  }
}

// Renders the screen again when it changed or, in text mode, when the blink
// or cursor phase turned. Returns whether it did.
bool WindowHost::refresh_picture() {
  const VideoState& video = video_state();
  const BlinkPhase phase = blink_phase(clock_ms());
  if (!picture_stale_ && video.serial == shown_serial_ &&
      (video.graphics || phase == shown_phase_)) {
    return false;
  }
  Devices& d = *devices_;
  render_picture(video, phase, d.picture);
  const PictureSize size = picture_size(video);
  if (!d.texture || size != d.texture_size) {
    d.texture.reset(SDL_CreateTexture(d.renderer.get(), SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, size.width_px, size.height_px));
    d.texture_size = size;
  }
  if (d.texture) {
    SDL_UpdateTexture(d.texture.get(), nullptr, d.picture.data(),
                      size.width_px * static_cast<int>(sizeof(std::uint32_t)));
  }
  shown_serial_ = video.serial;
  shown_phase_ = phase;
  picture_stale_ = false;
  return true;
}

void WindowHost::draw() {
  Devices& d = *devices_;
  SDL_SetRenderDrawColor(d.renderer.get(), 0, 0, 0, 255);
  SDL_RenderClear(d.renderer.get());
  if (!d.texture) {
    return;
  }
  const PictureRect rect = picture_rect(d.texture_size, output_size());
  // Whole factors are drawn pixel for pixel; a picture shrunk below its own
  // size is smoothed so that thin lines do not vanish.
  const bool shrunk = rect.width_px < d.texture_size.width_px;
  SDL_SetTextureScaleMode(d.texture.get(), shrunk ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  const SDL_Rect target{rect.x, rect.y, rect.width_px, rect.height_px};
  SDL_RenderCopy(d.renderer.get(), d.texture.get(), nullptr, &target);
}

PictureSize WindowHost::output_size() const {
  PictureSize size;
  SDL_GetRendererOutputSize(devices_->renderer.get(), &size.width_px, &size.height_px);
  return size;
}

PictureRect WindowHost::picture_in_window() const {
  if (!devices_) {
    return {};
  }
  // Mouse positions come in window coordinates, which differ from the
  // renderer's pixels on a high-density display.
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
  refresh_picture();
  draw();
  pixels.size = output_size();
  pixels.argb.resize(static_cast<std::size_t>(pixels.size.width_px) * pixels.size.height_px);
  SDL_RenderReadPixels(devices_->renderer.get(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                       pixels.argb.data(),
                       pixels.size.width_px * static_cast<int>(sizeof(std::uint32_t)));
  SDL_RenderPresent(devices_->renderer.get());
  window_stale_ = false;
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
