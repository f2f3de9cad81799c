// window_smoke: the real `quorvex --window` on an X display (run it under
// xvfb-run). It waits for the main menu, types a point count with xdotool,
// reads the window back with xwd, reads the text screen off its pixels with
// the 8x16 glyphs, and checks that the count is shown; then it quits with
// Ctrl+Q and expects exit code 0.
//
//   xvfb-run -a window_smoke path/to/quorvex
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/picture/picture.h"
#include "platform/fonts/fonts.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);

struct PipeCloser {
  void operator()(FILE* pipe) const { pclose(pipe); }
};

// Runs a shell command of this test's own and returns what it printed.
std::optional<std::string> output_of(const std::string& command) {
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) {
    return std::nullopt;
  }
  std::string out;
  char buffer[4096];
  for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
    out.append(buffer, n);
  }
  return out;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// --- The screenshot: an XWD image of the window ---------------------------

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row
  [[nodiscard]] std::uint32_t at(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * width + x];
  }
};

std::uint32_t big_endian_32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// One colour component of a pixel through its mask, on the 0..255 scale.
std::uint32_t component(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) {
    return 0;
  }
  int shift = 0;
  while (((mask >> shift) & 1U) == 0) {
    ++shift;
  }
  const std::uint32_t top = mask >> shift;
  return ((pixel & mask) >> shift) * 255U / top;
}

// ZPixmap images of 24 or 32 bits a pixel on a TrueColor visual, as Xvfb gives.
std::optional<Screenshot> parse_xwd(const std::string& file) {
  constexpr std::size_t kHeaderFields = 25;
  if (file.size() < kHeaderFields * 4) {
    return std::nullopt;
  }
  std::uint32_t header[kHeaderFields];
  for (std::size_t i = 0; i < kHeaderFields; ++i) {
    header[i] = big_endian_32(file, i * 4);
  }
  const std::uint32_t header_size = header[0];
  const std::uint32_t format = header[2];
  const int width = static_cast<int>(header[4]);
  const int height = static_cast<int>(header[5]);
  const bool msb_first = header[7] == 1;
  const std::uint32_t bits_per_pixel = header[11];
  const std::uint32_t bytes_per_line = header[12];
  const std::uint32_t masks[3] = {header[14], header[15], header[16]};
  const std::uint32_t colors = header[19];
  const std::size_t data = header_size + static_cast<std::size_t>(colors) * 12;
  if (format != 2 || (bits_per_pixel != 24 && bits_per_pixel != 32) ||
      file.size() < data + static_cast<std::size_t>(bytes_per_line) * height) {
    return std::nullopt;
  }
  Screenshot shot{width, height, {}};
  shot.rgb.resize(static_cast<std::size_t>(width) * height);
  const std::size_t bytes = bits_per_pixel / 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = data + static_cast<std::size_t>(y) * bytes_per_line + x * bytes;
      std::uint32_t pixel = 0;
      for (std::size_t i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned char>(file[at + (msb_first ? i : bytes - 1 - i)]);
        pixel = pixel << 8 | byte;
      }
      shot.rgb[static_cast<std::size_t>(y) * width + x] = component(pixel, masks[0]) << 16 |
                                                          component(pixel, masks[1]) << 8 |
                                                          component(pixel, masks[2]);
    }
  }
  return shot;
}

std::optional<Screenshot> screenshot(const std::string& window) {
  const std::optional<std::string> file = output_of("xwd -silent -id " + window);
  return file ? parse_xwd(*file) : std::nullopt;
}

// --- The text screen read off the picture ----------------------------------

// The 80x25 characters of a text-mode picture: each cell matched against the
// 8x16 glyphs, its most frequent colour taken as the background.
std::vector<std::string> read_text_screen(const Screenshot& shot) {
  const PictureRect rect = picture_rect({640, 400}, {shot.width, shot.height});
  const Font& font = font_8x16();
  std::vector<std::string> rows;
  for (int row = 0; row < 25; ++row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
      std::uint32_t samples[16][8];
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
          const int px = column * 8 + x;
          const int py = row * 16 + y;
          samples[y][x] = shot.at(rect.x + (2 * px + 1) * rect.width_px / 1280,
                                  rect.y + (2 * py + 1) * rect.height_px / 800);
        }
      }
      const std::uint32_t background = samples[0][0];
      char found = '?';
      for (int code = 0; code < 256 && found == '?'; ++code) {
        const auto character = static_cast<std::uint8_t>((code + 0x20) % 256);
        bool same = true;
        for (int y = 0; y < 16 && same; ++y) {
          for (int x = 0; x < 8 && same; ++x) {
            same = font.pixel(character, x, y) == (samples[y][x] != background);
          }
        }
        if (same) {
          found = static_cast<char>(character);
        }
      }
      text.push_back(found);
    }
    rows.push_back(text);
  }
  return rows;
}

// Screens until one satisfies `ready`; the last one read is kept in `screen`.
bool wait_for_screen(const std::string& window, std::vector<std::string>& screen,
                     const std::function<bool(const std::vector<std::string>&)>& ready) {
  const Clock::time_point end = Clock::now() + kPatience;
  while (Clock::now() < end) {
    if (const std::optional<Screenshot> shot = screenshot(window)) {
      screen = read_text_screen(*shot);
      if (ready(screen)) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

void print_screen(const std::vector<std::string>& screen) {
  for (const std::string& row : screen) {
    std::printf("|%s|\n", row.c_str());
  }
}

std::optional<int> wait_for_exit(pid_t pid) {
  const Clock::time_point end = Clock::now() + kPatience;
  while (Clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

int fail(const char* what, pid_t pid) {
  std::printf("window_smoke: %s\n", what);
  if (pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: window_smoke path/to/quorvex\n", stderr);
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  char window_option[] = "--window";
  char* const arguments[] = {argv[1], window_option, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[1], nullptr, nullptr, arguments, environ) != 0) {
    return fail("cannot start quorvex", 0);
  }
  const std::optional<std::string> found =
      output_of("timeout 20 xdotool search --sync --onlyvisible --name '^Quorvex$' | head -n 1");
  if (!found || found->empty()) {
    return fail("no window named Quorvex appeared", pid);
  }
  const std::string window = found->substr(0, found->find('\n'));
  std::vector<std::string> screen;
  if (!wait_for_screen(window, screen, [](const auto& s) { return s[0].starts_with("Quorvex"); })) {
    print_screen(screen);
    return fail("the main menu did not appear", pid);
  }
  if (!run("xdotool windowfocus --sync " + window + " type --delay 50 4") ||
      !run("xdotool key --delay 50 Return")) {
    return fail("xdotool could not type", pid);
  }
  const auto count_shown = [](const auto& s) {
    return s[4].substr(1).starts_with("Number of Data Points = 4 ");
  };
  if (!wait_for_screen(window, screen, count_shown)) {
    print_screen(screen);
    return fail("the typed count is not on the screen", pid);
  }
  // Esc leaves the point editor, Ctrl+Q quits.
  if (!run("xdotool key --delay 100 Escape ctrl+q")) {
    return fail("xdotool could not type", pid);
  }
  const std::optional<int> code = wait_for_exit(pid);
  if (!code) {
    return fail("quorvex did not exit after Ctrl+Q", pid);
  }
  if (*code != 0) {
    std::printf("window_smoke: quorvex exited with %d\n", *code);
    return 1;
  }
  std::puts("window_smoke: the count typed into the window is on its screen; Quit gave 0");
  return 0;
}
