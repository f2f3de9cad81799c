// The program's Save and Save-PCX routines in an endless loop, for the kill
// test (save_kills.py): in the directory given, OUT.VNT and OUT.PCX are saved
// over and over, alternately from two pieces of work, so that a signal sent
// at any moment most likely lands during a save.
//
//   save_loop DIR [--named]   save for ever (--named: through named
//                             temporaries, as where the file system has no
//                             unnamed files)
//   save_loop DIR --reference write A.VNT, B.VNT, A.PCX and B.PCX once: what
//                             a complete save of each work holds
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/main_cycle.h"
#include "files/data_file.h"
#include "files/pcx.h"
#include "platform/dos_files.h"
#include "platform/gfx/gfx.h"
#include "platform/pc.h"
#include "state/state.h"

namespace {

// Work `which` (0 or 1): its points, and a screen that shows them.
void set_work(int which) {
  DataSet& data = app_state.data;
  data.point_count = 1500;
  data.x_values.assign(1500, 0.0F);
  data.y_values.assign(1500, 0.0F);
  for (std::size_t i = 0; i < 1500; ++i) {
    data.x_values[i] = static_cast<float>(i) / 7.0F;
    data.y_values[i] = static_cast<float>(i * (which + 2)) / 3.0F;
  }
  gfx_set_video_mode(GFX_VGA_HIRES2);
  for (int i = 0; i < 40; ++i) {
    const auto at = static_cast<std::int16_t>(i * 12 + which * 5);
    gfx_rectangle(which == 0, at, at / 2, static_cast<std::int16_t>(at + 9),
                  static_cast<std::int16_t>(at / 2 + 30));
  }
}

bool save_both(int which, const char* data_name, const char* image_name) {
  set_work(which);
  save_data_file(data_name);
  std::array<char, 81> name{};
  std::snprintf(name.data(), name.size(), "%s", image_name);
  return pcx_save(name.data(), nullptr, 0) == PCX_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || chdir(argv[1]) != 0) {
    std::fprintf(stderr, "usage: save_loop DIR [--named|--reference]\n");
    return 2;
  }
  const std::string option = argc > 2 ? argv[2] : "";
  pc_attach_host(nullptr);
  pc_reset();
  program_reset();
  if (option == "--reference") {
    return save_both(0, "A.VNT", "A.PCX") && save_both(1, "B.VNT", "B.PCX") ? 0 : 1;
  }
  dos_files_use_named_temporaries(option == "--named");
  for (int which = 0;; which = 1 - which) {
    if (!save_both(which, "OUT.VNT", "OUT.PCX")) {
      return 1;
    }
  }
}
