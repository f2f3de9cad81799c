/*
 * Tells an output's kind from its name, collects bytes in memory and delivers them to a file or
 * standard output. A screen is captured, cropped and encoded before write_output() is called, so a
 * failed encoding leaves the output untouched.
 */
#include "tools/batch/pc/outputs.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

#include "tools/image/png_image.h"
#include "tools/image/screen_capture.h"

namespace batch {

namespace {

// A dot counts only after the last slash: "out.d/plot" gives "", "out.d/plot.PNG" gives ".png".
std::string lower_extension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return "";
  }
  std::string extension = name.substr(dot);
  // The parameter is unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// open_memstream allocates its buffer with malloc, so it must go back through free, not delete.
struct MemoryFreer {
  void operator()(char* memory) const { std::free(memory); }
};

IndexedImage cropped(const IndexedImage& screen, int width, int height) {
  IndexedImage image;
  image.width = std::min(width, screen.width);
  image.height = std::min(height, screen.height);
  image.palette = screen.palette;
  for (int y = 0; y < image.height; ++y) {
    // Rows are stored screen.width apart, whatever the cropped width: on a 640-pixel screen row 2
    // starts at pixel 1280.
    const auto row = screen.pixels.begin() + static_cast<std::ptrdiff_t>(y) * screen.width;
    image.pixels.insert(image.pixels.end(), row, row + image.width);
  }
  return image;
}

}  // namespace

OutputKind output_kind(const std::string& name) {
  const std::string extension = lower_extension(name);
  // A name ending in a dot has the extension ".", not an empty one, and so ends as kUnknown.
  if (extension.empty() || names_standard_output(name)) {
    return OutputKind::kUnnamed;
  }
  if (extension == ".png") {
    return OutputKind::kPng;
  }
  if (extension == ".pcx") {
    return OutputKind::kPcx;
  }
  if (extension == ".vnt") {
    return OutputKind::kDataFile;
  }
  if (extension == ".csv" || extension == ".txt") {
    return OutputKind::kPairs;
  }
  return OutputKind::kUnknown;
}

std::optional<std::string> bytes_written(const std::function<bool(std::FILE*)>& write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  if (stream == nullptr) {
    return std::nullopt;
  }
  const bool written = write(stream);
  // The stream is closed even after a failed write, and before the buffer is used: buffer and size
  // are only settled by a flush or close.
  const bool closed = std::fclose(stream) == 0;
  const std::unique_ptr<char, MemoryFreer> owned(buffer);
  if (!written || !closed) {
    return std::nullopt;
  }
  // The explicit size keeps zero bytes, which image data may contain.
  return std::string(buffer, size);
}

bool write_output(std::string_view bytes, const std::string& output, std::FILE* standard_output,
                  Reporter& reporter) {
  if (names_standard_output(output)) {
    return write_stream(standard_output, bytes, "standard output", reporter);
  }
  std::string error;
  if (!write_file_replacing(output, bytes, error)) {
    reporter.file_error(output, error);
    return false;
  }
  return true;
}

bool image_output_allowed(const std::string& output, std::FILE* standard_output,
                          std::string_view to_file, std::string_view to_pipe, Reporter& reporter) {
  // A null stream, or one without a descriptor, gives -1 and is not taken for a terminal.
  const int fd = standard_output != nullptr ? fileno(standard_output) : -1;
  if (!names_standard_output(output) || fd < 0 || isatty(fd) == 0) {
    return true;
  }
  reporter.message(
      "standard output is a terminal: an image is not written to it; write it to a "
      "file (" +
      std::string(to_file) + ") or to a pipe (" + std::string(to_pipe) + ")");
  return false;
}

bool write_screen_png(int width, int height, const std::string& output, std::FILE* standard_output,
                      Reporter& reporter) {
  const std::optional<std::string> bytes =
      encode_png(cropped(capture_graphics_screen(), width, height));
  if (!bytes) {
    reporter.file_error(output, "cannot encode the image as PNG");
    return false;
  }
  return write_output(*bytes, output, standard_output, reporter);
}

}  // namespace batch
