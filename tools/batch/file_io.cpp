/*
 * Moves whole files between disk and memory and owns a temporary directory. Reads go through stdio
 * in blocks, writes through a DosFile whose close also decides the outcome, and failures leave
 * their reason in the caller's string.
 */
#include "tools/batch/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/dos_files.h"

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
    // A short count means end of input or an error, and only ferror tells them apart. A file of
    // exactly 65536 bytes takes a second read, which gets 0.
    if (got < buffer.size()) {
      return std::ferror(stream) == 0;
    }
  }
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
  // On Linux fopen can open a directory for reading; the failure would come only at the first
  // read.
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
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    error = "cannot write: it is a directory";
    return false;
  }
  // Cleared so that reason() cannot report an error left by an earlier call.
  errno = 0;
  DosFile file = dos_create_path(path, DosFileMode::kBinary);
  bool ok = file.is_open();
  if (ok && !bytes.empty()) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
  }
  // Closed even after a short write; buffered bytes may fail to reach the file only here.
  if (file.is_open() && file.close() != 0) {
    ok = false;
  }
  if (!ok) {
    error = "cannot write: " + reason();
  }
  return ok;
}

Workspace::Workspace() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quorvex-batch-XXXXXX";
  // mkdtemp fills in the pattern in place. On failure directory_ stays empty, so ok() is false and
  // the destructor removes nothing.
  if (mkdtemp(pattern.data()) != nullptr) {
    directory_ = pattern;
  }
}

Workspace::~Workspace() {
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

std::string Workspace::path(std::string_view file_name) const {
  return directory_ + "/" + std::string(file_name);
}

}  // namespace batch
