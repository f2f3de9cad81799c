// The graphics library's record of the text, the point markers and the grid
// lines it drew on a graphics screen (VideoState::text_glyphs, point_markers
// and grid_lines): each stays
// while what it drew stays. Opaque character cells, clears, scrolls and images
// drawn over one take it away; a screen image taken with gfx_get_image keeps
// those inside it, so that putting the same image back brings them back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_internal.h"
#include "platform/video.h"

namespace {

// Every kind of mark has a box: left, top, right, bottom.
template <typename Mark>
bool meets(const Mark& mark, int left, int top, int right, int bottom) {
  return mark.left <= right && mark.right >= left && mark.top <= bottom && mark.bottom >= top;
}

template <typename Mark>
bool inside(const Mark& mark, int left, int top, int right, int bottom) {
  return mark.left >= left && mark.right <= right && mark.top >= top && mark.bottom <= bottom;
}

void move_by(TextGlyph& glyph, int dx, int dy) {
  glyph.left = static_cast<std::int16_t>(glyph.left + dx);
  glyph.right = static_cast<std::int16_t>(glyph.right + dx);
  glyph.top = static_cast<std::int16_t>(glyph.top + dy);
  glyph.bottom = static_cast<std::int16_t>(glyph.bottom + dy);
}

void move_by(PointMarker& marker, int dx, int dy) {
  marker.x = static_cast<std::int16_t>(marker.x + dx);
  marker.y = static_cast<std::int16_t>(marker.y + dy);
  marker.left = static_cast<std::int16_t>(marker.left + dx);
  marker.right = static_cast<std::int16_t>(marker.right + dx);
  marker.top = static_cast<std::int16_t>(marker.top + dy);
  marker.bottom = static_cast<std::int16_t>(marker.bottom + dy);
}

void move_by(GridLine& line, int dx, int dy) {
  line.x1 = static_cast<std::int16_t>(line.x1 + dx);
  line.x2 = static_cast<std::int16_t>(line.x2 + dx);
  line.left = static_cast<std::int16_t>(line.left + dx);
  line.right = static_cast<std::int16_t>(line.right + dx);
  line.y1 = static_cast<std::int16_t>(line.y1 + dy);
  line.y2 = static_cast<std::int16_t>(line.y2 + dy);
  line.top = static_cast<std::int16_t>(line.top + dy);
  line.bottom = static_cast<std::int16_t>(line.bottom + dy);
}

// The marks of a screen image, relative to its top left corner, and the
// image's bytes as they were taken (a hash), so that an image changed since
// or built otherwise brings none.
struct ImageMarks {
  const std::uint8_t* image = nullptr;
  std::uint64_t hash = 0;
  std::vector<TextGlyph> glyphs;
  std::vector<PointMarker> markers;
  std::vector<GridLine> lines;
};

// A few images at a time: the program keeps one copy of its screen.
constexpr std::size_t kImagesKept = 4;
std::vector<ImageMarks> images;

std::uint64_t image_hash(const std::uint8_t* image) {
  const auto width = static_cast<std::int16_t>(image[0] | (image[1] << 8));
  const auto height = static_cast<std::int16_t>(image[2] | (image[3] << 8));
  const std::int32_t size = gfx_image_size_for(width, height, image[4]);
  std::uint64_t hash = 14695981039346656037ULL;
  for (std::int32_t i = 0; i < size; ++i) {
    hash = (hash ^ image[i]) * 1099511628211ULL;
  }
  return hash;
}

std::vector<TextGlyph>& glyphs() { return video_state_for_update().text_glyphs; }
std::vector<PointMarker>& markers() { return video_state_for_update().point_markers; }
std::vector<GridLine>& lines() { return video_state_for_update().grid_lines; }

template <typename Mark>
void scroll_up(std::vector<Mark>& all, int left, int top, int right, int bottom, int by) {
  std::erase_if(all, [&](const Mark& m) {
    return meets(m, left, top, right, bottom) &&
           !(inside(m, left, top + by, right, bottom) && m.top - by >= top);
  });
  for (Mark& m : all) {
    if (inside(m, left, top + by, right, bottom)) {
      move_by(m, 0, -by);
    }
  }
}

// Those inside the area, moved to be relative to its top left corner.
template <typename Mark>
std::vector<Mark> taken(const std::vector<Mark>& all, int left, int top, int right, int bottom) {
  std::vector<Mark> kept;
  for (const Mark& m : all) {
    if (inside(m, left, top, right, bottom)) {
      kept.push_back(m);
      move_by(kept.back(), -left, -top);
    }
  }
  return kept;
}

// Those of an image put back at (left, top) that land inside the clip region.
template <typename Mark>
void put_back(const std::vector<Mark>& kept, int left, int top, int clip_left, int clip_top,
              int clip_right, int clip_bottom, std::vector<Mark>& all) {
  for (Mark m : kept) {
    move_by(m, left, top);
    if (inside(m, clip_left, clip_top, clip_right, clip_bottom)) {
      all.push_back(m);
    }
  }
}

}  // namespace

