// Runs a piece of work in a child process under a limit of its address
// space (as `ulimit -v` sets it; not in the sanitizer builds, whose shadow
// memory needs more than any such limit), and counts the bytes it reads
// from files. Large sparse files for it to read are made by
// make_sparse_file.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace bounded_run {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kLimitsAddressSpace = false;
#else
inline constexpr bool kLimitsAddressSpace = true;
#endif

// A field of /proc/self/status or /proc/self/io ("VmSize:", "rchar:").
inline std::int64_t proc_value(const char* file, std::string_view field) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) {
      return std::stoll(line.substr(field.size()));
    }
  }
  return -1;
}

struct Outcome {
  std::string said;             // what the work gave back; "" when it was content
  std::int64_t read_bytes = 0;  // read from files meanwhile
  bool finished = false;        // the child ran to its end (not killed, not out of room)
};

// `work` in a child that may grow by `room_bytes` beyond what it has at the
// start. What `work` returns comes back in `said`.
inline Outcome run(const std::function<std::string()>& work, std::int64_t room_bytes) {
  int channel[2];
  if (pipe(channel) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (kLimitsAddressSpace) {
      const auto size = static_cast<rlim_t>(proc_value("/proc/self/status", "VmSize:") * 1024);
      const rlimit limit{size + static_cast<rlim_t>(room_bytes),
                         size + static_cast<rlim_t>(room_bytes)};
      setrlimit(RLIMIT_AS, &limit);
    }
    const std::int64_t before = proc_value("/proc/self/io", "rchar:");
    const std::string said = work();
    const std::string report =
        std::to_string(proc_value("/proc/self/io", "rchar:") - before) + "\n" + said;
    [[maybe_unused]] const ssize_t written = write(channel[1], report.data(), report.size());
    _exit(0);
  }
  close(channel[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got = 0; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(got));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Outcome outcome;
  const std::size_t line_end = report.find('\n');
  outcome.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && line_end != std::string::npos;
  if (outcome.finished) {
    outcome.read_bytes = std::stoll(report.substr(0, line_end));
    outcome.said = report.substr(line_end + 1);
  }
  return outcome;
}

// A file of `size` bytes that begins with `head` and holds NUL bytes after
// it, taking no room on the disk for them.
inline void make_sparse_file(const std::string& path, std::string_view head, std::int64_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(head.data(), static_cast<std::streamsize>(head.size()));
  ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

}  // namespace bounded_run
