// The rewrite in place of a file with several links, under its lock:
// writers racing on the file one name each leave one whole output, a reader
// never sees half of a rewrite, and a writer or reader that finds the lock
// held waits for it a bounded time, then fails saying why. The racers are
// processes, as two programs saving to the same file are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/files/file_helpers.h"

namespace {

namespace fs = std::filesystem;
using files_test::read_file;
using files_test::ScratchDirectory;
using files_test::write_file;

// Contents of very different lengths, each of one repeated letter and its
// length, so that any mix of two is none of them.
std::string contents(int writer) {
  const std::size_t length = writer % 2 == 0 ? 100 + writer : 200000 + 1000 * writer;
  return std::string(length, static_cast<char>('a' + writer)) + std::to_string(length);
}

bool write_through(const std::string& path, const std::string& bytes, std::string& failure) {
  DosFile file = dos_create_path(path, DosFileMode::kBinary);
  if (!file.is_open()) {
    failure = file.failure();
    return false;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), file.stream());
  const int status = file.close();
  failure = file.failure();
  return status == DOS_CLOSE_OK;
}

// The whole file through the DOS layer's reader; "" when it cannot be read.
std::string read_through(const std::string& path, std::string* failure = nullptr) {
  const DosFile file = dos_open_read_path(path, DosFileMode::kBinary);
  if (failure != nullptr) {
    *failure = file.failure();
  }
  std::string bytes;
  char block[65536];
  for (std::size_t got = 0;
       file.is_open() && (got = std::fread(block, 1, sizeof block, file.stream())) > 0;) {
    bytes.append(block, got);
  }
  return bytes;
}

TEST(LockedRewrite, RacingWritersAndAReaderNeverMeetHalfARewrite) {
  const ScratchDirectory scratch;
  constexpr int kWriters = 4;
  constexpr int kRounds = 40;
  constexpr int kReads = 300;
  std::set<std::string> whole;
  for (int w = 0; w < kWriters; ++w) {
    whole.insert(contents(w));
  }
  write_file("OUT.PNG", contents(0));
  std::vector<std::string> names{"OUT.PNG"};
  for (int w = 1; w < kWriters; ++w) {
    names.push_back("link" + std::to_string(w) + ".png");
    fs::create_hard_link("OUT.PNG", names.back());
  }
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    if (child == 0) {
      int failures = 0;
      std::string failure;
      for (int round = 0; round < kRounds; ++round) {
        failures += write_through(names[static_cast<std::size_t>(w)], contents(w), failure) ? 0 : 1;
      }
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(child);
  }
  const pid_t reader = fork();
  if (reader == 0) {
    int mixed = 0;
    for (int i = 0; i < kReads; ++i) {
      mixed +=
          whole.count(read_through(names[static_cast<std::size_t>(i) % names.size()])) == 1 ? 0 : 1;
    }
    _exit(mixed == 0 ? 0 : 2);
  }
  children.push_back(reader);
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "child " << child << ": 1 a writer failed, 2 the reader saw a mix: "
        << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  EXPECT_EQ(whole.count(read_file("OUT.PNG")), 1U) << "one whole output is left";
  for (const std::string& name : names) {
    EXPECT_EQ(read_file(name), read_file("OUT.PNG")) << "every name is the same file";
  }
}

// Another program holds the lock (as the DOS layer's own writer does, or a
// reader): the rewrite and the reader wait, then fail and say why, leaving
// the file as it was; once the lock goes they get through.
TEST(LockedRewrite, ALockHeldElsewhereIsWaitedForABoundedTime) {
  const ScratchDirectory scratch;
  write_file("WORK.VNT", "the old work");
  fs::create_hard_link("WORK.VNT", "other.vnt");
  dos_files_set_lock_wait_ms(50);
  struct Case {
    short held;
    bool writer_waits;
    bool reader_waits;
  };
  for (const Case& c : {Case{F_WRLCK, true, true}, Case{F_RDLCK, true, false}}) {
    SCOPED_TRACE(c.held == F_WRLCK ? "a writer holds it" : "a reader holds it");
    const int holder = open("other.vnt", c.held == F_WRLCK ? O_WRONLY : O_RDONLY);
    struct flock lock {};
    lock.l_type = c.held;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);

    std::string failure;
    EXPECT_FALSE(write_through("WORK.VNT", "the new work", failure));
    EXPECT_EQ(failure, "another program is writing it");
    EXPECT_EQ(read_file("WORK.VNT"), "the old work");
    std::string read_failure;
    const std::string read = read_through("WORK.VNT", &read_failure);
    EXPECT_EQ(read, c.reader_waits ? "" : "the old work");
    EXPECT_EQ(read_failure, c.reader_waits ? "another program is writing it" : "");

    close(holder);
    EXPECT_TRUE(write_through("WORK.VNT", "the new work", failure)) << failure;
    EXPECT_EQ(read_through("other.vnt"), "the new work");
    write_file("WORK.VNT", "the old work");
  }
  dos_files_set_lock_wait_ms(kDosLockWaitMs);
}

}  // namespace
