// What the fuzz targets share: a reader of the fuzzer's bytes, a directory
// of their own for every file the program touches, and a fresh PC and
// program for each input.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "app/main_cycle.h"
#include "platform/pc.h"

// Draws numbers from the fuzzer's bytes; once they are used up every draw
// gives 0.
class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  [[nodiscard]] bool empty() const { return at_ >= bytes_.size(); }
  std::uint8_t byte() { return empty() ? 0 : bytes_[at_++]; }
  std::uint16_t word() {
    const std::uint8_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
  }
  // A number from 0 to bound - 1.
  std::uint32_t below(std::uint32_t bound) {
    return bound <= 256 ? byte() % bound : static_cast<std::uint32_t>(word()) % bound;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A directory made for this process and removed when it ends. No drive
// variable is set, so that while an input works in it (FuzzWorkingDirectory)
// a DOS name without a directory part reaches nothing else.
inline const std::filesystem::path& fuzz_directory() {
  // The name outlives the path object, for the removal at exit.
  static std::array<char, 4096> name{};
  static const std::filesystem::path directory = [] {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const std::string variable = std::string("QUORVEX_DRIVE_") + letter;
      unsetenv(variable.c_str());
    }
    // Memory-backed where there is such a file system: the program syncs
    // every file it saves.
    std::error_code error;
    const std::filesystem::path base = access("/dev/shm", W_OK) == 0
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path(error);
    const std::string pattern = (base / "quorvex-fuzz-XXXXXX").string();
    std::snprintf(name.data(), name.size(), "%s", pattern.c_str());
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("quorvex fuzz: temporary directory");
      std::abort();
    }
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(name.data(), ignored);
    });
    return std::filesystem::path(name.data());
  }();
  return directory;
}

// The directory is the working directory while this lives; the fuzzer's
// own relative paths (corpus, artifacts) hold again between inputs.
class FuzzWorkingDirectory {
 public:
  FuzzWorkingDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(fuzz_directory());
  }
  FuzzWorkingDirectory(const FuzzWorkingDirectory&) = delete;
  FuzzWorkingDirectory& operator=(const FuzzWorkingDirectory&) = delete;
  ~FuzzWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

 private:
  std::filesystem::path previous_;
};

// Empties the directory, so that every input starts from the same files.
inline void fuzz_clear_directory() {
  for (const auto& entry : std::filesystem::directory_iterator(fuzz_directory())) {
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

inline void fuzz_write_file(const std::string& name, std::span<const std::uint8_t> bytes) {
  std::ofstream out(fuzz_directory() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void fuzz_write_file(const std::string& name, std::string_view text) {
  fuzz_write_file(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The PC at power-on and the program at its initial state.
inline void fuzz_fresh_program() {
  fuzz_directory();
  pc_attach_host(nullptr);
  pc_reset();
  program_reset();
}

// Stops the fuzzer with a message when a property of the program breaks.
[[noreturn]] inline void fuzz_fail(const std::string& what) {
  std::fprintf(stderr, "quorvex fuzz: %s\n", what.c_str());
  std::abort();
}
