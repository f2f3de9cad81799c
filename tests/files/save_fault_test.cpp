// Saving through the main menu onto a disk that is full and into a folder
// that is read-only: Save and Save-PCX show their error, wait for a key,
// and leave the old file as it was, byte for byte, with nothing else beside
// it. The folder is a small memory file system mounted for the test (needs
// root); without one, only the read-only case runs, as a folder and a file
// without write permission, and only for a user other than root.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_cycle.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "state/state.h"
#include "tests/files/file_helpers.h"
#include "tests/support/fixture.h"

namespace {

using files_test::read_file;
using files_test::write_file;

enum class Fault : std::uint8_t { kFullDisk, kReadOnly };

// A 64 KiB memory file system holding one old file, then made full or
// read-only; unmounted and removed afterwards.
class FaultyFolder {
 public:
  FaultyFolder(Fault fault, const std::string& old_name, const std::string& old_bytes) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvex_fault_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    path_ = pattern;
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      // Without mounting, a folder and a file without write permission are
      // read-only for anyone but root.
      if (fault == Fault::kReadOnly && geteuid() != 0) {
        write_file(path_ / old_name, old_bytes);
        ready_ = chmod((path_ / old_name).c_str(), 0444) == 0 && chmod(path_.c_str(), 0555) == 0;
      }
      return;
    }
    mounted_ = true;
    ready_ = true;
    write_file(path_ / old_name, old_bytes);
    if (fault == Fault::kFullDisk) {
      fill();
    } else if (mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") != 0) {
      unmount();
    }
  }
  ~FaultyFolder() {
    unmount();
    chmod(path_.c_str(), 0755);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FaultyFolder(const FaultyFolder&) = delete;
  FaultyFolder& operator=(const FaultyFolder&) = delete;

  [[nodiscard]] bool ready() const { return ready_; }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  [[nodiscard]] std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      if (entry.path().filename() != kFiller) {
        names.push_back(entry.path().filename().string());
      }
    }
    return names;
  }

 private:
  static constexpr const char* kFiller = "FILLER";

  // Writes a filler file until no byte more fits.
  void fill() const {
    std::FILE* filler = std::fopen((path_ / kFiller).c_str(), "wb");
    if (filler == nullptr) {
      return;
    }
    const std::array<char, 512> block{};
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
  }

  void unmount() {
    if (mounted_) {
      umount2(path_.c_str(), MNT_DETACH);
      mounted_ = false;
      ready_ = false;
    }
  }

  std::filesystem::path path_;
  bool mounted_ = false;
  bool ready_ = false;
};

constexpr std::array<Fault, 2> kFaults{Fault::kFullDisk, Fault::kReadOnly};

const char* fault_name(Fault fault) {
  return fault == Fault::kFullDisk ? "full disk" : "read-only";
}

class SaveFaultTest : public ProgramTest {
 protected:
  // Some work to save: 200 points.
  static void set_work() {
    DataSet& data = app_state.data;
    data.point_count = 200;
    data.x_values.assign(200, 0.0F);
    data.y_values.assign(200, 0.0F);
    for (std::size_t i = 0; i < 200; ++i) {
      data.x_values[i] = static_cast<float>(i) / 7.0F;
      data.y_values[i] = static_cast<float>(i * i) / 3.0F;
    }
  }

  // Runs the program afresh on this script with the folder as drive Q:,
  // and keeps what the screen showed just before the script's last key.
  struct Screen {
    std::vector<std::string> text;
    std::int16_t mode = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::string> entries;  // of the folder at that moment
  };

  Screen run_with_drive(ScriptHost& script, const FaultyFolder& folder) {
    pc_reset();
    program_reset();
    set_work();
    const files_test::ScopedVariable drive("QUORVEX_DRIVE_Q", folder.path().string());
    // The hook runs before each key and once more when the run settles.
    std::vector<Screen> screens;
    script.set_between_events_hook([&] {
      screens.push_back(
          {ScriptHost::screen_lines(), video_state().mode, video_state().pixels, folder.entries()});
    });
    const ScriptRun run = script.run([] {
      const char* argv[] = {"quorvex"};
      program_entry(1, argv);
    });
    EXPECT_FALSE(run.hung);
    EXPECT_TRUE(script.script_done());
    return screens.size() >= 2 ? screens[screens.size() - 2] : Screen{};
  }
};

TEST_F(SaveFaultTest, DataFileSaveShowsTheErrorAndKeepsTheOldFile) {
  const std::string old_bytes = "VANT\tthe old work\r\n";
  int ran = 0;
  for (const Fault fault : kFaults) {
    SCOPED_TRACE(fault_name(fault));
    FaultyFolder folder(fault, "OLD.VNT", old_bytes);
    if (!folder.ready()) {
      continue;  // not on this machine
    }
    ++ran;
    ScriptHost script;
    script.press("Ctrl+S").pause(10).type("Q:OLD").pause(10).press("Enter").pause(10).press("Esc");
    const Screen shown = run_with_drive(script, folder);
    EXPECT_NE(std::find(shown.text.begin(), shown.text.end(),
                        std::string("Error saving file.") + std::string(62, ' ')),
              shown.text.end());
    // A full disk is found while writing, a read-only folder at the start.
    const bool wrote =
        std::find(shown.text.begin(), shown.text.end(),
                  std::string("Saving data file...") + std::string(61, ' ')) != shown.text.end();
    EXPECT_EQ(wrote, fault == Fault::kFullDisk);
    EXPECT_EQ(read_file(folder.path() / "OLD.VNT"), old_bytes);
    EXPECT_EQ(shown.entries, std::vector<std::string>{"OLD.VNT"}) << "while the message waits";
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"OLD.VNT"});
    EXPECT_NE(ScriptHost::row_text(25).find("Quit"), std::string::npos) << "menu back";
  }
  if (ran == 0) {
    GTEST_SKIP() << "no memory file system can be mounted here, and root may write anywhere";
  }
}

TEST_F(SaveFaultTest, PcxSaveShowsTheErrorAndKeepsTheOldFile) {
  const std::string old_bytes = "\x0A\x05\x01\x01 an old image";
  // What the message looks like on the screen the menu saves from.
  pc_reset();
  gfx_set_video_mode(GFX_VGA_HIRES2);
  gfx_out_text("Error saving file.\n");
  const std::vector<std::uint8_t> message = video_state().pixels;
  int ran = 0;
  for (const Fault fault : kFaults) {
    SCOPED_TRACE(fault_name(fault));
    FaultyFolder folder(fault, "OLD.PCX", old_bytes);
    if (!folder.ready()) {
      continue;  // not on this machine
    }
    ++ran;
    ScriptHost script;
    script.press("F8").pause(10);
    for (int i = 0; i < 4; ++i) {
      script.press("Right").pause(10);
    }
    script.press("Space").pause(10).type("Q:OLD").pause(10).press("Enter").pause(10).press("Esc");
    const Screen shown = run_with_drive(script, folder);
    EXPECT_EQ(shown.mode, GFX_VGA_HIRES2) << "no wait on the graphics screen";
    EXPECT_TRUE(shown.pixels == message);
    EXPECT_EQ(read_file(folder.path() / "OLD.PCX"), old_bytes);
    EXPECT_EQ(shown.entries, std::vector<std::string>{"OLD.PCX"}) << "while the message waits";
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"OLD.PCX"});
    EXPECT_NE(ScriptHost::row_text(25).find("Quit"), std::string::npos) << "menu back";
  }
  if (ran == 0) {
    GTEST_SKIP() << "no memory file system can be mounted here, and root may write anywhere";
  }
}

}  // namespace
