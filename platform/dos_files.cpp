#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <utility>

namespace {

constexpr char kCtrlZ = 0x1A;

std::int64_t fail_writes_after = -1;
std::int64_t bytes_written = 0;
bool use_named_temporaries = false;
int lock_wait_ms = kDosLockWaitMs;
char current_drive = '\0';  // the drive of names without one; none by default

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

// The parts between separators, "." dropped and ".." taking back the part
// before it. A rooted name stays at its root (a drive's directory or that of
// the file system) as DOS does; a relative one keeps the ".." that go above
// the current directory.
std::vector<std::string_view> name_parts(std::string_view rest, bool rooted) {
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    const std::size_t end = std::find_if(rest.begin(), rest.end(), is_separator) - rest.begin();
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (part.empty() || part == ".") {
      continue;
    }
    if (part != "..") {
      parts.push_back(part);
    } else if (!parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (!rooted) {
      parts.push_back(part);
    }
  }
  return parts;
}

// No part holds a wildcard, and the file's own name (after the last
// separator) does not begin with a full stop: DOS has no such names, and
// they would write hidden files.
bool acceptable_name(std::string_view name) {
  if (name.find_first_of("*?") != std::string_view::npos) {
    return false;
  }
  if (name.size() >= 2 && name[1] == ':') {
    name.remove_prefix(2);
  }
  const std::size_t last = name.find_last_of("\\/");
  const std::string_view file = last == std::string_view::npos ? name : name.substr(last + 1);
  return file.empty() || file.front() != '.' || file == "." || file == "..";
}

bool has_drive(std::string_view name) { return name.size() >= 2 && name[1] == ':'; }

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
// A text-mode reader is a stdio stream over a channel that translates line
// ends; a new file is a stdio stream that gathers its bytes in memory.

struct Channel {
  std::FILE* raw;      // owned
  bool ended = false;  // met Ctrl+Z
};

ssize_t channel_read(void* cookie, char* buffer, std::size_t size) {
  auto& channel = *static_cast<Channel*>(cookie);
  std::size_t count = 0;
  while (count < size && !channel.ended) {
    int c = std::getc(channel.raw);
    if (c == EOF) {
      break;
    }
    if (c == kCtrlZ) {
      channel.ended = true;
      break;
    }
    if (c == '\r') {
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

int channel_close(void* cookie) {
  const std::unique_ptr<Channel> channel(static_cast<Channel*>(cookie));
  return std::fclose(channel->raw) != 0 ? -1 : 0;
}

std::FILE* open_text_reader(std::FILE* raw) {
  auto channel = std::make_unique<Channel>(Channel{raw});
  const cookie_io_functions_t functions{channel_read, nullptr, nullptr, channel_close};
  std::FILE* stream = fopencookie(channel.get(), "r", functions);
  if (stream == nullptr) {
    std::fclose(raw);
    return nullptr;
  }
  static_cast<void>(channel.release());  // the stream owns it now
  return stream;
}

}  // namespace

// A new file until it is closed: its bytes as they go to disk, and where.
struct DosPendingFile {
  bool text = false;
  std::string bytes;
  std::string target;  // links followed
  bool exists = false;
  struct stat old_info {};  // of the existing target
  mode_t mode = 0;
  bool in_place = false;
};

namespace {

ssize_t gather_write(void* cookie, const char* buffer, std::size_t size) {
  auto& file = *static_cast<DosPendingFile*>(cookie);
  try {
    if (!file.text) {
      file.bytes.append(buffer, size);
      return static_cast<ssize_t>(size);
    }
    for (std::size_t i = 0; i < size; ++i) {
      if (buffer[i] == '\n') {
        file.bytes += '\r';
      }
      file.bytes += buffer[i];
    }
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

std::FILE* open_gatherer(DosPendingFile& file) {
  const cookie_io_functions_t functions{nullptr, gather_write, nullptr, nullptr};
  return fopencookie(&file, "w", functions);
}

// --- Where a new file goes ----------------------------------------------------

constexpr int kLinksFollowedMax = 40;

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

constexpr const char* kLinkLoop = "it is a loop of symbolic links";
constexpr const char* kBusy = "another program is writing it";

// The system's reason for a failure, as a phrase.
std::string reason(int error) {
  return error == ELOOP ? std::string(kLinkLoop) : std::string(std::strerror(error));
}

// What a file that is not a regular one is, for a message.
std::string kind_of(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) {
    return "a directory";
  }
  if (S_ISFIFO(info.st_mode)) {
    return "a FIFO (named pipe)";
  }
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    return "a device";
  }
  return S_ISSOCK(info.st_mode) ? "a socket" : "not a regular file";
}

// "it is a FIFO (named pipe)", or where `path` is a link, "it is a symbolic
// link to /dev/null, a device".
std::string not_regular(const std::string& path, const std::string& target,
                        const struct stat& info) {
  struct stat own {};
  if (lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) {
    return "it is a symbolic link to " + target + ", " + kind_of(info);
  }
  return "it is " + kind_of(info);
}

// The file that writing to `path` writes: an existing one as its real path;
// a missing one where the chain of links (if any) that `path` starts ends.
std::optional<std::string> written_path(std::string path, std::string& failure) {
  for (int hops = 0; hops <= kLinksFollowedMax; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) {
        return path;
      }
      failure = reason(errno);
      return std::nullopt;
    }
    if (!S_ISLNK(info.st_mode)) {
      std::array<char, PATH_MAX> real{};
      if (realpath(path.c_str(), real.data()) == nullptr) {
        failure = reason(errno);
        return std::nullopt;
      }
      return std::string(real.data());
    }
    std::array<char, PATH_MAX> link{};
    const ssize_t length = readlink(path.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
      failure = length < 0 ? reason(errno) : "its symbolic link is too long";
      return std::nullopt;
    }
    const std::string destination(link.data(), static_cast<std::size_t>(length));
    path = destination.front() == '/' ? destination : join(directory_of(path), destination);
  }
  failure = kLinkLoop;
  return std::nullopt;
}

// Whether a new file may be made in `directory`; the reason when not.
bool may_create_in(const std::string& directory, std::string* failure = nullptr) {
  struct stat info {};
  std::string why;
  if (stat(directory.c_str(), &info) != 0) {
    why = reason(errno);
  } else if (!S_ISDIR(info.st_mode)) {
    why = reason(ENOTDIR);
  } else if (access(directory.c_str(), W_OK | X_OK) != 0) {
    why = reason(errno);
  } else {
    return true;
  }
  if (failure != nullptr) {
    *failure = why;
  }
  return false;
}

// What a new file at `path` replaces and how; none, and why, when it may
// not be written there.
std::unique_ptr<DosPendingFile> plan_new_file(const std::string& path, DosFileMode mode,
                                              std::string& failure) {
  const std::optional<std::string> target = written_path(path, failure);
  if (!target) {
    return nullptr;
  }
  auto file = std::make_unique<DosPendingFile>();
  file->text = mode == DosFileMode::kText;
  file->target = *target;
  const std::string directory = directory_of(*target);
  if (stat(target->c_str(), &file->old_info) != 0) {
    if (errno != ENOENT) {
      failure = reason(errno);
      return nullptr;
    }
    if (!may_create_in(directory, &failure)) {
      return nullptr;
    }
    file->mode = new_file_mode();
    return file;
  }
  // A directory, a device or a named pipe is never replaced by a file.
  if (!S_ISREG(file->old_info.st_mode)) {
    failure = not_regular(path, *target, file->old_info);
    return nullptr;
  }
  if (access(target->c_str(), W_OK) != 0) {
    failure = reason(errno);
    return nullptr;
  }
  file->exists = true;
  file->mode = static_cast<mode_t>(file->old_info.st_mode & 07777);
  file->in_place = file->old_info.st_nlink > 1 || !may_create_in(directory);
  return file;
}

// --- Writing to disk ----------------------------------------------------------

// Catchable signals wait while this lives; those that a fault raises do not.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigfillset(&held);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
      sigdelset(&held, fault);
    }
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  // Closes it; false when the close reports an error.
  bool close() { return ::close(std::exchange(fd, -1)) == 0; }
};

