/*
 * Drives the PCX saver and loader through the emulated screen and compares results byte by byte
 * and pixel by pixel. One group of tests saves a painted screen and inspects the file or loads it
 * back; the other writes files built by hand, so a mistake shared by saver and loader cannot hide.
 * The current video mode and its colour table are state shared by all steps of a test, so a mode
 * has to be entered before painting, saving or loading, and entered again where a test needs the
 * default colours back.
 */
#include "files/pcx.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_picker.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/files/file_helpers.h"
#include "tests/files/pcx_support.h"
#include "tests/support/fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using files_test::read_bytes;
using files_test::write_bytes;
using pcx_test::hand_made_pcx;
using pcx_test::HandMadeHeader;
using pcx_test::paint_pattern;
using pcx_test::pattern_pixel;
using pcx_test::screen_pixels;

// googletest builds a new fixture object for each test, so files left by one test cannot satisfy
// another. Within a test, files, pixels and colours persist from step to step, and several tests
// depend on that order.
class PcxTest : public ProgramTest {
 protected:
  // Returns void because the ASSERT macros require it. A failure here leaves only this helper, so
  // the calling test still runs on in whatever mode was set before.
  static void enter(std::int16_t mode) { ASSERT_NE(gfx_set_video_mode(mode), 0) << mode; }
  static std::int16_t save(const char* name) {
    // The saver writes the completed name back, turning RUNS into RUNS.PCX, so it needs a writable
    // buffer with room for the extension and not the literal itself. The copy is unchecked: name
    // must fit in kFileNameMax characters.
    std::array<char, kFileNameMax + 1> buffer{};
    std::strcpy(buffer.data(), name);
    return pcx_save(buffer.data(), nullptr, 0);
  }
  static std::int16_t load(const char* name, std::int16_t x = 0, std::int16_t y = 0) {
    return pcx_load(name, x, y, GFX_GPSET, nullptr, 0);
  }
  // The components are 6-bit, 0 to 63, whereas a PCX palette holds 8-bit ones. An index outside
  // the table throws from at() instead of reading past it.
  static Rgb6 color(int index) { return video_state().colors.at(static_cast<std::size_t>(index)); }
  // The eight pixels from (x, y) as the bits of a byte, bit 7 the leftmost.
  static std::uint8_t pixel_byte(int x, int y, std::uint8_t lit = 1) {
    // A pixel counts only if it equals lit exactly. With lit 3 in mode 15, a pixel set in just one
    // of the two planes reads as 0, which is how the tests notice a missing plane.
    std::uint8_t byte = 0;
    for (int i = 0; i < 8; ++i) {
      if (video_pixel(x + i, y) == lit) {
        byte = static_cast<std::uint8_t>(byte | (0x80U >> i));
      }
    }
    return byte;
  }

  // The tests use bare file names, which resolve inside this directory; entries() therefore also
  // reveals any stray file a save leaves behind.
  files_test::ScratchDirectory scratch;
};

TEST_F(PcxTest, AFullScreenIsSavedWithTheHeaderOfItsMode) {
  const struct {
    std::int16_t mode;
    int xmax, ymax, hres, vres, bytes_per_line, width, height;
    std::uint8_t white;  // palette entry 1 (mode 17: the colour table's, times 4)
  } cases[] = {
      {17, 639, 479, 80, 80, 80, 640, 480, 0xFC},
      {15, 639, 349, 80, 58, 80, 640, 350, 0xFF},
      {6, 639, 199, 80, 33, 80, 640, 200, 0xFF},
      {8, 719, 347, 90, 58, 90, 720, 348, 0xFF},
  };
  // The expected file is built whole, so header fields not set here are required to be zero. The
  // resolution fields equal width / 8 and height / 6 rounded down: for mode 15, 640 / 8 = 80 and
  // 350 / 6 = 58.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    enter(c.mode);
    ASSERT_EQ(save("BLANK"), PCX_OK);
    Bytes expected(128, 0);
    const auto put16 = [&](std::size_t offset, int value) {
      pcx_test::put16(expected, offset, value);
    };
    expected[0] = 0x0A;
    expected[1] = 0x05;
    expected[2] = 0x01;
    expected[3] = 0x01;
    put16(8, c.xmax);
    put16(10, c.ymax);
    put16(12, c.hres);
    put16(14, c.vres);
    expected[19] = expected[20] = expected[21] = c.white;
    expected[65] = 1;
    put16(66, c.bytes_per_line);
    put16(68, 1);
    put16(70, c.width);
    put16(72, c.height);
    for (int row = 0; row <= c.ymax; ++row) {
      // An all-background row: 63 zeros, then the rest.
      const Bytes blank{0xFF, 0x00, static_cast<std::uint8_t>(0xC0 + c.bytes_per_line - 63), 0x00};
      expected.insert(expected.end(), blank.begin(), blank.end());
    }
    EXPECT_EQ(read_bytes("BLANK.PCX"), expected);
  }
}