void gfx_marks_drop(int left, int top, int right, int bottom) {
  std::erase_if(glyphs(), [&](const TextGlyph& g) { return meets(g, left, top, right, bottom); });
  std::erase_if(markers(),
                [&](const PointMarker& m) { return meets(m, left, top, right, bottom); });
  std::erase_if(lines(), [&](const GridLine& l) { return meets(l, left, top, right, bottom); });
}

void gfx_glyphs_add(const TextGlyph& glyph, bool opaque) {
  if (opaque) {
    gfx_marks_drop(glyph.left, glyph.top, glyph.right, glyph.bottom);
  } else {
    std::erase_if(glyphs(), [&](const TextGlyph& g) {
      return g.left == glyph.left && g.top == glyph.top && g.upward == glyph.upward;
    });
  }
  glyphs().push_back(glyph);
}

void gfx_markers_add(const PointMarker& marker) {
  std::erase_if(markers(),
                [&](const PointMarker& m) { return m.x == marker.x && m.y == marker.y; });
  markers().push_back(marker);
}

void gfx_grid_lines_add(const GridLine& line) {
  std::erase_if(lines(), [&](const GridLine& l) {
    return l.x1 == line.x1 && l.y1 == line.y1 && l.x2 == line.x2 && l.y2 == line.y2;
  });
  lines().push_back(line);
}

void gfx_marks_scroll_up(int left, int top, int right, int bottom, int by) {
  scroll_up(glyphs(), left, top, right, bottom, by);
  scroll_up(markers(), left, top, right, bottom, by);
  scroll_up(lines(), left, top, right, bottom, by);
}

void gfx_marks_take_image(const std::uint8_t* image, int left, int top, int right, int bottom) {
  std::erase_if(images, [image](const ImageMarks& kept) { return kept.image == image; });
  const VideoState& video = video_state();
  ImageMarks marks{image, 0, taken(video.text_glyphs, left, top, right, bottom),
                   taken(video.point_markers, left, top, right, bottom),
                   taken(video.grid_lines, left, top, right, bottom)};
  if (marks.glyphs.empty() && marks.markers.empty() && marks.lines.empty()) {
    return;
  }
  marks.hash = image_hash(image);
  if (images.size() == kImagesKept) {
    images.erase(images.begin());
  }
  images.push_back(std::move(marks));
}

void gfx_marks_put_image(const std::uint8_t* image, int left, int top, int right, int bottom,
                         int clip_left, int clip_top, int clip_right, int clip_bottom) {
  gfx_marks_drop(std::max(left, clip_left), std::max(top, clip_top), std::min(right, clip_right),
                 std::min(bottom, clip_bottom));
  const auto kept = std::find_if(images.begin(), images.end(),
                                 [image](const ImageMarks& i) { return i.image == image; });
  if (kept == images.end() || kept->hash != image_hash(image)) {
    return;
  }
  put_back(kept->glyphs, left, top, clip_left, clip_top, clip_right, clip_bottom, glyphs());
  put_back(kept->markers, left, top, clip_left, clip_top, clip_right, clip_bottom, markers());
  put_back(kept->lines, left, top, clip_left, clip_top, clip_right, clip_bottom, lines());
}

void gfx_marks_reset() { images.clear(); }
