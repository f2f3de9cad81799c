// Helpers of the batch tool's tests: a run of the tool's command line with
// its streams captured, and a temporary directory for input and output files.
#pragma once

#include <string>
#include <vector>

struct BatchRun {
  int code = -1;
  std::string out;
  std::string err;
};

// batch_main with these arguments (without the program name), `input` as
// standard input.
BatchRun run_batch(const std::vector<std::string>& arguments, const std::string& input = "");

// A fresh directory, removed with its files at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] std::string path(const std::string& name) const;
  // Writes a file (bytes as given) and returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::string directory_;
};

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);
