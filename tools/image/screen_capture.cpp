/*
 * Renders the current video state at a default blink phase, so that the blink timing does not
 * alter the picture, and converts each colour to the PNG's 8-bit components.
 */
#include "tools/image/screen_capture.h"

#include "platform/video.h"
#include "platform/video_output.h"

IndexedImage capture_graphics_screen() {
  const VideoFrame frame = render_video_frame(video_state(), BlinkPhase{});
  IndexedImage image;
  image.width = frame.width_px;
  image.height = frame.height_px;
  image.pixels = frame.pixels;
  for (std::size_t i = 0; i < frame.color_count(); ++i) {
    const Rgb6 color = frame.colors.at(i);
    image.palette.push_back(
        {dac_8_bits(color.red), dac_8_bits(color.green), dac_8_bits(color.blue)});
  }
  return image;
}