// Writes the bytes from the start of the file (the test limit applies).
// False with errno set; `wrote` tells whether any byte went in.
bool write_all(int fd, std::string_view bytes, bool& wrote) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t chunk = bytes.size() - done;
    if (fail_writes_after >= 0) {
      const std::int64_t allowed = fail_writes_after - bytes_written;
      if (allowed <= 0) {
        errno = ENOSPC;
        return false;
      }
      chunk = std::min(chunk, static_cast<std::size_t>(allowed));
    }
    const ssize_t count = ::pwrite(fd, bytes.data() + done, chunk, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      if (count == 0) {
        errno = EIO;
      }
      return false;
    }
    wrote = true;
    done += static_cast<std::size_t>(count);
    bytes_written += count;
  }
  return true;
}

// Mode as planned; owner and group of the file replaced, both where the
// user may set them, else the group alone, else neither.
bool set_attributes(int fd, const DosPendingFile& file) {
  if (file.exists && fchown(fd, file.old_info.st_uid, file.old_info.st_gid) != 0) {
    [[maybe_unused]] const int group_only =
        fchown(fd, static_cast<uid_t>(-1), file.old_info.st_gid);
  }
  return fchmod(fd, file.mode) == 0;
}

bool write_contents(int fd, const DosPendingFile& file) {
  bool wrote = false;
  return set_attributes(fd, file) && write_all(fd, file.bytes, wrote) && fsync(fd) == 0;
}

