#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace {

constexpr char kCtrlZ = 0x1A;

std::int64_t fail_writes_after = -1;
std::int64_t bytes_written = 0;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

bool name_before(const std::string& a, const std::string& b) {
  const auto upper_less = [](char x, char y) {
    return static_cast<unsigned char>(upper(x)) < static_cast<unsigned char>(upper(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upper_less)) {
    return true;
  }
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upper_less)) {
    return false;
  }
  return a < b;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string join(const std::string& directory, std::string_view name) {
  if (directory.empty()) {
    return std::string(name);
  }
  std::string path = directory;
  if (path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

// Directories closed when they go.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// The names in a directory (without "." and ".."); none when it cannot be read.
std::optional<std::vector<std::string>> directory_entries(const std::string& directory) {
  DirHandle dir(opendir(directory.empty() ? "." : directory.c_str()));
  if (!dir) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  return names;
}

bool exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` that is `name` ignoring case; the first in name
// order when several are.
std::optional<std::string> find_ignoring_case(const std::string& directory, std::string_view name) {
  std::optional<std::string> best;
  std::optional<std::vector<std::string>> entries = directory_entries(directory);
  if (!entries) {
    return best;
  }
  for (std::string& entry : *entries) {
    if (same_ignoring_case(entry, name) && (!best || entry < *best)) {
      best = std::move(entry);
    }
  }
  return best;
}

std::optional<std::string> drive_directory(char letter) {
  if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) {
    return std::nullopt;
  }
  const std::string variable = std::string("QUORVEX_DRIVE_") + upper(letter);
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

bool matches_part(std::string_view pattern, std::string_view name) {
  for (std::size_t i = 0;; ++i) {
    if (i >= pattern.size()) {
      return i >= name.size();
    }
    const char p = pattern[i];
    if (p == '*') {
      return true;
    }
    if (p == '?') {
      continue;
    }
    if (i >= name.size() || upper(p) != upper(name[i])) {
      return false;
    }
  }
}

std::pair<std::string_view, std::string_view> split_at_last_stop(std::string_view name) {
  const std::size_t stop = name.rfind('.');
  if (stop == std::string_view::npos) {
    return {name, {}};
  }
  return {name.substr(0, stop), name.substr(stop + 1)};
}

// --- Streams ----------------------------------------------------------------
// Every new file and every text-mode reader is a stdio stream over a channel
// that translates line ends and counts the bytes on disk.

struct Channel {
  std::FILE* raw;  // owned
  bool text;
  bool writing;
  bool ended = false;  // a text reader met Ctrl+Z
};

ssize_t channel_read(void* cookie, char* buffer, std::size_t size) {
  auto& channel = *static_cast<Channel*>(cookie);
  std::size_t count = 0;
  while (count < size && !channel.ended) {
    int c = std::getc(channel.raw);
    if (c == EOF) {
      break;
    }
    if (channel.text && c == kCtrlZ) {
      channel.ended = true;
      break;
    }
    if (channel.text && c == '\r') {
      const int following = std::getc(channel.raw);
      if (following == '\n') {
        c = '\n';
      } else if (following != EOF) {
        std::ungetc(following, channel.raw);
      }
    }
    buffer[count++] = static_cast<char>(c);
  }
  if (count == 0 && std::ferror(channel.raw) != 0) {
    return -1;
  }
  return static_cast<ssize_t>(count);
}

bool put_disk_byte(Channel& channel, char c) {
  if (fail_writes_after >= 0 && bytes_written >= fail_writes_after) {
    errno = ENOSPC;
    return false;
  }
  if (std::putc(c, channel.raw) == EOF) {
    return false;
  }
  ++bytes_written;
  return true;
}

ssize_t channel_write(void* cookie, const char* buffer, std::size_t size) {
  auto& channel = *static_cast<Channel*>(cookie);
  std::size_t count = 0;
  for (; count < size; ++count) {
    const char c = buffer[count];
    if (channel.text && c == '\n' && !put_disk_byte(channel, '\r')) {
      break;
    }
    if (!put_disk_byte(channel, c)) {
      break;
    }
  }
  return static_cast<ssize_t>(count);
}

int channel_close(void* cookie) {
  const std::unique_ptr<Channel> channel(static_cast<Channel*>(cookie));
  int result = 0;
  if (channel->writing) {
    if (std::fflush(channel->raw) != 0 || std::ferror(channel->raw) != 0 ||
        fsync(fileno(channel->raw)) != 0) {
      result = -1;
    }
  }
  if (std::fclose(channel->raw) != 0) {
    result = -1;
  }
  return result;
}

std::FILE* open_channel(std::FILE* raw, bool text, bool writing) {
  auto channel = std::make_unique<Channel>(Channel{raw, text, writing});
  const cookie_io_functions_t functions{writing ? nullptr : channel_read,
                                        writing ? channel_write : nullptr, nullptr, channel_close};
  std::FILE* stream = fopencookie(channel.get(), writing ? "w" : "r", functions);
  if (stream == nullptr) {
    std::fclose(raw);
    return nullptr;
  }
  static_cast<void>(channel.release());  // the stream owns it now
  return stream;
}

mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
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

// Where a new file goes, and with which permissions: an existing file keeps
// its own (after following a link); a new one gets the usual ones.
std::optional<std::pair<std::string, mode_t>> creation_target(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      return std::nullopt;
    }
    return std::pair{path, new_file_mode()};
  }
  // A directory, a device or a named pipe is never replaced by a file.
  if (!S_ISREG(info.st_mode) || access(path.c_str(), W_OK) != 0) {
    return std::nullopt;
  }
  std::array<char, PATH_MAX> real{};
  if (realpath(path.c_str(), real.data()) == nullptr) {
    return std::nullopt;
  }
  return std::pair{std::string(real.data()), static_cast<mode_t>(info.st_mode & 07777)};
}

}  // namespace

void DosFile::StreamCloser::operator()(std::FILE* stream) const { std::fclose(stream); }

DosFile::DosFile(DosFile&& other) noexcept
    : stream_(std::move(other.stream_)),
      temp_path_(std::exchange(other.temp_path_, {})),
      target_path_(std::exchange(other.target_path_, {})) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    discard();
    stream_ = std::move(other.stream_);
    temp_path_ = std::exchange(other.temp_path_, {});
    target_path_ = std::exchange(other.target_path_, {});
  }
  return *this;
}

DosFile::~DosFile() { discard(); }

void DosFile::discard() {
  if (!stream_) {
    return;
  }
  stream_.reset();
  if (!temp_path_.empty()) {
    unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

int DosFile::close() {
  if (!stream_) {
    return -1;
  }
  std::FILE* stream = stream_.release();
  bool ok = std::ferror(stream) == 0;
  if (std::fclose(stream) != 0) {
    ok = false;
  }
  if (temp_path_.empty()) {
    return ok ? 0 : -1;
  }
  if (ok && std::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
    ok = false;
  }
  if (!ok) {
    unlink(temp_path_.c_str());
  }
  temp_path_.clear();
  return ok ? 0 : -1;
}

DosFile dos_open_read(std::string_view name, DosFileMode mode) {
  DosFile file;
  const std::optional<std::string> path = dos_resolve_path(name);
  if (!path) {
    return file;
  }
  // Opened without waiting, so that a named pipe without a writer does not
  // block; only a regular file is read (a device may never end).
  const int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return file;
  }
  struct stat info {};
  std::FILE* raw = nullptr;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
      (raw = fdopen(fd, "rb")) == nullptr) {
    ::close(fd);
    return file;
  }
  file.stream_.reset(mode == DosFileMode::kText ? open_channel(raw, true, false) : raw);
  return file;
}

DosFile dos_create(std::string_view name, DosFileMode mode) {
  const std::optional<std::string> path = dos_resolve_path(name);
  if (!path) {
    return DosFile{};
  }
  return dos_create_path(*path, mode);
}

DosFile dos_create_path(const std::string& path, DosFileMode mode) {
  DosFile file;
  const auto target = creation_target(path);
  if (!target) {
    return file;
  }
  std::string temp =
      join(directory_of(target->first), "." + base_name_of(target->first) + ".XXXXXX");
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    return file;
  }
  std::FILE* raw = nullptr;
  if (fchmod(fd, target->second) != 0 || (raw = fdopen(fd, "wb")) == nullptr) {
    ::close(fd);
    unlink(temp.c_str());
    return file;
  }
  std::FILE* stream = open_channel(raw, mode == DosFileMode::kText, true);
  if (stream == nullptr) {
    unlink(temp.c_str());
    return file;
  }
  file.stream_.reset(stream);
  file.temp_path_ = std::move(temp);
  file.target_path_ = target->first;
  return file;
}

std::optional<std::string> dos_resolve_path(std::string_view name) {
  if (name.empty()) {
    return std::nullopt;
  }
  std::string path;  // empty: the current directory
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    std::optional<std::string> drive = drive_directory(name[0]);
    if (!drive) {
      return std::nullopt;
    }
    path = std::move(*drive);
    rest.remove_prefix(2);
  }
  if (!rest.empty() && is_separator(rest.front())) {
    path = path.empty() ? "/" : join(path, "");
  }
  while (!rest.empty()) {
    const std::size_t end = std::find_if(rest.begin(), rest.end(), is_separator) - rest.begin();
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (part.empty()) {
      continue;
    }
    std::string next = join(path, part);
    if (part != "." && part != ".." && !exists(next)) {
      if (std::optional<std::string> found = find_ignoring_case(path, part)) {
        next = join(path, *found);
      }
    }
    path = std::move(next);
  }
  if (path.empty()) {
    return std::string(".");
  }
  if (is_separator(name.back()) && path.back() != '/') {
    path += '/';
  }
  return path;
}

bool dos_name_matches(std::string_view pattern, std::string_view name) {
  const auto [pattern_name, pattern_extension] = split_at_last_stop(pattern);
  const auto [file_name, file_extension] = split_at_last_stop(name);
  return matches_part(pattern_name, file_name) && matches_part(pattern_extension, file_extension);
}

std::int16_t dos_find_first(std::string_view pattern, DosFindData* found) {
  found->name.clear();
  found->matches.clear();
  found->next = 0;
  std::size_t split = 0;
  if (pattern.size() >= 2 && pattern[1] == ':') {
    split = 2;
  }
  const std::size_t last = pattern.find_last_of("\\/");
  if (last != std::string_view::npos && last >= split) {
    split = last + 1;
  }
  const std::string_view directory_part = pattern.substr(0, split);
  const std::string_view file_pattern = pattern.substr(split);
  std::optional<std::string> directory =
      directory_part.empty() ? std::optional<std::string>("") : dos_resolve_path(directory_part);
  if (!directory) {
    return DOS_ERR_PATH_NOT_FOUND;
  }
  std::optional<std::vector<std::string>> entries = directory_entries(*directory);
  if (!entries) {
    return DOS_ERR_PATH_NOT_FOUND;
  }
  for (std::string& entry : *entries) {
    if (entry.front() == '.' || !dos_name_matches(file_pattern, entry)) {
      continue;
    }
    struct stat info {};
    if (stat(join(*directory, entry).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      found->matches.push_back(std::move(entry));
    }
  }
  std::sort(found->matches.begin(), found->matches.end(), name_before);
  return dos_find_next(found);
}

std::int16_t dos_find_next(DosFindData* found) {
  if (found->next >= found->matches.size()) {
    found->name.clear();
    return DOS_ERR_NO_MORE_FILES;
  }
  found->name = found->matches[found->next++];
  return 0;
}

void dos_files_fail_writes_after(std::int64_t bytes) {
  fail_writes_after = bytes;
  bytes_written = 0;
}

void dos_files_reset() { dos_files_fail_writes_after(-1); }
