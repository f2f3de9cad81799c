/*
 * Chooses an output's format from its name and delivers finished files. A screen image is
 * captured, cropped and encoded into a workspace file, then takes the same route as other
 * workspace files: read back in full, then sent to standard output or written over the named file.
 * A step that fails is reported and stops the rest, so the destination is untouched until the
 * bytes are complete.
 */
#include "tools/batch/outputs.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "tools/image/png_image.h"
#include "tools/image/screen_capture.h"

namespace batch {

namespace {

std::string lower_extension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a directory: "out.d/plot" has its dot at 3 and its
  // slash at 5, so no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return "";
  }
  std::string extension = name.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

IndexedImage cropped(const IndexedImage& screen, int width, int height) {
  IndexedImage image;
  // A size beyond the screen is cut down, not padded, which keeps the row copies inside the
  // screen's pixels.
  image.width = std::min(width, screen.width);
  image.height = std::min(height, screen.height);
  image.palette = screen.palette;
  for (int y = 0; y < image.height; ++y) {
    // Rows lie screen.width pixels apart, whatever the cropped width: on a 640-pixel screen row 2
    // starts at 1280.
    const auto row = screen.pixels.begin() + static_cast<std::ptrdiff_t>(y) * screen.width;
    image.pixels.insert(image.pixels.end(), row, row + image.width);
  }
  return image;
}

}  // namespace

OutputKind output_kind(const std::string& name) {
  const std::string extension = lower_extension(name);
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

bool put_in_place(const std::string& workspace_file, const std::string& output,
                  std::FILE* standard_output, Reporter& reporter) {
  std::string error;
  const std::optional<std::string> bytes = read_whole_file(workspace_file, nullptr, error);
  if (!bytes) {
    reporter.file_error(workspace_file, error);
    return false;
  }
  if (output == kStandardOutput) {
    return write_stream(standard_output, *bytes, "standard output", reporter);
  }
  if (!write_file_replacing(output, *bytes, error)) {
    reporter.file_error(output, error);
    return false;
  }
  return true;
}

bool write_screen_png(int width, int height, const Workspace& workspace, const std::string& output,
                      std::FILE* standard_output, Reporter& reporter) {
  const std::string file = workspace.path("IMAGE.PNG");
  if (!write_png(file, cropped(capture_graphics_screen(), width, height))) {
    reporter.file_error(output, "cannot encode the image as PNG");
    return false;
  }
  return put_in_place(file, output, standard_output, reporter);
}

}  // namespace batch