// A fresh hidden name beside the target: ".NAME.XXXXXX".
std::string hidden_name(const std::string& target) {
  static std::minstd_rand random(static_cast<std::uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ getpid()));
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name(1, '.');
  name += base_name_of(target);
  name += '.';
  for (int i = 0; i < 6; ++i) {
    name += kLetters[random() % kLetters.size()];
  }
  return join(directory_of(target), name);
}

enum class Outcome : std::uint8_t { kDone, kFailed, kRefused, kNoUnnamedFiles };

Outcome failure_outcome() {
  return errno == EACCES || errno == EPERM ? Outcome::kRefused : Outcome::kFailed;
}

// Gives the complete unnamed file `fd` the target's name.
Outcome link_in(int fd, const DosPendingFile& file) {
  const std::string fd_path = "/proc/self/fd/" + std::to_string(fd);
  // The descriptor itself where the system lets its opener link it (newer
  // kernels, or a privileged user), else its name under /proc.
  const auto link_as = [&](const std::string& name) {
    if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
      return true;
    }
    if (errno == EEXIST) {
      return false;
    }
    return linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  };
  const SignalsHeld held;
  if (!file.exists) {
    if (link_as(file.target)) {
      return Outcome::kDone;
    }
    if (errno != EEXIST) {
      return errno == ENOENT ? Outcome::kNoUnnamedFiles : failure_outcome();
    }
  }
  std::string hidden;
  for (int attempt = 0;; ++attempt) {
    hidden = hidden_name(file.target);
    if (link_as(hidden)) {
      break;
    }
    if (errno != EEXIST || attempt >= 100) {
      return errno == ENOENT ? Outcome::kNoUnnamedFiles : failure_outcome();
    }
  }
  if (std::rename(hidden.c_str(), file.target.c_str()) != 0) {
    const Outcome outcome = failure_outcome();
    unlink(hidden.c_str());
    return outcome;
  }
  return Outcome::kDone;
}

Outcome replace_by_unnamed_file(const DosPendingFile& file) {
  Descriptor unnamed(
      ::open(directory_of(file.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (unnamed.fd < 0) {
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Outcome::kNoUnnamedFiles
                                                                     : failure_outcome();
  }
  if (!write_contents(unnamed.fd, file)) {
    return Outcome::kFailed;
  }
  return link_in(unnamed.fd, file);
}

Outcome replace_by_named_file(const DosPendingFile& file) {
  const SignalsHeld held;
  std::string pattern(1, '.');
  pattern += base_name_of(file.target);
  pattern += ".XXXXXX";
  std::string temp = join(directory_of(file.target), pattern);
  Descriptor named(mkostemp(temp.data(), O_CLOEXEC));
  if (named.fd < 0) {
    return failure_outcome();
  }
  bool ok = write_contents(named.fd, file);
  ok = named.close() && ok;
  if (ok && std::rename(temp.c_str(), file.target.c_str()) == 0) {
    return Outcome::kDone;
  }
  const Outcome outcome = failure_outcome();
  unlink(temp.c_str());
  return outcome;
}

// Asks the file system for room for `size` bytes of `fd` without changing
// its length; false only when it says there is none. Where the system has
// no such request (the browser's file system) the write finds out itself.
bool reserve_space(int fd, off_t size) {
#if defined(__linux__)
  return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0 || (errno != ENOSPC && errno != EDQUOT);
#else
  static_cast<void>(fd);
  static_cast<void>(size);
  return true;
#endif
}

// Takes an open file description lock of `type` (F_RDLCK, F_WRLCK) on the
// whole file, waiting at most lock_wait_ms while another holds one that
// excludes it: false then, with errno EAGAIN, or on another failure. A file
// system that keeps no such locks leaves the file unlocked.
bool lock_whole_file(int fd, short type) {
#if defined(F_OFD_SETLK)
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lock_wait_ms);
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &request) == 0) {
      return true;
    }
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
      return true;
    }
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = EAGAIN;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
#else
  static_cast<void>(fd);
  static_cast<void>(type);
  return true;
