// Names that lead to something other than a file: a named pipe, a device
// such as /dev/zero, a device node made for the test. Retrieve, Save and the
// PCX commands report an error at once instead of waiting for a writer,
// reading without end, or putting a file in the place of the device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "files/data_file.h"
#include "files/pcx.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"
#include "tests/files/file_helpers.h"
#include "tests/support/fixture.h"

namespace {

class SpecialFileTest : public ProgramTest {
 protected:
  // Runs `program` on a script of one key, for the message that waits.
  ScriptRun run(const std::function<void()>& program) {
    host.press("Enter");
    return host.run(program);
  }

  static bool screen_shows(const std::string& text) {
    for (const std::string& line : ScriptHost::screen_lines()) {
      if (line.find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }

  files_test::ScratchDirectory scratch;
};

bool named_pipe_at(const std::filesystem::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

TEST_F(SpecialFileTest, ANamedPipeIsNeitherReadNorReplaced) {
  ASSERT_EQ(mkfifo("PIPE.VNT", 0644), 0);
  ASSERT_EQ(mkfifo("PIPE.PCX", 0644), 0);
  const ScriptRun retrieved = run([] { retrieve_data_file("PIPE.VNT"); });
  EXPECT_TRUE(retrieved.returned);
  EXPECT_TRUE(screen_shows("Error retrieving file."));

  host.press("Enter");
  const ScriptRun saved = host.run([] { save_data_file("PIPE.VNT"); });
  EXPECT_TRUE(saved.returned);
  EXPECT_TRUE(screen_shows("Error saving file."));
  EXPECT_TRUE(named_pipe_at(scratch.path() / "PIPE.VNT"));

  gfx_set_video_mode(GFX_VGA_HIRES2);
  std::array<char, 81> name{"PIPE.PCX"};
  EXPECT_EQ(pcx_load(name.data(), 0, 0, GFX_GPSET, nullptr, 0), PCX_ERR_OPEN);
  EXPECT_EQ(pcx_save(name.data(), nullptr, 0), PCX_ERR_OPEN);
  EXPECT_TRUE(named_pipe_at(scratch.path() / "PIPE.PCX"));
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"PIPE.PCX", "PIPE.VNT"}));
}

TEST_F(SpecialFileTest, ADeviceThatNeverEndsIsNotRead) {
  const files_test::ScopedVariable drive("QUORVEX_DRIVE_D", "/dev");
  const ScriptRun retrieved = run([] { retrieve_data_file("D:ZERO"); });
  EXPECT_TRUE(retrieved.returned);
  EXPECT_FALSE(retrieved.hung);
  EXPECT_TRUE(screen_shows("Error retrieving file."));
}

TEST_F(SpecialFileTest, ADeviceNodeIsNotReplacedByASavedFile) {
  // A node of the null device, made here (root only), stands for any device.
  if (mknod("NULL.VNT", S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "no device node can be made here";
  }
  ASSERT_EQ(mknod("NULL.PCX", S_IFCHR | 0666, makedev(1, 3)), 0);
  host.press("Enter");
  host.run([] { save_data_file("NULL.VNT"); });
  EXPECT_TRUE(screen_shows("Error saving file."));
  gfx_set_video_mode(GFX_VGA_HIRES2);
  std::array<char, 81> name{"NULL.PCX"};
  EXPECT_EQ(pcx_save(name.data(), nullptr, 0), PCX_ERR_OPEN);
  for (const char* node : {"NULL.VNT", "NULL.PCX"}) {
    struct stat info {};
    ASSERT_EQ(lstat((scratch.path() / node).c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << node;
  }
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"NULL.PCX", "NULL.VNT"}));
}

}  // namespace