TEST_F(PcxTest, RowsAreRunLengthEncoded) {
  enter(17);
  VideoState& video = video_state_for_update();
  // Writes straight into the pixel array with a row stride of 640, so it is right only for modes
  // of that width. Bit 7 goes to the leftmost pixel, the same order pixel_byte reads.
  const auto set_byte = [&](int x, int y, std::uint8_t byte) {
    for (int i = 0; i < 8; ++i) {
      video.pixels[static_cast<std::size_t>(y) * 640 + x + i] = (byte >> (7 - i)) & 1;
    }
  };
  set_byte(0, 0, 0xC5);
  set_byte(8, 0, 0x40);
  set_byte(16, 0, 0x3F);
  for (int x = 0; x < 640; x += 8) {
    set_byte(x, 1, 0xFF);
  }
  const std::uint8_t extra[] = {'Q', 'V', 'X'};
  std::array<char, kFileNameMax + 1> name{"RUNS"};
  ASSERT_EQ(pcx_save(name.data(), extra, 3), PCX_OK);
  EXPECT_STREQ(name.data(), "RUNS.PCX");
  const Bytes file = read_bytes("RUNS.PCX");
  // The caller's extra bytes go into the header from offset 74, after the screen size at 70 and
  // 72.
  EXPECT_EQ(Bytes(file.begin() + 74, file.begin() + 78), (Bytes{'Q', 'V', 'X', 0}));
  const Bytes rows(file.begin() + 128, file.begin() + 128 + 17);
  // In row 0, 0xC5 needs a count byte or it would be read as one; 0x40 gets one too, while 0x3F
  // stands bare. The 77 zeros left of the 80 bytes split into 63 and 14 (0xCE). Row 1 starts a new
  // run although row 2 follows at once: runs do not cross rows.
  EXPECT_EQ(rows, (Bytes{0xC1, 0xC5, 0xC1, 0x40, 0x3F, 0xFF, 0x00, 0xCE, 0x00,  // row 0
                         0xFF, 0xFF, 0xD1, 0xFF,                                // row 1
                         0xFF, 0x00, 0xD1, 0x00}));                             // row 2

  // 54 is the room from offset 74 to the end of the 128-byte header.
  std::array<std::uint8_t, 54> back{};
  ASSERT_EQ(pcx_load("RUNS.PCX", 0, 0, GFX_GPSET, back.data(), 3), PCX_OK);
  EXPECT_EQ(back[0], 'Q');
  EXPECT_EQ(back[2], 'X');
  EXPECT_EQ(back[3], 0);  // only as many as asked for
}

TEST_F(PcxTest, ACornerGivenInReverseOrderSavesTheSameRectangle) {
  enter(6);
  paint_pattern(1);
  std::array<char, kFileNameMax + 1> forward{"FORWARD.PCX"};
  std::array<char, kFileNameMax + 1> reverse{"REVERSE.PCX"};
  ASSERT_EQ(pcx_save_area(forward.data(), 20, 10, 100, 50, nullptr, 0), PCX_OK);
  ASSERT_EQ(pcx_save_area(reverse.data(), 100, 50, 20, 10, nullptr, 0), PCX_OK);
  const Bytes file = read_bytes("FORWARD.PCX");
  EXPECT_EQ(read_bytes("REVERSE.PCX"), file);
  EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 12), (Bytes{20, 0, 10, 0, 100, 0, 50, 0}));
  // 20 to 100 inclusive is 81 pixels, and the row length is rounded up to an even number of bytes.
  EXPECT_EQ(file[66], 12);  // 81 pixels: 11 bytes and a padding byte
}