#endif
}

// Opens the target to be rewritten and takes its exclusive lock, before
// signals are held, so that the wait can be interrupted.
int open_locked_target(const DosPendingFile& file, std::string& failure) {
  Descriptor target(::open(file.target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (target.fd < 0 || fstat(target.fd, &info) != 0) {
    failure = reason(errno);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    failure = "it is " + kind_of(info);
    return -1;
  }
  if (!lock_whole_file(target.fd, F_WRLCK)) {
    failure = errno == EAGAIN ? kBusy : reason(errno);
    return -1;
  }
  return std::exchange(target.fd, -1);
}

// Rewrites the target's own bytes under its exclusive lock. Room for them
// is asked for first, so that a full disk is mostly found before anything
// changes.
int write_in_place(const DosPendingFile& file, std::string& failure) {
  Descriptor target(open_locked_target(file, failure));
  if (target.fd < 0) {
    return DOS_CLOSE_FAILED;
  }
  const SignalsHeld held;
  struct stat info {};
  const auto size = static_cast<off_t>(file.bytes.size());
  if (fstat(target.fd, &info) != 0 || (size > 0 && !reserve_space(target.fd, size))) {
    failure = reason(errno);
    return DOS_CLOSE_FAILED;
  }
  bool wrote = false;
  bool ok = write_all(target.fd, file.bytes, wrote);
  if (ok && info.st_size != size) {
    wrote = true;
    ok = ftruncate(target.fd, size) == 0;
  }
  ok = fsync(target.fd) == 0 && ok;
  const int error = errno;
  ok = target.close() && ok;  // the lock goes with the descriptor
  if (ok) {
    return DOS_CLOSE_OK;
  }
  failure = reason(error != 0 ? error : errno);
  return wrote ? DOS_CLOSE_PARTIAL : DOS_CLOSE_FAILED;
}

int commit(const DosPendingFile& file, std::string& failure) {
  if (file.in_place) {
    return write_in_place(file, failure);
  }
  errno = 0;
  Outcome outcome =
      use_named_temporaries ? Outcome::kNoUnnamedFiles : replace_by_unnamed_file(file);
  if (outcome == Outcome::kNoUnnamedFiles) {
    outcome = replace_by_named_file(file);
  }
  // A directory that takes no new file, or in which the target may not be
  // replaced (sticky): the target's own bytes, when it may be written.
  if (outcome == Outcome::kRefused && file.exists && access(file.target.c_str(), W_OK) == 0) {
    return write_in_place(file, failure);
  }
  if (outcome != Outcome::kDone) {
    failure = reason(errno != 0 ? errno : EIO);
    return DOS_CLOSE_FAILED;
  }
  return DOS_CLOSE_OK;
}

}  // namespace

void DosFile::StreamCloser::operator()(std::FILE* stream) const { std::fclose(stream); }

DosFile::DosFile() = default;

DosFile::DosFile(DosFile&& other) noexcept = default;

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    discard();
    pending_ = std::move(other.pending_);
    stream_ = std::move(other.stream_);
    failure_ = std::move(other.failure_);
  }
  return *this;
}

DosFile::~DosFile() { discard(); }

void DosFile::discard() {
  stream_.reset();
  pending_.reset();
}

int DosFile::close() {
  if (!stream_) {
    return DOS_CLOSE_FAILED;
  }
  std::FILE* stream = stream_.release();
  errno = 0;
  bool ok = std::ferror(stream) == 0;
  if (std::fclose(stream) != 0) {
    ok = false;
  }
  const std::unique_ptr<DosPendingFile> pending = std::move(pending_);
  if (!ok) {
    failure_ = reason(errno != 0 ? errno : EIO);
    return DOS_CLOSE_FAILED;
  }
  return pending ? commit(*pending, failure_) : DOS_CLOSE_OK;
}

// A DOS name that names no file: the reason.
constexpr const char* kNoSuchName = "not a file name the program can use";

DosFile dos_open_read(std::string_view name, DosFileMode mode) {
  const std::optional<std::string> path = dos_resolve_path(name);
  if (!path) {
    DosFile none;
    none.failure_ = kNoSuchName;
    return none;
  }
  return dos_open_read_path(*path, mode);
}

