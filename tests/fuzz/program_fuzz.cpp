// The whole program on the script host, fed a stream of gestures that the
// input's bytes choose, on a PC that the first byte sets up: which graphics
// modes the display accepts (or the "cga" argument), whether a mouse is
// there, whether the heap runs out after a few allocations. The working
// directory holds a data file and a PCX image for the file commands to find,
// and a named pipe of each kind that no one writes.
// Between every two events the program's invariants must hold, and it must
// come back to wait for input.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "app/main_cycle.h"
#include "files/pcx.h"
#include "host/script/script_host.h"
#include "platform/dos.h"
#include "platform/gfx/gfx.h"
#include "platform/mouse_driver.h"
#include "platform/pc.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/program_input.h"

namespace {

constexpr std::string_view kWorkFile =
    "VANT\tData FILE (no blank lines allowed)\r\n"
    "Growth\tMain Title\r\n"
    "  second line\tSubtitle\r\n"
    "Time (h)\tX axis Title\r\n"
    "Count\tY axis Title\r\n"
    "\tX axis Scale Title\r\n"
    "Thousands\tY axis Scale Title\r\n"
    "-1\tPlot Type (linear=1 exp=2 log=3 power=4 polynomial=5 best=-1 none=0)\r\n"
    "3\tPolynomial Degree\r\n"
    "200\tSteps\r\n"
    "1\tGrid (on=1 off=0)\r\n"
    "0\tAutoscale (on=1 off=0)\r\n"
    "0\t     Use log on X (on=1 off=0)\r\n"
    "1\t     Use log on Y (on=1 off=0)\r\n"
    "0\t     Minimum X \r\n"
    "10\t     Maximum X \r\n"
    "0.5\t     Minimum Y \r\n"
    "5000\t     Maximum Y \r\n"
    "1\t     X scale factor\r\n"
    "1\t     Y scale factor\r\n"
    "2\t     X tic interval\r\n"
    "1\t     Y tic interval\r\n"
    "6\tNumber of X-Y data points\r\n"
    "1\t2.5\r\n"
    "2\t7.1\r\n"
    "3\t19\r\n"
    "4\t55.2\r\n"
    "6\t410\r\n"
    "9\t4020\r\n";

// A plot-sized image with a frame and a diagonal, saved once per process.
const std::vector<std::uint8_t>& image_file() {
  static const std::vector<std::uint8_t> bytes = [] {
    fuzz_fresh_program();
    gfx_set_video_mode(GFX_VGA_HIRES2);
    gfx_set_color(1);
    gfx_rectangle(false, 10, 10, 629, 469);
    gfx_moveto(10, 469);
    gfx_lineto(629, 10);
    std::array<char, 81> name{"SEED.PCX"};
    if (pcx_save(name.data(), nullptr, 0) != PCX_OK) {
      fuzz_fail("cannot save the seed image");
    }
    std::ifstream in(fuzz_directory() / "SEED.PCX", std::ios::binary);
    return std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
  }();
  return bytes;
}

struct Setup {
  std::vector<const char*> arguments{"quorvex"};
  bool heap_runs_out = false;
};

Setup set_up_pc(FuzzBytes& in) {
  const std::uint8_t flags = in.byte();
  Setup setup;
  choose_display(flags, setup.arguments, "CGA");
  if ((flags & 0x38U) == 0x38U) {
    mouse_driver_reset_device(false);
  }
  if ((flags & 0xC0U) == 0xC0U) {
    setup.heap_runs_out = true;
    dos_heap_fail_after(in.byte() % 8);
  }
  return setup;
}

// QUORVEX_FUZZ_TRACE set: the screen before every event, for a look at
// what an input does.
void trace_screen() {
  static const bool trace = std::getenv("QUORVEX_FUZZ_TRACE") != nullptr;
  if (!trace) {
    return;
  }
  const VideoState& video = video_state();
  std::fprintf(stderr, "-- mode %d, last event 0x%04X\n", video.mode, app_state.last_event);
  if (!video.graphics) {
    for (const std::string& line : ScriptHost::screen_lines()) {
      std::fprintf(stderr, "|%s\n", line.c_str());
    }
  }
}

void check_invariants() {
  trace_screen();
  const std::string broken = broken_program_invariant();
  if (!broken.empty()) {
    fuzz_fail(broken);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzWorkingDirectory in_directory;
  const std::vector<std::uint8_t>& image = image_file();
  fuzz_fresh_program();
  fuzz_clear_directory();
  fuzz_write_file("FIT.VNT", kWorkFile);
  fuzz_write_file("PLOT.PCX", image);
  // Named pipes that no one writes: a command that opens one must not wait.
  mkfifo((fuzz_directory() / "PIPE.VNT").c_str(), 0644);
  mkfifo((fuzz_directory() / "PIPE.PCX").c_str(), 0644);
  FuzzBytes in(data, size);
  const Setup setup = set_up_pc(in);

  ScriptHost host;
  host.set_hang_ms(30'000);
  host.set_between_events_hook(check_invariants);
  constexpr int kMostGestures = 300;
  for (int gesture = 0; gesture < kMostGestures && !in.empty(); ++gesture) {
    add_random_gesture(host, [&in](std::uint32_t bound) { return in.below(bound); });
  }
  const ScriptRun run = host.run([&setup] {
    program_entry(static_cast<int>(setup.arguments.size()), setup.arguments.data());
  });
  if (run.hung) {
    fuzz_fail("the program stopped waiting for input");
  }
  if (run.exited && run.exit_code != 0 && !(run.exit_code == 1 && setup.heap_runs_out)) {
    fuzz_fail("exit code " + std::to_string(run.exit_code));
  }
  if (run.returned) {
    fuzz_fail("program_entry returned");
  }
  check_invariants();
  for (const char* pipe : {"PIPE.VNT", "PIPE.PCX"}) {
    struct stat info {};
    if (lstat((fuzz_directory() / pipe).c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) {
      fuzz_fail(std::string("a file took the place of the named pipe ") + pipe);
    }
  }
  return 0;
}
