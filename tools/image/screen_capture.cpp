#include "tools/image/screen_capture.h"

#include <cstddef>

#include "platform/video.h"

namespace {

std::uint8_t to_8_bits(std::uint8_t component) {
  return static_cast<std::uint8_t>((component * 255 + 31) / 63);
}

}  // namespace

IndexedImage capture_graphics_screen() {
  const VideoState& video = video_state();
  IndexedImage image;
  image.width = video.width_px;
  image.height = video.height_px;
  image.pixels = video.pixels;
  const std::size_t colors = std::size_t{1} << video.planes;
  for (std::size_t i = 0; i < colors; ++i) {
    const Rgb6 color = video.colors.at(i);
    image.palette.push_back({to_8_bits(color.red), to_8_bits(color.green), to_8_bits(color.blue)});
  }
  return image;
}
