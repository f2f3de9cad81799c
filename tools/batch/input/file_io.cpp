#include "tools/batch/input/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/dos_files.h"

namespace batch {

namespace {

std::string reason() { return std::strerror(errno); }

// How much is read at a time, and when `enough` is first asked.
constexpr std::size_t kBlockBytes = 1 << 16;

// Opens `name` for reading when it is a regular file (-1 otherwise, with
// the reason). A FIFO is opened without waiting for a writer, so that it can
// be refused.
int open_regular_descriptor(const std::string& name, std::size_t& size, std::string& error) {
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open: " + reason();
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = "cannot read: " + reason();
    close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode)
                ? "cannot read: it is a directory"
                : "cannot read: not a regular file (a device, a FIFO or a socket); - reads "
                  "standard input";
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // Never half of a rewrite in place by the DOS layer's writer.
  std::string failure;
  if (!dos_lock_for_reading(fd, failure)) {
    error = "cannot read: " + failure;
    close(fd);
    return -1;
  }
  size = static_cast<std::size_t>(info.st_size);
  return fd;
}

// A regular file's identity; none for a name that is none (or for a stream
// that is no regular file).
std::optional<std::pair<dev_t, ino_t>> identity(const std::string& name, std::FILE* standard) {
  struct stat info {};
  const bool found =
      names_standard_input(name) || names_standard_output(name)
          ? standard != nullptr && fileno(standard) >= 0 && fstat(fileno(standard), &info) == 0
          : stat(name.c_str(), &info) == 0;
  if (!found || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return std::pair{info.st_dev, info.st_ino};
}

}  // namespace

File open_regular_file(const std::string& name, std::string& error) {
  std::size_t size = 0;
  const int fd = open_regular_descriptor(name, size, error);
  if (fd < 0) {
    return nullptr;
  }
  File file(fdopen(fd, "rb"));
  if (!file) {
    error = "cannot open: " + reason();
    close(fd);
  }
  return file;
}

std::optional<std::string> input_named_by_output(const std::vector<std::string>& inputs,
                                                 const std::string& output,
                                                 std::FILE* standard_input,
                                                 std::FILE* standard_output) {
  const auto written = identity(output, standard_output);
  if (!written) {
    return std::nullopt;
  }
  for (const std::string& input : inputs) {
    if (identity(input, standard_input) == written) {
      return input;
    }
  }
  return std::nullopt;
}

namespace {

// Reads `stream` to its end in blocks. `check` sees what has been read after
// every block and may stop the reading (false): with an error, or because
// it has enough.
enum class Check { kGoOn, kEnough, kFail };

bool read_stream(std::FILE* stream, std::string& bytes,
                 const std::function<Check(std::string_view, std::size_t)>& check) {
  for (;;) {
    const std::size_t before = bytes.size();
    bytes.resize(before + kBlockBytes);
    const std::size_t got = std::fread(bytes.data() + before, 1, kBlockBytes, stream);
    bytes.resize(before + got);
    if (check) {
      const Check verdict = check(bytes, before);
      if (verdict == Check::kEnough) {
        return true;
      }
      if (verdict == Check::kFail) {
        return false;
      }
    }
    if (got < kBlockBytes) {
      return std::ferror(stream) == 0;
    }
  }
}

std::optional<std::string> read_input(
    const std::string& name, std::FILE* standard_input,
    const std::function<Check(std::string_view, std::size_t)>& check, std::string& error) {
  std::string bytes;
  if (names_standard_input(name)) {
    errno = 0;
    if (!read_stream(standard_input, bytes, check)) {
      if (error.empty()) {
        error = "cannot read standard input: " + reason();
      }
      return std::nullopt;
    }
    return bytes;
  }
  File file = open_regular_file(name, error);
  if (!file) {
    return std::nullopt;
  }
  errno = 0;
  if (!read_stream(file.get(), bytes, check)) {
    if (error.empty()) {
      error = "cannot read: " + reason();
    }
    return std::nullopt;
  }
  return bytes;
}

// A pipe on standard input is given room for as much as a block of the
// reading (1 MiB, the most the system lets anyone ask for by default), so
// that the writer goes on while the blocks are read, and each read takes a
// block in one call instead of in sixteen of 64 KiB. Only advice: a stream
// that is no pipe, or a system that refuses, stays as it was.
void widen_pipe(std::FILE* stream) {
  const int fd = stream != nullptr ? fileno(stream) : -1;
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
    fcntl(fd, F_SETPIPE_SZ, 1 << 20);
  }
}

// Follows the lines of a text as its blocks arrive.
class LineWatch {
 public:
  // False, with the error, at the first line that is too long.
  bool take(std::string_view bytes, std::size_t from, std::string& error) {
    for (std::size_t at = from; at < bytes.size();) {
      const void* found = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
      if (found == nullptr) {
        break;
      }
      const auto newline = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
      std::size_t length = newline - line_start_;
      if (length > 0 && bytes[newline - 1] == '\r') {
        --length;
      }
      if (length > kMaxLineBytes) {
        return too_long(error);
      }
      ++lines_;
      line_start_ = newline + 1;
      at = line_start_;
    }
    // The line still open may end in a CR whose line feed has not arrived.
    return bytes.size() - line_start_ <= kMaxLineBytes + 1 || too_long(error);
  }
  // The complete lines so far.
  [[nodiscard]] std::size_t complete_bytes() const { return line_start_; }