TEST_F(PcxTest, ImagesComeBackAsTheyWereSavedInEveryMode) {
  for (const std::int16_t mode : {17, 15, 6, 8}) {
    SCOPED_TRACE(mode);
    enter(mode);
    // Mode 15 has two planes, so a lit pixel is 3 there, both plane bits set. Painting 1 would not
    // survive the round trip, since a one-plane file lights both planes on loading.
    const std::uint8_t lit = mode == 15 ? 3 : 1;
    paint_pattern(lit);
    const Bytes painted = screen_pixels();
    ASSERT_EQ(save("ROUND"), PCX_OK);
    gfx_clear_screen(GFX_CLEAR_SCREEN);
    ASSERT_EQ(load("round"), PCX_OK);  // extension added, name found whatever its case
    EXPECT_EQ(screen_pixels(), painted);
  }
}

TEST_F(PcxTest, AnAreaIsPlacedWhereTheCallerSays) {
  enter(17);
  paint_pattern(1);
  std::array<char, kFileNameMax + 1> name{"AREA"};
  ASSERT_EQ(pcx_save_area(name.data(), 13, 7, 300, 90, nullptr, 0), PCX_OK);
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  ASSERT_EQ(load("AREA.PCX", 200, 100), PCX_OK);
  for (int y = 90; y < 200; ++y) {
    for (int x = 190; x < 500; ++x) {
      // Both corners belong to the area: 13 to 300 is 288 pixels, landing on 200 to 487, and 7 to
      // 90 is 84 rows, landing on 100 to 183. The loops reach beyond that on every side, so
      // padding bits drawn past the edge would show. The left edge, 13, is not on a byte boundary,
      // so saving has to shift bits.
      const bool inside = x >= 200 && x <= 487 && y >= 100 && y <= 183;
      const std::uint8_t want = inside ? pattern_pixel(x - 200 + 13, y - 100 + 7, 1) : 0;
      ASSERT_EQ(video_pixel(x, y), want) << x << "," << y;
    }
  }
}

TEST_F(PcxTest, ATallImageIsClippedAtTheBottomAndLightsBothPlanes) {
  enter(17);
  paint_pattern(1);
  ASSERT_EQ(save("TALL"), PCX_OK);
  enter(15);
  ASSERT_EQ(load("TALL"), PCX_OK);
  for (int y = 0; y < 350; ++y) {
    for (int x = 0; x < 640; ++x) {
      // The file has 480 rows and this screen 350; the surplus is dropped and the load still
      // reports success. Pixels saved as 1 come back as 3.
      ASSERT_EQ(video_pixel(x, y), pattern_pixel(x, y, 3)) << x << "," << y;
    }
  }
}

TEST_F(PcxTest, ThePaletteOfTheFileSetsTheColourTable) {
  enter(17);
  const Rgb6 white{63, 63, 63};
  const auto file_with = [](std::uint8_t version, const Bytes& palette) {
    HandMadeHeader h;
    h.version = version;
    h.xmax = 7;
    h.bytes_per_line = 2;
    h.palette = palette;
    return hand_made_pcx(h, {{0xA5, 0x00}});
  };
  write_bytes("ORANGE.PCX", file_with(5, {0, 0, 0, 0xFF, 0x80, 0x00}));
  ASSERT_EQ(load("ORANGE.PCX"), PCX_OK);
  // Components are divided by 4: 0xFF gives 63 and 0x80 gives 32.
  EXPECT_EQ(color(1), (Rgb6{63, 32, 0}));
  EXPECT_EQ(pixel_byte(0, 0), 0xA5);

  // Entering the mode again restores white, which the previous file replaced with orange. Without
  // it the next check could not tell an ignored palette from a stale colour.
  enter(17);
  write_bytes("V3.PCX", file_with(3, {0, 0, 0, 0xFF, 0x80, 0x00}));
  ASSERT_EQ(load("V3.PCX"), PCX_OK);
  EXPECT_EQ(color(1), white);
  EXPECT_EQ(pixel_byte(0, 0), 0xA5);

  // No mode change is needed first, because the version 3 file left the colours alone. Applying
  // this palette would turn entry 1 black and make the picture invisible.
  write_bytes("ZERO.PCX", file_with(5, {}));  // a two-colour file with an all-zero palette
  ASSERT_EQ(load("ZERO.PCX"), PCX_OK);
  EXPECT_EQ(color(0), (Rgb6{0, 0, 0}));
  EXPECT_EQ(color(1), white);

  // The byte 12 769 bytes before the end marks a palette of 256 colours.
  Bytes with_trailer = file_with(5, {0, 0, 0, 0xFF, 0x80, 0x00});
  // The marker and 256 * 3 components make 769 bytes. The header still carries the orange palette,
  // so the test also shows that the trailer wins: entry 1 becomes 0, 63, 0. Entry 77 is 77, 178,
  // 231 in the file and 19, 44, 57 in the table.
  with_trailer.push_back(12);
  for (int i = 0; i < 256; ++i) {
    with_trailer.insert(with_trailer.end(),
                        {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                         static_cast<std::uint8_t>(i * 3)});
  }
  write_bytes("TRAILER.PCX", with_trailer);
  ASSERT_EQ(load("TRAILER.PCX"), PCX_OK);
  for (const int i : {0, 1, 77, 255}) {
    EXPECT_EQ(color(i),
              (Rgb6{static_cast<std::uint8_t>(i >> 2), static_cast<std::uint8_t>((255 - i) >> 2),
                    static_cast<std::uint8_t>((i * 3 & 0xFF) >> 2)}))
        << i;
  }
  EXPECT_EQ(pixel_byte(0, 0), 0xA5);
}

