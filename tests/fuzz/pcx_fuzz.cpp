// A PCX file of arbitrary bytes loaded in one of the graphics modes (17, 15,
// 6, 8), at the top left corner and at a second place (inside, at the edges,
// beyond them) with one of the put actions, all three chosen by the input's
// length. The screen is then saved and loaded back, and must come back as it
// was.
#include <array>
#include <cstdint>
#include <vector>

#include "files/pcx.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct Place {
  std::int16_t x;
  std::int16_t y;
};

constexpr std::array<std::int16_t, 4> kModes{GFX_VGA_HIRES2, GFX_EGA_MONO, GFX_CGA_HIRES,
                                             GFX_HERC_MONO};
constexpr std::array<Place, 8> kPlaces{
    {{1, 1}, {7, 3}, {320, 240}, {639, 479}, {700, 340}, {719, 347}, {-9, -5}, {-800, 900}}};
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

// What a saved and reloaded screen shows: one bit a pixel, lit in both
// planes of the 640x350 screen.
std::vector<std::uint8_t> as_saved(std::vector<std::uint8_t> pixels, std::int16_t mode) {
  for (std::uint8_t& pixel : pixels) {
    pixel = (pixel & 1U) != 0 ? (mode == GFX_EGA_MONO ? 3 : 1) : 0;
  }
  return pixels;
}

void check_round_trip(std::int16_t mode) {
  const std::vector<std::uint8_t> expected = as_saved(video_state().pixels, mode);
  std::array<char, 81> name{"SAVED"};
  if (pcx_save(name.data(), nullptr, 0) != PCX_OK) {
    fuzz_fail("pcx_save failed");
  }
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  if (pcx_load(name.data(), 0, 0, GFX_GPSET, nullptr, 0) != PCX_OK) {
    fuzz_fail("the saved screen does not load");
  }
  if (video_state().pixels != expected) {
    fuzz_fail("the saved screen loads back different");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzWorkingDirectory in_directory;
  fuzz_fresh_program();
  fuzz_write_file("FUZZ.PCX", std::span(data, size));
  // The length chooses the mode, the second place and the action, so that
  // one input costs one mode's worth of drawing and every mode gets inputs.
  const std::int16_t mode = kModes[size % kModes.size()];
  const Place place = kPlaces[(size / kModes.size()) % kPlaces.size()];
  const std::int16_t action = kActions[(size / 2) % kActions.size()];
  std::array<std::uint8_t, 54> extra{};
  gfx_set_video_mode(mode);
  check_status(pcx_load("FUZZ", 0, 0, GFX_GPSET, extra.data(), extra.size()));
  check_status(pcx_load("fuzz.pcx", place.x, place.y, action, nullptr, 0));
  check_round_trip(mode);
  return 0;
}
