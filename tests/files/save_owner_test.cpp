// Saving over the files of other users and in folders that take no new
// file: owner and group are kept where the saver may set them, and the bytes
// go in place where no new file can take the old one's place. Setting the
// files up needs root; the saves then run in a child process whose
// privileges are dropped to a plain user.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/files/file_helpers.h"

namespace {

namespace fs = std::filesystem;
using files_test::read_file;
using files_test::write_file;

constexpr uid_t kUser = 61001;
constexpr gid_t kUserGroup = 61001;
constexpr gid_t kSharedGroup = 61010;  // the user is a member
constexpr uid_t kOther = 61002;
constexpr gid_t kOtherGroup = 61020;  // the user is not

bool save(const std::string& name, const std::string& text) {
  DosFile file = dos_create(name, DosFileMode::kBinary);
  if (!file.is_open()) {
    return false;
  }
  std::fputs(text.c_str(), file.stream());
  return file.close() == DOS_CLOSE_OK;
}

// Saves as the plain user in a child process; true when the save worked.
bool save_as_user(const std::string& name, const std::string& text) {
  const pid_t child = fork();
  if (child == 0) {
    const gid_t groups[] = {kSharedGroup};
    const bool dropped = setgroups(1, groups) == 0 &&
                         setresgid(kUserGroup, kUserGroup, kUserGroup) == 0 &&
                         setresuid(kUser, kUser, kUser) == 0;
    _exit(dropped && save(name, text) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Owner {
  uid_t user;
  gid_t group;
  mode_t mode;
  bool operator==(const Owner&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Owner& owner) {
  return out << owner.user << ":" << owner.group << " " << std::oct << owner.mode << std::dec;
}

Owner owner_of(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
}

// A file with these bytes, owner, group and mode.
void make_file(const fs::path& path, const std::string& bytes, const Owner& owner) {
  write_file(path, bytes);
  ASSERT_EQ(chown(path.c_str(), owner.user, owner.group), 0);
  ASSERT_EQ(chmod(path.c_str(), owner.mode), 0);
}

void make_folder(const fs::path& path, const Owner& owner) {
  fs::create_directory(path);
  ASSERT_EQ(chown(path.c_str(), owner.user, owner.group), 0);
  ASSERT_EQ(chmod(path.c_str(), owner.mode), 0);
}

class SaveOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "setting up files of other users needs root";
    }
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  }

  [[nodiscard]] std::vector<std::string> entries(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.path() / folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  files_test::ScratchDirectory scratch;
};

TEST_F(SaveOwnerTest, OwnerAndGroupAreKeptWhereTheSaverMaySetThem) {
  make_folder("mine", {kUser, kUserGroup, 0755});
  const struct {
    const char* what;
    Owner before;
    bool as_user;
    Owner after;
  } cases[] = {
      {"root keeps both", {kOther, kOtherGroup, 0664}, false, {kOther, kOtherGroup, 0664}},
      {"a member keeps the group", {kOther, kSharedGroup, 0664}, true, {kUser, kSharedGroup, 0664}},
      {"a stranger keeps neither", {kOther, kOtherGroup, 0666}, true, {kUser, kUserGroup, 0666}},
      {"the owner keeps a group of his",
       {kUser, kSharedGroup, 0640},
       true,
       {kUser, kSharedGroup, 0640}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = scratch.path() / "mine" / "WORK.VNT";
    make_file(path, "old", c.before);
    EXPECT_TRUE(c.as_user ? save_as_user("mine/work.vnt", "new") : save("mine/work.vnt", "new"));
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(owner_of(path), c.after);
    EXPECT_EQ(entries("mine"), std::vector<std::string>{"WORK.VNT"});
  }
}

TEST_F(SaveOwnerTest, AWritableFileWhereNoNewFileMayGoIsWrittenInPlace) {
  // A folder the user may not write in, and a sticky one where the user may
  // not replace the files of others.
  make_folder("closed", {kUser, kUserGroup, 0555});
  make_file(scratch.path() / "closed" / "OPEN.VNT", "the old work", {kUser, kUserGroup, 0644});
  make_file(scratch.path() / "closed" / "SHUT.VNT", "kept", {kUser, kUserGroup, 0444});
  make_folder("sticky", {0, 0, 01777});
  make_file(scratch.path() / "sticky" / "SHARED.VNT", "old", {kOther, kSharedGroup, 0664});

  EXPECT_TRUE(save_as_user("closed\\open.vnt", "new"));
  EXPECT_EQ(read_file(scratch.path() / "closed" / "OPEN.VNT"), "new");
  EXPECT_FALSE(save_as_user("closed\\shut.vnt", "new"));
  EXPECT_FALSE(save_as_user("closed\\NEW.VNT", "new"));
  EXPECT_EQ(read_file(scratch.path() / "closed" / "SHUT.VNT"), "kept");
  EXPECT_EQ(entries("closed").size(), 2U);

  EXPECT_TRUE(save_as_user("sticky/shared.vnt", "the new work"));
  EXPECT_EQ(read_file(scratch.path() / "sticky" / "SHARED.VNT"), "the new work");
  EXPECT_EQ(owner_of(scratch.path() / "sticky" / "SHARED.VNT"),
            (Owner{kOther, kSharedGroup, 0664}));
  EXPECT_EQ(entries("sticky"), std::vector<std::string>{"SHARED.VNT"});
}

}  // namespace