TEST_F(PcxTest, TheSavedPaletteIsTheColourTableInModeSeventeen) {
  enter(17);
  const std::uint8_t rgb[] = {1, 2, 3, 10, 20, 30};
  video_bios_write_colors(0, 2, rgb);
  ASSERT_EQ(save("COLOURS"), PCX_OK);
  const Bytes file = read_bytes("COLOURS.PCX");
  // Each component is multiplied by 4, so 10, 20, 30 becomes 40, 80, 120. The seventh byte is the
  // red of entry 2, which stays zero because only two entries are saved in this mode.
  EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 23), (Bytes{4, 8, 12, 40, 80, 120, 0}));
}

TEST_F(PcxTest, RefusedFilesLeaveTheScreenUntouched) {
  enter(17);
  paint_pattern(1);
  ASSERT_EQ(save("GOOD"), PCX_OK);
  Bytes not_pcx = read_bytes("GOOD.PCX");
  not_pcx[0] = 11;
  write_bytes("NOTPCX.PCX", not_pcx);
  Bytes not_encoded = read_bytes("GOOD.PCX");
  not_encoded[2] = 0;
  write_bytes("RAW.PCX", not_encoded);
  write_bytes("EMPTY.PCX", {});
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  // With lit 0 the pattern is blank everywhere, while the damaged copies of GOOD.PCX still hold
  // lit pixels, so drawing any part of them would change the screen.
  paint_pattern(0);
  const Bytes before = screen_pixels();
  EXPECT_EQ(load("NOTPCX.PCX"), PCX_ERR_NOT_PCX);
  EXPECT_EQ(load("EMPTY.PCX"), PCX_ERR_NOT_PCX);
  EXPECT_EQ(load("RAW.PCX"), PCX_ERR_ENCODING);
  EXPECT_EQ(load("MISSING.PCX"), PCX_ERR_OPEN);
  EXPECT_EQ(screen_pixels(), before);
  EXPECT_EQ(color(1), (Rgb6{63, 63, 63}));

  std::array<char, kFileNameMax + 1> nowhere{"NO\\SUCH\\DIR\\PLOT"};
  EXPECT_EQ(pcx_save(nowhere.data(), nullptr, 0), PCX_ERR_OPEN);

  // Mode 3 is a text mode. GOOD.PCX exists and is valid, so its refusal can come only from the
  // mode, and a refused save must not create a file.
  enter(3);
  EXPECT_EQ(save("TEXT"), PCX_ERR_NOT_GRAPHICS);
  EXPECT_EQ(load("GOOD.PCX"), PCX_ERR_NOT_GRAPHICS);
  EXPECT_FALSE(std::filesystem::exists("TEXT.PCX"));
}

TEST_F(PcxTest, AnErrorWhileWritingIsReportedAndLeavesTheOldFile) {
  enter(17);
  paint_pattern(1);
  // The limits cover a failure at the very start, one right after the 128-byte header and one
  // among the pixel rows. The old file is written before the failure is armed, since it would be
  // hit as well.
  for (const std::int64_t bytes : {0, 128, 5000}) {
    SCOPED_TRACE(bytes);
    files_test::write_file("OLD.PCX", "old");
    const files_test::FailingWrites full_disk(bytes);
    EXPECT_EQ(save("OLD"), PCX_ERR_WRITE);
    EXPECT_EQ(files_test::read_file("OLD.PCX"), "old");
    // Checks that no partly written file remains beside the old one.
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"OLD.PCX"});
  }
}

