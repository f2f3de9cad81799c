// A PCX file of arbitrary bytes loaded in one of the graphics modes (17, 15,
// 6, 8), at the top left corner and at a second place (inside, across the
// right and bottom edges, beyond them) with one of the put actions, all three
// chosen by the input's length. The image is made at most 64 x 48 pixels (its
// xmax and ymax taken modulo that size), so that an input costs a few
// thousand pixels rather than whole screens; every other header field stays
// as the fuzzer wrote it. The two areas drawn are then saved and loaded back,
// and must come back as they were. The PC is reset once, not per input.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/pcx.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int kWidthMax = 64;
constexpr int kHeightMax = 48;
constexpr std::size_t kHeaderBytes = 128;

struct Place {
  std::int16_t x;
  std::int16_t y;
};

constexpr std::array<std::int16_t, 4> kModes{GFX_VGA_HIRES2, GFX_EGA_MONO, GFX_CGA_HIRES,
                                             GFX_HERC_MONO};
constexpr std::array<Place, 8> kPlaces{
    {{1, 1}, {7, 3}, {600, 180}, {610, 330}, {630, 470}, {700, 340}, {-9, -5}, {-800, 900}}};
constexpr std::array<std::int16_t, 5> kActions{GFX_GPSET, GFX_GOR, GFX_GAND, GFX_GPRESET, GFX_GXOR};

void check_status(std::int16_t status) {
  switch (status) {
    case PCX_OK:
    case PCX_ERR_NOT_PCX:
    case PCX_ERR_ENCODING:
    case PCX_ERR_SHORT_FILE:
    case PCX_ERR_FORM:
      return;
    default:
      fuzz_fail("pcx_load gave status " + std::to_string(status));
  }
}

int get16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return bytes[offset] | (bytes[offset + 1] << 8);
}

// The far corner brought within `size` pixels of the near one.
void bound(std::vector<std::uint8_t>& bytes, std::size_t near, std::size_t far, int size) {
  const int extent = get16(bytes, far) - get16(bytes, near);
  if (extent >= size) {
    const int bounded = (get16(bytes, near) + extent % size) & 0xFFFF;
    bytes[far] = static_cast<std::uint8_t>(bounded & 0xFF);
    bytes[far + 1] = static_cast<std::uint8_t>(bounded >> 8);
  }
}

// A rectangle of the screen, clipped to it; empty when nothing of it is on.
struct Area {
  int x1;
  int y1;
  int x2;
  int y2;
  [[nodiscard]] bool empty() const { return x1 > x2 || y1 > y2; }
};

Area on_screen(int x, int y, int width, int height) {
  const VideoState& video = video_state();
  return {std::max(x, 0), std::max(y, 0), std::min(x + width - 1, video.width_px - 1),
          std::min(y + height - 1, video.height_px - 1)};
}

// What a saved and reloaded pixel shows: one bit, lit in both planes of the
// 640x350 screen.
std::uint8_t as_saved(std::uint8_t pixel, std::int16_t mode) {
  return (pixel & 1U) != 0 ? (mode == GFX_EGA_MONO ? 3 : 1) : 0;
}

std::uint8_t pixel_at(int x, int y) {
  const VideoState& video = video_state();
  return video.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(video.width_px) +
                      static_cast<std::size_t>(x)];
}

// Saves each area on its own, clears the areas, loads each back where it
// was: the areas show what they showed, as saved.
void check_round_trip(const std::vector<Area>& areas, std::int16_t mode) {
  std::vector<std::vector<std::uint8_t>> expected;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const Area& a = areas[i];
    std::vector<std::uint8_t>& pixels = expected.emplace_back();
    for (int y = a.y1; y <= a.y2; ++y) {
      for (int x = a.x1; x <= a.x2; ++x) {
        pixels.push_back(as_saved(pixel_at(x, y), mode));
      }
    }
    std::array<char, 81> name{};
    name[0] = static_cast<char>('A' + i);
    if (pcx_save_area(name.data(), static_cast<std::int16_t>(a.x1), static_cast<std::int16_t>(a.y1),
                      static_cast<std::int16_t>(a.x2), static_cast<std::int16_t>(a.y2), nullptr,
                      0) != PCX_OK) {
      fuzz_fail("pcx_save_area failed");
    }
  }
  gfx_set_color(0);
  for (const Area& a : areas) {
    gfx_rectangle(true, static_cast<std::int16_t>(a.x1), static_cast<std::int16_t>(a.y1),
                  static_cast<std::int16_t>(a.x2), static_cast<std::int16_t>(a.y2));
  }
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const Area& a = areas[i];
    const std::string name(1, static_cast<char>('A' + i));
    if (pcx_load(name.c_str(), static_cast<std::int16_t>(a.x1), static_cast<std::int16_t>(a.y1),
                 GFX_GPSET, nullptr, 0) != PCX_OK) {
      fuzz_fail("a saved area does not load");
    }
    std::size_t at = 0;
    for (int y = a.y1; y <= a.y2; ++y) {
      for (int x = a.x1; x <= a.x2; ++x) {
        if (pixel_at(x, y) != expected[i][at++]) {
          fuzz_fail("a saved area loads back different");
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzWorkingDirectory in_directory;
  // The PC and the program are set up once; each input then starts from a
  // fresh graphics mode, which clears the screen and sets its colour table.
  static const bool ready = [] {
    fuzz_fresh_program();
    return true;
  }();
  static_cast<void>(ready);
  std::vector<std::uint8_t> file(data, data + size);
  int width = 0;
  int height = 0;
  if (file.size() >= kHeaderBytes) {
    bound(file, 4, 8, kWidthMax);
    bound(file, 6, 10, kHeightMax);
    width = get16(file, 8) - get16(file, 4) + 1;
    height = get16(file, 10) - get16(file, 6) + 1;
  }
  fuzz_write_file("FUZZ.PCX", std::span(file.data(), file.size()));
  // The length chooses the mode, the second place and the action, so that
  // every mode gets inputs.
  const std::int16_t mode = kModes[size % kModes.size()];
  const Place place = kPlaces[(size / kModes.size()) % kPlaces.size()];
  const std::int16_t action = kActions[(size / 2) % kActions.size()];
  std::array<std::uint8_t, 54> extra{};
  gfx_set_video_mode(mode);
  check_status(pcx_load("FUZZ", 0, 0, GFX_GPSET, extra.data(), extra.size()));
  check_status(pcx_load("fuzz.pcx", place.x, place.y, action, nullptr, 0));
  std::vector<Area> areas;
  for (const Area& area :
       {on_screen(0, 0, width, height), on_screen(place.x, place.y, width, height)}) {
    if (!area.empty()) {
      areas.push_back(area);
    }
  }
  check_round_trip(areas, mode);
  return 0;
}
