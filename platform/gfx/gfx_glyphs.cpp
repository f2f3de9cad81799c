// The graphics library's record of the text it drew on a graphics screen
// (VideoState::text_glyphs): a glyph stays while what it drew stays. Opaque
// character cells, clears, scrolls and images drawn over it take it away; a
// screen image taken with gfx_get_image keeps the glyphs inside it, so that
// putting the same image back brings them back.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx.h"
#include "platform/gfx/gfx_internal.h"
#include "platform/video.h"

namespace {

bool meets(const TextGlyph& glyph, int left, int top, int right, int bottom) {
  return glyph.left <= right && glyph.right >= left && glyph.top <= bottom && glyph.bottom >= top;
}

bool inside(const TextGlyph& glyph, int left, int top, int right, int bottom) {
  return glyph.left >= left && glyph.right <= right && glyph.top >= top && glyph.bottom <= bottom;
}

// The glyphs of a screen image, relative to its top left corner, and the
// image's bytes as they were taken (a hash), so that an image changed since
// or built otherwise brings none.
struct ImageText {
  const std::uint8_t* image = nullptr;
  std::uint64_t hash = 0;
  std::vector<TextGlyph> glyphs;
};

// A few images at a time: the program keeps one copy of its screen.
constexpr std::size_t kImagesKept = 4;
std::vector<ImageText> images;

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

}  // namespace

void gfx_glyphs_drop(int left, int top, int right, int bottom) {
  std::vector<TextGlyph>& all = glyphs();
  std::erase_if(all, [&](const TextGlyph& g) { return meets(g, left, top, right, bottom); });
}

void gfx_glyphs_add(const TextGlyph& glyph, bool opaque) {
  if (opaque) {
    gfx_glyphs_drop(glyph.left, glyph.top, glyph.right, glyph.bottom);
  } else {
    std::erase_if(glyphs(), [&](const TextGlyph& g) {
      return g.left == glyph.left && g.top == glyph.top && g.upward == glyph.upward;
    });
  }
  glyphs().push_back(glyph);
}

void gfx_glyphs_scroll_up(int left, int top, int right, int bottom, int by) {
  std::vector<TextGlyph>& all = glyphs();
  std::erase_if(all, [&](const TextGlyph& g) {
    return meets(g, left, top, right, bottom) &&
           !(inside(g, left, top + by, right, bottom) && g.top - by >= top);
  });
  for (TextGlyph& g : all) {
    if (inside(g, left, top + by, right, bottom)) {
      g.top = static_cast<std::int16_t>(g.top - by);
      g.bottom = static_cast<std::int16_t>(g.bottom - by);
    }
  }
}

void gfx_glyphs_take_image(const std::uint8_t* image, int left, int top, int right, int bottom) {
  std::erase_if(images, [image](const ImageText& kept) { return kept.image == image; });
  ImageText taken{image, 0, {}};
  for (const TextGlyph& g : video_state().text_glyphs) {
    if (inside(g, left, top, right, bottom)) {
      TextGlyph moved = g;
      moved.left = static_cast<std::int16_t>(g.left - left);
      moved.right = static_cast<std::int16_t>(g.right - left);
      moved.top = static_cast<std::int16_t>(g.top - top);
      moved.bottom = static_cast<std::int16_t>(g.bottom - top);
      taken.glyphs.push_back(moved);
    }
  }
  if (taken.glyphs.empty()) {
    return;
  }
  taken.hash = image_hash(image);
  if (images.size() == kImagesKept) {
    images.erase(images.begin());
  }
  images.push_back(std::move(taken));
}

void gfx_glyphs_put_image(const std::uint8_t* image, int left, int top, int right, int bottom,
                          int clip_left, int clip_top, int clip_right, int clip_bottom) {
  gfx_glyphs_drop(std::max(left, clip_left), std::max(top, clip_top), std::min(right, clip_right),
                  std::min(bottom, clip_bottom));
  const auto kept = std::find_if(images.begin(), images.end(),
                                 [image](const ImageText& i) { return i.image == image; });
  if (kept == images.end() || kept->hash != image_hash(image)) {
    return;
  }
  for (TextGlyph g : kept->glyphs) {
    g.left = static_cast<std::int16_t>(g.left + left);
    g.right = static_cast<std::int16_t>(g.right + left);
    g.top = static_cast<std::int16_t>(g.top + top);
    g.bottom = static_cast<std::int16_t>(g.bottom + top);
    if (inside(g, clip_left, clip_top, clip_right, clip_bottom)) {
      glyphs().push_back(g);
    }
  }
}

void gfx_glyphs_reset() { images.clear(); }
