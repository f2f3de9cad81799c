#include "tools/batch/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace batch {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string reason() { return std::strerror(errno); }

bool read_stream(std::FILE* stream, std::string& bytes) {
  std::array<char, 1 << 16> buffer{};
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), stream);
    bytes.append(buffer.data(), got);
    if (got < buffer.size()) {
      return std::ferror(stream) == 0;
    }
  }
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a link names, for writing through it; the path itself otherwise.
std::string final_target(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    std::array<char, PATH_MAX> resolved{};
    if (realpath(path.c_str(), resolved.data()) != nullptr) {
      return resolved.data();
    }
  }
  return path;
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void remove_tree(const std::string& directory) {
  if (DIR* dir = opendir(directory.c_str())) {
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    closedir(dir);
    for (const std::string& name : names) {
      const std::string path = directory + "/" + name;
      struct stat info {};
      if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        remove_tree(path);
      } else {
        unlink(path.c_str());
      }
    }
  }
  rmdir(directory.c_str());
}

}  // namespace

std::optional<std::string> read_whole_file(const std::string& name, std::FILE* standard_input,
                                           std::string& error) {
  std::string bytes;
  if (name == "-") {
    if (!read_stream(standard_input, bytes)) {
      error = "cannot read standard input: " + reason();
      return std::nullopt;
    }
    return bytes;
  }
  File file(std::fopen(name.c_str(), "rb"));
  if (!file) {
    error = "cannot open: " + reason();
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = "cannot read: it is a directory";
    return std::nullopt;
  }
  if (!read_stream(file.get(), bytes)) {
    error = "cannot read: " + reason();
    return std::nullopt;
  }
  return bytes;
}

bool write_file_replacing(const std::string& path, std::string_view bytes, std::string& error) {
  const std::string target = final_target(path);
  struct stat info {};
  mode_t mode = new_file_mode();
  if (stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = "cannot write: it is a directory";
      return false;
    }
    mode = info.st_mode & 07777;
  }
  std::string temp = directory_of(target) + "/." + base_name_of(target) + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = "cannot write: " + reason();
    return false;
  }
  bool ok = fchmod(fd, mode) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
  const int saved_errno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
  } else {
    errno = saved_errno;
  }
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
  }
  if (!ok) {
    error = "cannot write: " + reason();
    unlink(temp.c_str());
  }
  return ok;
}

Workspace::Workspace() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quorvex-batch-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) {
    directory_ = pattern;
  }
}

Workspace::~Workspace() {
  if (!directory_.empty()) {
    remove_tree(directory_);
  }
}

std::string Workspace::path(std::string_view file_name) const {
  return directory_ + "/" + std::string(file_name);
}

}  // namespace batch
