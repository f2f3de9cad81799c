/*
 * Runs the batch tool's entry point inside the test process, with in-memory streams in place of
 * its standard ones, and hands back its exit code and both outputs as strings. Temporary
 * directories hold the files such a run works on, and small helpers read results back and split
 * them into lines.
 */
#include "tests/tools/batch_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/batch/cli/cli.h"

namespace {

// A memory stream, closed when it goes; its text is readable after close().
class MemoryStream {
 public:
  MemoryStream() : stream_(open_memstream(&buffer_, &size_)) {}
  ~MemoryStream() {
    close();
    std::free(buffer_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  std::FILE* stream() { return stream_; }
  std::string text() {
    close();
    return buffer_ != nullptr ? std::string(buffer_, size_) : std::string();
  }

 private:
  void close() {
    if (stream_ != nullptr) {
      std::fclose(stream_);
      stream_ = nullptr;
    }
  }

  // Declared before stream_, so that their initializers run first and do not wipe what
  // open_memstream stores through their addresses.
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

}  // namespace

BatchRun run_batch(const std::vector<std::string>& arguments, const std::string& input) {
  std::vector<const char*> argv{"quorvex-batch"};
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  // fmemopen takes a writable buffer and reads from it in place, so this copy must outlive `in`.
  std::string input_copy = input;
  // fmemopen needs at least one byte; an empty input is an empty file.
  std::FILE* in = input_copy.empty() ? std::fopen("/dev/null", "r")
                                     : fmemopen(input_copy.data(), input_copy.size(), "r");
  MemoryStream out;
  MemoryStream err;
  BatchRun run;
  run.code = batch::batch_main(static_cast<int>(argv.size()), argv.data(),
                               batch::Streams{in, out.stream(), err.stream()});
  std::fclose(in);
  run.out = out.text();
  run.err = err.text();
  return run;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvex-test-XXXXXX").string();
  // mkdtemp replaces the X's in `pattern` itself, which then holds the real name.
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  directory_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string TempDir::path(const std::string& name) const { return directory_ + "/" + name; }

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  const std::string file = path(name);
  // The temporary stream closes at the end of this statement, so the bytes are flushed before the
  // path is returned.
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool file_exists(const std::string& path) {
  // True for a directory too; any failure of stat counts as absent.
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\n\nb" and "a\n\nb\n" both give "a", "", "b"; empty text gives no lines.
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}
