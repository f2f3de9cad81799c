// What the browser host shows of the emulated screen: the adapter's frame
// (platform/video_output.h) kept up to date, brought to the monitor's shape
// (host/picture), and the part of that picture whose pixels differ from
// those the page was last sent, in the page's byte order. One part is in
// flight at a time: the next waits until the page has copied the last. A
// hidden page is sent nothing, and the whole picture once it shows again.
//
// Plain C++ (no browser): the web host sends what it gives to the page.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/picture/picture.h"
#include "platform/video.h"
#include "platform/video_output.h"

// A part of the picture to send.
struct WebFramePart {
  const std::uint32_t* pixels = nullptr;  // the whole picture, RGBA bytes, row by row
  PictureSize size;                       // the picture's
  // The part [left, right) x [top, bottom) that changed.
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  PictureRect rect;    // where the picture shows on the canvas
  bool whole = false;  // the canvas is drawn anew
};

class WebScreen {
 public:
  // Brings the picture up to date with the adapter at `clock_ms` (the
  // blink phase), noting the rows that changed.
  void refresh(const VideoState& video, std::int64_t clock_ms);
  // The canvas's size in device pixels: the next part is the whole picture.
  void set_output_size(PictureSize size);
  // The page is hidden (nothing is sent) or shows again (the whole picture
  // next).
  void set_hidden(bool hidden);
  // The part to send now, if any: none while the last is in flight, while
  // the page is hidden or the canvas has no size, or when no pixel differs.
  // A part given is in flight until frame_taken(). Its pixels stay valid
  // until the next call.
  std::optional<WebFramePart> next_part();
  // The page has copied the part it was last sent.
  void frame_taken() { in_flight_ = false; }

  [[nodiscard]] bool in_flight() const { return in_flight_; }
  [[nodiscard]] bool hidden() const { return hidden_; }
  // Changes wait to be sent (or looked at) once the page can take them.
  [[nodiscard]] bool unsent() const;
  [[nodiscard]] PictureSize output_size() const { return output_size_; }
  [[nodiscard]] const VideoFrame& frame() const { return output_.frame(); }

 private:
  VideoOutput output_;
  std::vector<std::uint32_t> picture_;  // the frame in the monitor's shape, 0xAARRGGBB
  PictureSize picture_size_;
  std::pair<int, int> changed_{0, 0};  // picture rows not yet looked at
  bool picture_stale_ = true;          // every row is drawn at the next refresh
  bool whole_ = true;                  // the next part redraws the whole canvas
  std::vector<std::uint32_t> sent_;    // the picture as last sent, RGBA bytes
  bool in_flight_ = false;
  bool hidden_ = false;
  PictureSize output_size_;
  PictureRect shown_rect_;
};

// When a screen that waits for a key next changes by itself, on the host's
// clock: at the next edge of the cursor's blink while a text screen shows a
// cursor, of the characters' blink while a cell blinks, whichever comes
// first; on a still screen at the next edge of the characters' blink all the
// same (a poll that came in the middle of work then goes on before long).
std::int64_t next_blink_edge_ms(const VideoFrame& frame, std::int64_t now_ms);