 private:
  bool too_long(std::string& error) const {
    error = "line " + std::to_string(lines_ + 1) + ": longer than " +
            std::to_string(kMaxLineBytes) + " bytes";
    return false;
  }

  std::size_t lines_ = 0;
  std::size_t line_start_ = 0;
};

}  // namespace

bool names_standard_input(std::string_view name) { return name == "-" || name == "/dev/stdin"; }

bool names_standard_output(std::string_view name) {
  return name == "-" || name == "/dev/stdout" || name == "/dev/fd/1" || name == "/proc/self/fd/1";
}

std::optional<std::string> read_whole_file(const std::string& name, std::FILE* standard_input,
                                           std::string& error) {
  return read_input(name, standard_input, {}, error);
}

std::optional<std::string> read_text_input(const std::string& name, std::FILE* standard_input,
                                           const std::function<bool(std::string_view)>& enough,
                                           std::string& error) {
  std::optional<TextInput> input = TextInput::open(name, standard_input, error);
  if (!input) {
    return std::nullopt;
  }
  return read_text_rest(*input, {}, false, enough, error);
}

std::optional<TextInput> TextInput::open(const std::string& name, std::FILE* standard_input,
                                         std::string& error) {
  TextInput input;
  if (names_standard_input(name)) {
    input.stream_ = standard_input;
    widen_pipe(standard_input);
    return input;
  }
  input.fd_ = open_regular_descriptor(name, input.size_, error);
  if (input.fd_ < 0) {
    return std::nullopt;
  }
  return input;
}

TextInput::TextInput(TextInput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      stream_(other.stream_),
      offset_(other.offset_) {}

TextInput& TextInput::operator=(TextInput&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    stream_ = other.stream_;
    offset_ = other.offset_;
  }
  return *this;
}

TextInput::~TextInput() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool TextInput::read_at(std::size_t offset, char* to, std::size_t count, std::string& error) const {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd_, to + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      error = "cannot read: " + reason();
      return false;
    }
    if (got == 0) {
      error = "cannot read: the file shrank while it was read";
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool TextInput::read_next(char* to, std::size_t count, std::size_t& got, std::string& error) {
  if (regular()) {
    got = std::min(count, size_ - std::min(size_, offset_));
    if (!read_at(offset_, to, got, error)) {
      return false;
    }
    offset_ += got;
    return true;
  }
  errno = 0;
  got = std::fread(to, 1, count, stream_);
  if (got < count && std::ferror(stream_) != 0) {
    error = "cannot read standard input: " + reason();
    return false;
  }
  return true;
}

std::optional<std::string> read_text_rest(TextInput& input, std::string bytes, bool ended,
                                          const std::function<bool(std::string_view)>& enough,
                                          std::string& error) {
  LineWatch lines;
  std::size_t next_question = kBlockBytes;
  // After each block (the bytes already read count as one): the lines, and
  // whether what was read is enough.
  const auto take = [&](std::size_t from) {
    if (!lines.take(bytes, from, error)) {
      return Check::kFail;
    }
    if (enough && bytes.size() >= next_question) {
      next_question *= 2;
      if (enough(std::string_view(bytes).substr(0, lines.complete_bytes()))) {
        return Check::kEnough;
      }
    }
    return Check::kGoOn;
  };
  Check verdict = bytes.empty() ? Check::kGoOn : take(0);
  while (verdict == Check::kGoOn && !ended) {
    const std::size_t before = bytes.size();
    bytes.resize(before + kBlockBytes);
    std::size_t got = 0;
    if (!input.read_next(bytes.data() + before, kBlockBytes, got, error)) {
      return std::nullopt;
    }
    bytes.resize(before + got);
    ended = got < kBlockBytes;
    verdict = take(before);
  }
  if (verdict == Check::kFail) {
    return std::nullopt;
  }
  if (enough && bytes.size() > lines.complete_bytes() &&
      enough(std::string_view(bytes).substr(0, lines.complete_bytes()))) {
    bytes.resize(lines.complete_bytes());  // what followed was not needed
  }
  return bytes;
}

bool write_file_replacing(const std::string& path, std::string_view bytes, std::string& error) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    error = "cannot write: it is a directory";
    return false;
  }
  DosFile file = dos_create_path(path, DosFileMode::kBinary);
  if (!file.is_open()) {
    error = "cannot write: " + file.failure();
    return false;
  }
  errno = 0;
  const bool gathered =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
  const std::string gathering = gathered ? std::string() : reason();
  const int closed = file.close();
  if (closed == DOS_CLOSE_PARTIAL) {
    error = "cannot write: " + file.failure() +
            "; it was being rewritten in place and is now incomplete";
    return false;
  }
  if (!gathered || closed != DOS_CLOSE_OK) {
    error = "cannot write: " + (gathered ? file.failure() : gathering);
    return false;
  }
  return true;
}

bool output_apart_from_inputs(const std::vector<std::string>& inputs, const std::string& output,
                              const Streams& streams, Reporter& reporter) {
  const std::optional<std::string> input =
      input_named_by_output(inputs, output, streams.in, streams.out);
  if (!input) {
    return true;
  }
  reporter.file_error(names_standard_output(output) ? "standard output" : output,
                      "cannot write: it is the same file as the input " +
                          file_label(*input, reporter.utf8()) + "; nothing was written");
  return false;
}

}  // namespace batch
