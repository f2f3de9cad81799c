#include "host/web/web_screen.h"

#include <algorithm>

namespace {

// 0xAARRGGBB to the bytes R, G, B, A of the page's image data.
std::uint32_t rgba_bytes(std::uint32_t argb) {
  return (argb & 0xFF00FF00U) | ((argb >> 16) & 0xFFU) | ((argb & 0xFFU) << 16);
}

}  // namespace

void WebScreen::refresh(const VideoState& video, std::int64_t clock_ms) {
  const FrameChange change = output_.update(video, clock_ms);
  if (!change.any() && !picture_stale_) {
    return;
  }
  const VideoFrame& frame = output_.frame();
  const bool all = picture_stale_ || change.colors;
  const auto [first, end] = draw_picture_rows(frame, all ? 0 : change.first_row,
                                              all ? frame.height_px : change.end_row, picture_);
  const PictureSize size = picture_size(frame);
  if (size != picture_size_) {
    picture_size_ = size;
    whole_ = true;
  }
  if (changed_.second <= changed_.first) {
    changed_ = {first, end};
  } else {
    changed_ = {std::min(changed_.first, first), std::max(changed_.second, end)};
  }
  picture_stale_ = false;
}

void WebScreen::set_output_size(PictureSize size) {
  output_size_ = size;
  whole_ = true;
}

void WebScreen::set_hidden(bool hidden) {
  if (hidden_ && !hidden) {
    whole_ = true;
  }
  hidden_ = hidden;
}

bool WebScreen::unsent() const {
  return picture_stale_ || whole_ || changed_.second > changed_.first;
}

std::optional<WebFramePart> WebScreen::next_part() {
  if (in_flight_ || hidden_ || output_size_.width_px <= 0 || picture_size_.width_px <= 0) {
    return std::nullopt;
  }
  // A picture shrunk to fit is drawn whole by the page from its copy of the
  // picture, which the part sent brings up to date: only a new place needs
  // the whole picture sent.
  const PictureRect rect = picture_rect(picture_size_, output_size_);
  if (rect != shown_rect_) {
    whole_ = true;
  }
  const int width = picture_size_.width_px;
  const int height = picture_size_.height_px;
  const auto count = static_cast<std::size_t>(width) * height;
  if (sent_.size() != count) {
    sent_.assign(count, 0);
    whole_ = true;
  }
  const int first = whole_ ? 0 : changed_.first;
  const int end = whole_ ? height : changed_.second;
  changed_ = {0, 0};
  // The rows that changed, narrowed to the columns whose pixels differ from
  // those sent before (a blinking cursor is one cell); all of it when the
  // canvas is drawn anew.
  WebFramePart part{sent_.data(),
                    picture_size_,
                    whole_ ? 0 : width,
                    whole_ ? 0 : end,
                    whole_ ? width : 0,
                    whole_ ? height : 0,
                    rect,
                    whole_};
  for (int y = first; y < end; ++y) {
    std::uint32_t* row = sent_.data() + static_cast<std::size_t>(y) * width;
    const std::uint32_t* from = picture_.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t rgba = rgba_bytes(from[x]);
      if (rgba != row[x]) {
        row[x] = rgba;
        part.left = std::min(part.left, x);
        part.right = std::max(part.right, x + 1);
        part.top = std::min(part.top, y);
        part.bottom = std::max(part.bottom, y + 1);
      }
    }
  }
  if (part.right <= part.left) {
    return std::nullopt;
  }
  in_flight_ = true;
  shown_rect_ = rect;
  whole_ = false;
  return part;
}

std::int64_t next_blink_edge_ms(const VideoFrame& frame, std::int64_t now_ms) {
  const auto edge = [now_ms](std::int64_t half_ms) { return (now_ms / half_ms + 1) * half_ms; };
  const bool cursor = !frame.graphics && !frame.cursor.empty();
  const bool cells =
      !frame.graphics && std::any_of(frame.cells.begin(), frame.cells.end(),
                                     [](TextCell cell) { return (cell.attribute & 0x80U) != 0; });
  if (cursor && cells) {
    return std::min(edge(kCursorBlinkHalfMs), edge(kCharacterBlinkHalfMs));
  }
  return edge(cursor ? kCursorBlinkHalfMs : kCharacterBlinkHalfMs);
}