TEST_F(PcxTest, AFileThatEndsEarlyDrawsWhatItHad) {
  enter(17);
  paint_pattern(1);
  const Bytes painted = screen_pixels();
  ASSERT_EQ(save("WHOLE"), PCX_OK);
  const Bytes whole = read_bytes("WHOLE.PCX");
  write_bytes("HALF.PCX",
              Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
  write_bytes("HEADER.PCX", Bytes(whole.begin(), whole.begin() + 60));
  gfx_clear_screen(GFX_CLEAR_SCREEN);
  // Must run before HALF.PCX, since it expects a blank screen: 60 bytes are less than a header, so
  // nothing may be drawn.
  EXPECT_EQ(load("HEADER.PCX"), PCX_ERR_SHORT_FILE);
  EXPECT_EQ(screen_pixels(), Bytes(painted.size(), 0));
  EXPECT_EQ(load("HALF.PCX"), PCX_ERR_SHORT_FILE);
  const Bytes after = screen_pixels();
  // Rows are drawn as they are decoded, so a short file reports an error yet leaves its beginning
  // on screen. Where the cut falls depends on how well the rows compress, so only the first and
  // last hundred rows are checked.
  EXPECT_TRUE(std::equal(painted.begin(), painted.begin() + 640 * 100, after.begin()));
  EXPECT_EQ(Bytes(after.end() - 640 * 100, after.end()), Bytes(640 * 100, 0));
}

TEST_F(PcxTest, OddRowsAreDecodedWithinTheirBounds) {
  enter(17);
  // Wider than the screen: clipped at the right edge.
  HandMadeHeader wide;
  // 1000 pixels take 125 bytes, padded to 126, of which the screen shows the first 80. The bytes
  // beyond must be consumed, or the next row would start in the wrong place.
  wide.xmax = 999;
  wide.ymax = 2;
  wide.bytes_per_line = 126;
  std::vector<Bytes> rows(3, Bytes(126));
  for (int y = 0; y < 3; ++y) {
    for (int i = 0; i < 126; ++i) {
      rows[y][i] = static_cast<std::uint8_t>(i * 37 + y * 11);
    }
  }
  write_bytes("WIDE.PCX", hand_made_pcx(wide, rows));
  ASSERT_EQ(load("WIDE.PCX"), PCX_OK);
  for (int y = 0; y < 3; ++y) {
    for (int i = 0; i < 80; ++i) {
      ASSERT_EQ(pixel_byte(i * 8, y), rows[y][i]) << i << "," << y;
    }
  }

  // A run that goes past the end of its row is consumed whole; a run of
  // none consumes its data byte.
  HandMadeHeader narrow;
  narrow.xmax = 15;
  narrow.ymax = 1;
  narrow.bytes_per_line = 2;
  Bytes runs = hand_made_pcx(narrow, {});
  // The runs are appended by hand because hand_made_pcx writes only counts of one. Five 0xAA fill
  // the two-byte row and the other three are dropped; if they spilled over, row 1 would show 0xAA.
  // If the zero count did not take its 0xFF, that byte would be read as a count of 63 and row 1
  // would show 0xC2.
  runs.insert(runs.end(), {0xC5, 0xAA, 0xC0, 0xFF, 0xC2, 0x55});
  write_bytes("RUNS.PCX", runs);
  ASSERT_EQ(load("RUNS.PCX", 8, 0), PCX_OK);
  EXPECT_EQ(pixel_byte(8, 0), 0xAA);
  EXPECT_EQ(pixel_byte(16, 0), 0xAA);
  EXPECT_EQ(pixel_byte(8, 1), 0x55);
  EXPECT_EQ(pixel_byte(16, 1), 0x55);

  // Header values far beyond any screen: decoded until the file ends.
  HandMadeHeader huge;
  huge.planes = 255;
  huge.bytes_per_line = 65535;
  huge.xmax = 65535;
  huge.ymax = 65535;
  huge.bits_per_pixel = 255;
  huge.bits_per_pixel = 1;
  huge.planes = 4;
  // One bit in four planes is a known layout, so the size alone is tested: a single row would need
  // 4 * 65535 = 262140 bytes and the file supplies 1000.
  write_bytes("HUGE.PCX", hand_made_pcx(huge, {Bytes(1000, 0xFF)}));
  EXPECT_EQ(load("HUGE.PCX"), PCX_ERR_SHORT_FILE);
  enter(15);
  EXPECT_EQ(load("HUGE.PCX"), PCX_ERR_SHORT_FILE);
}

TEST_F(PcxTest, LayoutsTheLoaderDoesNotKnowAreRefusedBeforeDrawing) {
  const struct {
    std::uint8_t bits;
    std::uint8_t planes;
  } refused[] = {{8, 3},     {8, 4}, {4, 4},  {2, 2}, {1, 5}, {1, 255},
                 {255, 255}, {3, 1}, {16, 1}, {0, 1}, {1, 0}};
  // The mode is entered once for all layouts, so a pixel or colour changed by one refused file
  // stays changed and is caught.
  enter(17);
  paint_pattern(1);
  const Bytes before = screen_pixels();
  for (const auto& form : refused) {
    SCOPED_TRACE(std::to_string(form.bits) + " bits in " + std::to_string(form.planes) + " planes");
    HandMadeHeader header;
    header.bits_per_pixel = form.bits;
    header.planes = form.planes;
    header.xmax = 7;
    header.ymax = 1;
    header.bytes_per_line = 2;
    // Applied, this would make entry 0 of the table 32, 32, 32 instead of black.
    header.palette = Bytes(48, 0x80);  // would change the colour table
    write_bytes("FORM.PCX", hand_made_pcx(header, {Bytes(16, 0x55), Bytes(16, 0xAA)}));
    EXPECT_FALSE(pcx_form_known(form.bits, form.planes));
    EXPECT_EQ(load("FORM.PCX"), PCX_ERR_FORM);
    EXPECT_EQ(screen_pixels(), before);
    EXPECT_EQ(color(0), (Rgb6{0, 0, 0}));
  }
}

TEST_F(PcxTest, FilesOfOtherLayoutsLoadOntoEachKindOfScreen) {
  struct Case {
    const char* what;
    HandMadeHeader header;
    std::vector<Bytes> rows;
    std::array<std::uint8_t, 2> mode17;  // the first eight pixels of rows 0 and 1
    std::array<std::uint8_t, 2> mode15;
  };
  const auto header = [](std::uint8_t bits, std::uint8_t planes, int bytes_per_line) {
    HandMadeHeader h;
    h.bits_per_pixel = bits;
    h.planes = planes;
    h.xmax = 7;
    h.ymax = 1;
    h.bytes_per_line = bytes_per_line;
    return h;
  };
  // Only the lowest bit of a pixel's value decides whether it is lit. At 8 bits, 0xFF and 0x11
  // light and 0xFE does not; at 2 bits, 0xE4 is 3, 2, 1, 0 and gives 1010. With planes, that bit
  // is the first plane, so the others are filled with different bytes that must not show.
  const std::vector<Case> cases{
      {"8 bits per pixel",
       header(8, 1, 8),
       {{1, 0, 3, 2, 5, 4, 7, 6}, {0, 0, 0xFF, 0xFE, 0, 0, 0, 0x11}},
       {0xAA, 0x21},
       {0xAA, 0x21}},
      {"2 bits per pixel",
       header(2, 1, 2),
       {{0xE4, 0x1B}, {0x55, 0xAA}},
       {0xA5, 0xF0},
       {0xA5, 0xF0}},
      // Each plane line is one byte and a padding byte.
      {"4 planes",
       header(1, 4, 2),
       {{0xF0, 0xFF, 0xAA, 0xFF, 0xCC, 0xFF, 0x33, 0xFF},
        {0x0F, 0xFF, 0x55, 0xFF, 0x66, 0xFF, 0x99, 0xFF}},
       {0xF0, 0x0F},
       {0xF0, 0x0F}},
      {"2 planes",
       header(1, 2, 2),
       {{0x81, 0x00, 0xFF, 0x00}, {0x18, 0x00, 0xFF, 0x00}},
       {0x81, 0x18},
       {0x81, 0x18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("LAYOUT.PCX", hand_made_pcx(c.header, c.rows));
    enter(17);
    ASSERT_EQ(load("LAYOUT.PCX"), PCX_OK);
    EXPECT_EQ(pixel_byte(0, 0), c.mode17[0]);
    EXPECT_EQ(pixel_byte(0, 1), c.mode17[1]);
    // The image is eight pixels wide, so a lit pixel here would mean that a row's padding byte was
    // drawn.
    EXPECT_EQ(pixel_byte(8, 0), 0);
    enter(15);
    ASSERT_EQ(load("LAYOUT.PCX"), PCX_OK);
    // Comparing with 3 requires both planes to be lit, even where the file's own planes differ.
    EXPECT_EQ(pixel_byte(0, 0, 3), c.mode15[0]);
    EXPECT_EQ(pixel_byte(0, 1, 3), c.mode15[1]);
  }
}

}  // namespace
