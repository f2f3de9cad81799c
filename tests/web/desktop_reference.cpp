// web_reference: what the desktop program shows and saves for a script of
// keys, for the browser tests to compare the page with. It runs the program
// on the script host in a fresh directory (its drive) and writes into OUT:
//   NAME.txt          at each "report NAME": the text screen, one UTF-8 line a row
//   NAME-CB.ppm       the picture of the screen (the monitor's shape, as the
//                     window and the page show it at scale 1) with the blinking
//                     characters (C) and the cursor (B) shown (1) or not (0)
//   files/            every file the program left in its directory
//
//   web_reference SCRIPT OUT
//
// SCRIPT has a step a line: "type TEXT", "press NAME" (the script host's key
// names: Enter, F3, Ctrl+P, Shift+Tab, ...), "report NAME".
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/main_cycle.h"
#include "host/picture/picture.h"
#include "host/script/script_host.h"
#include "platform/pc.h"
#include "platform/video.h"
#include "platform/video_output.h"
#include "tests/scenarios/scenario_support.h"

namespace {

namespace fs = std::filesystem;

struct Report {
  std::size_t after_gestures = 0;
  std::string name;
};

void write_picture(const fs::path& path, const VideoFrame& frame) {
  std::vector<std::uint32_t> argb;
  draw_picture_rows(frame, 0, frame.height_px, argb);
  const PictureSize size = picture_size(frame);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << size.width_px << " " << size.height_px << "\n255\n";
  for (const std::uint32_t p : argb) {
    out.put(static_cast<char>((p >> 16) & 0xFFU));
    out.put(static_cast<char>((p >> 8) & 0xFFU));
    out.put(static_cast<char>(p & 0xFFU));
  }
}

void write_report(const fs::path& out, const std::string& name) {
  std::ofstream text(out / (name + ".txt"), std::ios::binary);
  for (const std::string& line : ScriptHost::screen_lines()) {
    text << line << "\n";
  }
  for (const bool characters : {true, false}) {
    for (const bool cursor : {true, false}) {
      const std::string phase = std::string(characters ? "1" : "0") + (cursor ? "1" : "0");
      write_picture(out / (name + "-" + phase + ".ppm"),
                    render_video_frame(video_state(), BlinkPhase{characters, cursor}));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: web_reference SCRIPT OUT\n", stderr);
    return 2;
  }
  std::ifstream script(argv[1]);
  const fs::path out = fs::absolute(argv[2]);
  fs::create_directories(out / "files");
  const fs::path work = out / "work";
  fs::remove_all(work);
  fs::create_directories(work);
  fs::current_path(work);

  ScriptHost host;
  std::vector<Report> reports;
  std::size_t gestures = 0;
  std::string line;
  while (std::getline(script, line)) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "type") {
      type_keys(host, rest);
      gestures += rest.size();
    } else if (verb == "press") {
      press_keys(host, {rest});
      ++gestures;
    } else if (verb == "report") {
      reports.push_back({gestures, rest});
    } else if (!line.empty()) {
      std::cerr << "web_reference: unknown step: " << line << "\n";
      return 2;
    }
  }
  // Called before each gesture is handed over, and once when the run settles.
  std::size_t delivered = 0;
  std::size_t next_report = 0;
  host.set_between_events_hook([&] {
    while (next_report < reports.size() && reports[next_report].after_gestures == delivered) {
      write_report(out, reports[next_report].name);
      ++next_report;
    }
    ++delivered;
  });
  pc_reset();
  program_reset();
  const ScriptRun run = host.run([] {
    const char* arguments[] = {"quorvex"};
    program_entry(1, arguments);
  });
  for (const fs::directory_entry& entry : fs::directory_iterator(work)) {
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), out / "files" / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
  if (run.hung || next_report != reports.size()) {
    std::cerr << "web_reference: " << (run.hung ? "the program hung" : "a report was not reached")
              << "\n";
    return 1;
  }
  return 0;
}
