// 100,000 random events into the whole program on the script host: keys of
// the screens' key tables, typed characters, clicks, chords and drags
// anywhere on the screen, in sessions on PCs with every display the program
// knows. After every event the program's invariants must hold and it must be
// back to waiting for input within a bounded number of polls.
//
// The events come from a seeded generator: a failure names the seed, the
// session and the event, and QUORVEX_RANDOM_SESSION_SEED=<seed>
// QUORVEX_RANDOM_SESSION=<session> replays that session alone (the other
// parts skip).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/main_cycle.h"
#include "files/pcx.h"
#include "host/script/script_host.h"
#include "platform/gfx/gfx.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "state/state.h"
#include "tests/fuzz/program_input.h"
#include "tests/support/fixture.h"

namespace {

constexpr int kEvents = 100'000;
constexpr int kSessionEvents = 2'500;
constexpr std::uint64_t kDefaultSeed = 20261222;
// Polls from one event to the program's next quiet wait for input: the
// pauses and holds of a gesture, the quiet polls the host waits for, tones
// and chord waits, with room to spare.
constexpr std::uint64_t kMostPollsPerEvent = 5'000;

constexpr std::string_view kWorkFile =
    "VANT\tData FILE (no blank lines allowed)\r\n"
    "Growth\tMain Title\r\n"
    "\tSubtitle\r\n"
    "Time (h)\tX axis Title\r\n"
    "Count\tY axis Title\r\n"
    "\tX axis Scale Title\r\n"
    "\tY axis Scale Title\r\n"
    "2\tPlot Type (linear=1 exp=2 log=3 power=4 polynomial=5 best=-1 none=0)\r\n"
    "2\tPolynomial Degree\r\n"
    "160\tSteps\r\n"
    "0\tGrid (on=1 off=0)\r\n"
    "1\tAutoscale (on=1 off=0)\r\n"
    "0\t     Use log on X (on=1 off=0)\r\n"
    "0\t     Use log on Y (on=1 off=0)\r\n"
    "0\t     Minimum X \r\n"
    "0\t     Maximum X \r\n"
    "0\t     Minimum Y \r\n"
    "0\t     Maximum Y \r\n"
    "1\t     X scale factor\r\n"
    "1\t     Y scale factor\r\n"
    "0\t     X tic interval\r\n"
    "0\t     Y tic interval\r\n"
    "4\tNumber of X-Y data points\r\n"
    "1\t2.5\r\n"
    "2\t7.1\r\n"
    "3\t19\r\n"
    "4\t55.2\r\n";

std::optional<std::uint64_t> number_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::strtoull(value, nullptr, 10);
}

// A fresh directory as the working directory, with no drive variables, so
// that the names typed into the file picker reach nothing else; all put
// back afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(std::filesystem::current_path()) {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const std::string variable = std::string("QUORVEX_DRIVE_") + letter;
      if (const char* value = std::getenv(variable.c_str())) {
        saved_.emplace_back(variable, value);
        unsetenv(variable.c_str());
      }
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvex-session-XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
    for (const auto& [variable, value] : saved_) {
      setenv(variable.c_str(), value.c_str(), 1);
    }
  }

  // Only the two files the session starts with.
  void lay_out(const std::vector<std::uint8_t>& image) const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      std::filesystem::remove_all(entry.path());
    }
    std::ofstream(path_ / "FIT.VNT", std::ios::binary) << kWorkFile;
    std::ofstream out(path_ / "PLOT.PCX", std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
  }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

void fresh_pc() {
  pc_attach_host(nullptr);
  pc_reset();
  program_reset();
}

// A plot-sized picture with a frame and a diagonal, as a PCX file's bytes.
std::vector<std::uint8_t> seed_image() {
  fresh_pc();
  gfx_set_video_mode(GFX_VGA_HIRES2);
  gfx_set_color(1);
  gfx_rectangle(false, 10, 10, 629, 469);
  gfx_moveto(10, 469);
  gfx_lineto(629, 10);
  std::array<char, 81> name{"SEED.PCX"};
  EXPECT_EQ(pcx_save(name.data(), nullptr, 0), PCX_OK);
  std::ifstream in("SEED.PCX", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The display and the command line of a session.
std::vector<const char*> set_up_display(std::uint64_t session) {
  std::vector<const char*> arguments{"quorvex"};
  choose_display(static_cast<unsigned>(session % 6), arguments, "cga");
  return arguments;
}

struct SessionResult {
  int events = 0;  // events delivered
  std::string failure;
};

SessionResult run_session(std::uint64_t seed, std::uint64_t session, int events,
                          const ScratchDirectory& directory,
                          const std::vector<std::uint8_t>& image) {
  fresh_pc();
  directory.lay_out(image);
  const std::vector<const char*> arguments = set_up_display(session);
  std::mt19937_64 random(seed * 1'000'003 + session);
  ScriptHost host;
  host.set_hang_ms(60'000);
  for (int i = 0; i < events; ++i) {
    add_random_gesture(
        host,
        [&random](std::uint32_t bound) { return static_cast<std::uint32_t>(random() % bound); },
        false);
  }

  SessionResult result;
  std::uint64_t polls_at_last_event = 0;
  host.set_between_events_hook([&] {
    const std::uint64_t polls = host.idle_count() - polls_at_last_event;
    std::string broken = broken_program_invariant();
    if (broken.empty() && result.events > 0 && polls > kMostPollsPerEvent) {
      broken = std::to_string(polls) + " polls before the program waited for input again";
    }
    if (!broken.empty() && result.failure.empty()) {
      result.failure = "after event " + std::to_string(result.events) + ": " + broken;
    }
    polls_at_last_event = host.idle_count();
    ++result.events;
  });
  const ScriptRun run =
      host.run([&] { program_entry(static_cast<int>(arguments.size()), arguments.data()); });
  if (result.failure.empty() && run.hung) {
    result.failure = "after event " + std::to_string(result.events) + ": the program hung";
  }
  if (result.failure.empty() && (run.returned || (run.exited && run.exit_code != 0))) {
    result.failure = "the program ended with code " + std::to_string(run.exit_code);
  }
  return result;
}

// The events are shared out among a few tests that ctest runs side by side:
// test `part` runs the sessions part, part + kParts, part + 2 * kParts, ...
constexpr int kParts = 4;

class RandomSessionTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(RandomSessionTest, InvariantsHoldAfterEveryEvent) {
  const auto part = static_cast<std::uint64_t>(GetParam());
  const std::uint64_t seed =
      number_from_environment("QUORVEX_RANDOM_SESSION_SEED").value_or(kDefaultSeed);
  const std::optional<std::uint64_t> only = number_from_environment("QUORVEX_RANDOM_SESSION");
  if (only && *only % kParts != part) {
    GTEST_SKIP() << "session " << *only << " runs in part " << *only % kParts;
  }
  const ScratchDirectory directory;
  const std::vector<std::uint8_t> image = seed_image();
  int delivered = 0;
  for (std::uint64_t session = only.value_or(part); delivered < kEvents / kParts;
       session += kParts) {
    const SessionResult result = run_session(seed, session, kSessionEvents, directory, image);
    ASSERT_TRUE(result.failure.empty())
        << "seed " << seed << ", session " << session << ", " << result.failure
        << "\nreplay: QUORVEX_RANDOM_SESSION_SEED=" << seed
        << " QUORVEX_RANDOM_SESSION=" << session;
    delivered += result.events;
    if (only) {
      break;
    }
  }
  RecordProperty("events", delivered);
}

INSTANTIATE_TEST_SUITE_P(Part, RandomSessionTest, ::testing::Range(0, kParts));

}  // namespace
