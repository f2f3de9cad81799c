// The window host's life: closing the window is Quit, and the speaker is a
// square wave written by SDL's disk audio driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "host/window/window_audio.h"
#include "platform/dos.h"
#include "platform/ports.h"
#include "tests/host/window_support.h"

namespace {

using WindowQuitTest = WindowHostTest;

bool restored_with_window_open = false;
WindowHost* open_host = nullptr;

void restore_routine() { restored_with_window_open = open_host->window_id() != 0; }

TEST_F(WindowQuitTest, ClosingTheWindowRunsTheExitRoutinesThenExitsWithZero) {
  open_window();
  restored_with_window_open = false;
  open_host = window.get();
  dos_atexit(restore_routine);
  close_window();
  int code = -1;
  try {
    std::int16_t x = 0;
    std::int16_t y = 0;
    get_event(EVENT_WAIT, &x, &y);
  } catch (const WindowExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(restored_with_window_open);
  EXPECT_EQ(window->window_id(), 0U) << "SDL is closed before the process ends";
}

// SDL falls back on its offscreen driver when there is no display: the host
// must not run the program in a window nobody can see.
TEST_F(WindowQuitTest, WithoutADisplayNoWindowOpens) {
  std::vector<std::pair<std::string, std::string>> kept;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const char* value = std::getenv(name)) {
      kept.emplace_back(name, value);
    }
    unsetenv(name);
  }
  unsetenv("SDL_VIDEODRIVER");
  const std::unique_ptr<WindowHost> none = WindowHost::open({});
  for (const auto& [name, value] : kept) {
    setenv(name.c_str(), value.c_str(), 1);
  }
  EXPECT_EQ(none, nullptr);
}

class WindowSpeakerTest : public WindowHostTest {
 protected:
  void SetUp() override {
    // One file per test process: ctest runs the tests side by side.
    audio_file_ = std::filesystem::path(::testing::TempDir()) /
                  ("quorvex_window_speaker_" + std::to_string(getpid()) + ".raw");
    std::filesystem::remove(audio_file_);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audio_file_.c_str(), 1);
    WindowHostTest::SetUp();
  }
  void TearDown() override {
    WindowHostTest::TearDown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::filesystem::remove(audio_file_);
  }

  std::vector<std::int16_t> samples() const {
    std::ifstream in(audio_file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> result(bytes.size() / 2);
    std::memcpy(result.data(), bytes.data(), result.size() * 2);
    return result;
  }

  std::filesystem::path audio_file_;
};

// The program's beep: timer channel 2 at divisor 745, the gate on for 100 ms
// of the process clock, then the speaker bits put back.
void beep_1600_hz_for_100_ms() {
  port_out(0x43, 0xB6);
  port_out(0x42, 745 & 0xFF);
  port_out(0x42, 745 >> 8);
  const std::uint8_t kept = port_in(0x61);
  port_out(0x61, kept | 0x03);
  const std::int32_t end = dos_clock_ms() + 100;
  while (dos_clock_ms() < end) {
  }
  port_out(0x61, kept);
}

// One beep through a window of its own, as the device wrote it: its length in
// seconds and its rising edges.
struct Tone {
  double duration_s = 0;
  int rising_edges = 0;
};

TEST_F(WindowSpeakerTest, BeepIsA1600HzSquareWaveLasting100Ms) {
  // The injected clock: the tone lasts 100 ms of the process clock whatever
  // the load on the machine, and the device writes it out in its own time.
  // While the tone sounds the device keeps handing out the wave, so a thread
  // held up for longer than the tone lengthens it: a tone too long is beeped
  // again, a few times at most; one too short or of the wrong pitch is not.
  Tone tone;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::filesystem::remove(audio_file_);
    open_window({640, 480});
    pc_attach_host(window.get());
    const int rate = window->audio_sample_rate();
    ASSERT_GT(rate, 0) << "the disk audio driver opens";
    beep_1600_hz_for_100_ms();
    // Wait (up to 10 s on a loaded machine) until the device has written
    // 50 ms of silence after where the tone must end.
    for (int waited_ms = 0; waited_ms < 10000; waited_ms += 20) {
      SDL_Delay(20);
      const std::vector<std::int16_t> wave = samples();
      const auto first_sound =
          std::find_if(wave.begin(), wave.end(), [](std::int16_t v) { return v != 0; });
      if (first_sound != wave.end() &&
          wave.end() - first_sound > static_cast<std::ptrdiff_t>(rate * 0.150)) {
        break;
      }
    }
    pc_attach_host(nullptr);
    window.reset();

    const std::vector<std::int16_t> wave = samples();
    std::size_t first = wave.size();
    std::size_t last = 0;
    tone.rising_edges = 0;
    for (std::size_t i = 0; i < wave.size(); ++i) {
      if (wave[i] != 0) {
        first = std::min(first, i);
        last = i;
      }
      if (wave[i] > 0 && (i == 0 || wave[i - 1] <= 0)) {
        ++tone.rising_edges;
      }
    }
    ASSERT_LT(first, wave.size()) << "the tone was written";
    tone.duration_s = static_cast<double>(last - first + 1) / rate;
    if (tone.duration_s <= 0.110) {
      break;
    }
  }
  EXPECT_NEAR(tone.duration_s, 0.100, 0.010);
  EXPECT_NEAR(tone.rising_edges / tone.duration_s, 1600.0, 40.0);
}

TEST_F(WindowSpeakerTest, WithoutAnAudioDeviceTheSpeakerIsSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  open_window();
  EXPECT_EQ(window->audio_sample_rate(), 0);
  clock_step_ms = 1;
  beep_1600_hz_for_100_ms();  // nothing to hear, nothing breaks
  EXPECT_FALSE(std::filesystem::exists(audio_file_));
}

}  // namespace

// On a machine without sound, SDL's ALSA probe must not fill standard error
// with the library's own messages: one line says that the beep is silent.
TEST(WindowSpeakerOutput, AnAlsaProbeWithoutSoundWritesNoLibraryMessages) {
  const std::filesystem::path capture = std::filesystem::path(::testing::TempDir()) /
                                        ("quorvex_alsa_" + std::to_string(getpid()) + ".txt");
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  std::FILE* file = std::fopen(capture.c_str(), "w");
  ASSERT_NE(file, nullptr);
  dup2(fileno(file), STDERR_FILENO);
  bool opened = false;
  {
    SpeakerOutput speaker;
    opened = speaker.open();
  }
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(file);
  unsetenv("SDL_AUDIODRIVER");
  std::ifstream in(capture);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(capture);
  EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
  if (!opened) {
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}