DosFile dos_open_read_path(const std::string& path, DosFileMode mode) {
  DosFile file;
  // Opened without waiting, so that a named pipe without a writer does not
  // block; only a regular file is read (a device may never end).
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.fd < 0) {
    file.failure_ = reason(errno);
    return file;
  }
  struct stat info {};
  if (fstat(fd.fd, &info) != 0 || fcntl(fd.fd, F_SETFL, fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    file.failure_ = reason(errno);
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    std::array<char, PATH_MAX> real{};
    file.failure_ = not_regular(
        path, realpath(path.c_str(), real.data()) != nullptr ? real.data() : path, info);
    return file;
  }
  if (!lock_whole_file(fd.fd, F_RDLCK)) {
    file.failure_ = errno == EAGAIN ? kBusy : reason(errno);
    return file;
  }
  std::FILE* raw = fdopen(fd.fd, "rb");
  if (raw == nullptr) {
    file.failure_ = reason(errno);
    return file;
  }
  fd.fd = -1;  // the stream owns it now
  file.stream_.reset(mode == DosFileMode::kText ? open_text_reader(raw) : raw);
  return file;
}

std::string dos_read_refusal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return std::string("cannot open: ") + std::strerror(errno);
  }
  struct stat info {};
  const bool known = fstat(fd, &info) == 0;
  const int error = errno;
  ::close(fd);
  if (!known) {
    return std::string("cannot read: ") + std::strerror(error);
  }
  if (S_ISDIR(info.st_mode)) {
    return "cannot read: it is a directory";
  }
  if (!S_ISREG(info.st_mode)) {
    return "cannot read: not a regular file (a device, a FIFO or a socket)";
  }
  return "";
}

DosFile dos_create(std::string_view name, DosFileMode mode) {
  const std::optional<std::string> path = dos_resolve_path(name);
  if (!path) {
    DosFile none;
    none.failure_ = kNoSuchName;
    return none;
  }
  return dos_create_path(*path, mode);
}

DosFile dos_create_path(const std::string& path, DosFileMode mode) {
  DosFile file;
  std::unique_ptr<DosPendingFile> pending = plan_new_file(path, mode, file.failure_);
  if (!pending) {
    return file;
  }
  std::FILE* stream = open_gatherer(*pending);
  if (stream == nullptr) {
    file.failure_ = reason(errno);
    return file;
  }
  file.pending_ = std::move(pending);
  file.stream_.reset(stream);
  return file;
}

std::optional<std::string> dos_resolve_path(std::string_view name) {
  if (name.empty() || !acceptable_name(name)) {
    return std::nullopt;
  }
  std::string on_current_drive;
  if (current_drive != '\0' && !has_drive(name)) {
    on_current_drive = std::string{current_drive, ':'} + std::string(name);
    name = on_current_drive;
  }
  std::string path;  // empty: the current directory
  std::string_view rest = name;
  bool rooted = false;  // ".." stops at the root
  if (has_drive(name)) {
    std::optional<std::string> drive = drive_directory(name[0]);
    if (!drive) {
      return std::nullopt;
    }
    path = std::move(*drive);
    rooted = true;
    rest.remove_prefix(2);
  }
  if (!rest.empty() && is_separator(rest.front())) {
    path = path.empty() ? "/" : join(path, "");
    rooted = true;
  }
  for (const std::string_view part : name_parts(rest, rooted)) {
    std::string next = join(path, part);
    if (part != ".." && !exists(next)) {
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
  std::optional<std::string> directory;
  if (!directory_part.empty()) {
    directory = dos_resolve_path(directory_part);
  } else if (current_drive != '\0') {
    directory = dos_resolve_path(std::string{current_drive, ':'});
  } else {
    directory = "";
  }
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

void dos_files_use_named_temporaries(bool named) { use_named_temporaries = named; }

bool dos_lock_for_reading(int fd, std::string& failure) {
  if (lock_whole_file(fd, F_RDLCK)) {
    return true;
  }
  failure = errno == EAGAIN ? kBusy : reason(errno);
  return false;
}

void dos_files_set_lock_wait_ms(int wait_ms) { lock_wait_ms = wait_ms; }

void dos_set_current_drive(char letter) { current_drive = letter; }

void dos_files_reset() {
  dos_files_fail_writes_after(-1);
  dos_files_use_named_temporaries(false);
  dos_files_set_lock_wait_ms(kDosLockWaitMs);
  dos_set_current_drive('\0');
}
