// PCX files against decoders and encoders that nobody here wrote: netpbm's
// pcxtoppm and ppmtopcx, and Python's PIL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "files/file_picker.h"
#include "files/pcx.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "tests/files/file_helpers.h"
#include "tests/files/pcx_support.h"
#include "tests/support/fixture.h"

// POSIX leaves this declaration to the program; run_tool passes it on so that the tools get the
// test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using files_test::read_bytes;
using files_test::read_file;
using files_test::write_bytes;
using files_test::write_file;
using pcx_test::paint_pattern;
using pcx_test::pattern_pixel;

// The path is absolute because posix_spawn, unlike posix_spawnp, does not search PATH.
constexpr const char* kPython = "/usr/bin/python3";

// Runs a program with these arguments (no shell), its output into a file.
int run_tool(const std::vector<std::string>& arguments, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = output.string();
  // The child opens these files itself, so a relative output path starts at the current scratch
  // directory and the test's own output stays where it was.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    // posix_spawn wants pointers to non-const characters but does not write to them. They point
    // into the strings of arguments, which must stay alive and unchanged until the call is done.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number instead of setting errno; no child exists then, so there
  // is nothing to wait for.
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit code lies in 0..255, so -1 stays free to mean that the tool did not start or was ended
  // by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool has_netpbm() {
  return access("/usr/bin/pcxtoppm", X_OK) == 0 && access("/usr/bin/ppmtopcx", X_OK) == 0;
}

// The import is tried in a real child process, so a missing interpreter and a missing module both
// come out as a result other than 0, and the test is skipped.
bool has_pil() { return run_tool({kPython, "-c", "import PIL.Image"}, "/dev/null") == 0; }

struct Rgb8 {
  std::uint8_t red, green, blue;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
  // The order has no meaning as colour; palette_indices needs one to use Rgb8 as a map key.
  friend bool operator<(const Rgb8& a, const Rgb8& b) {
    return std::tie(a.red, a.green, a.blue) < std::tie(b.red, b.green, b.blue);
  }
};

// Pixels run row by row from the top left, so (1, 2) in a picture 333 wide is element 2 * 333 + 1
// = 667. at() does not check its arguments: x must stay below width, or it reads from the next
// row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb8> pixels;
  [[nodiscard]] Rgb8 at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
};

// A binary PPM as pcxtoppm writes it.
Picture read_ppm(const fs::path& path) {
  const std::string text = read_file(path);
  std::istringstream in(text);
  std::string magic;
  int maxval = 0;
  Picture picture;
  in >> magic >> picture.width >> picture.height >> maxval;
  // One whitespace byte ends the header. It is taken with get() and not skipped as whitespace,
  // because the first pixel bytes may themselves have the value of a space or a newline.
  in.get();
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(maxval, 255);
  const auto offset = static_cast<std::size_t>(in.tellg());
  // An incomplete triple at the end is left out, and the size check below then reports the short
  // file.
  for (std::size_t i = offset; i + 2 < text.size(); i += 3) {
    picture.pixels.push_back({static_cast<std::uint8_t>(text[i]),
                              static_cast<std::uint8_t>(text[i + 1]),
                              static_cast<std::uint8_t>(text[i + 2])});
  }
  EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) * picture.height);
  return picture;
}

void write_ppm(const fs::path& path, const Picture& picture) {
  std::string text =
      "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  for (const Rgb8& p : picture.pixels) {
    text += static_cast<char>(p.red);
    text += static_cast<char>(p.green);
    text += static_cast<char>(p.blue);
  }
  write_file(path, text);
}

// The colour that a screen pixel shows, on the 0..255 scale of a PCX palette.
Rgb8 shown(int x, int y) {
  // The pixel's value selects an entry of the colour table, whose parts have six bits. Shifting by
  // 2 makes 63 into 252, so full white is 252 here and not 255.
  const Rgb6 c = video_state().colors.at(video_pixel(x, y));
  return {static_cast<std::uint8_t>(c.red << 2), static_cast<std::uint8_t>(c.green << 2),
          static_cast<std::uint8_t>(c.blue << 2)};
}

// Drops the two low bits that the colour table cannot hold, so that a file's colour can be
// compared with shown(): 255 becomes 252 and 10 becomes 8.
Rgb8 six_bits(Rgb8 c) {
  return {static_cast<std::uint8_t>(c.red & 0xFC), static_cast<std::uint8_t>(c.green & 0xFC),
          static_cast<std::uint8_t>(c.blue & 0xFC)};
}

class PcxInteropTest : public ProgramTest {
 protected:
  // ASSERT_NE leaves the function it stands in, so this one has to return void, and a failure ends
  // the helper but not the test that called it.
  static void enter(std::int16_t mode) { ASSERT_NE(gfx_set_video_mode(mode), 0) << mode; }
  static std::int16_t load(const fs::path& path) {
    return pcx_load(path.string().c_str(), 0, 0, GFX_GPSET, nullptr, 0);
  }

  files_test::ScratchDirectory scratch;
};

TEST_F(PcxInteropTest, PcxtoppmDecodesWhatQuorvexSaves) {
  if (!has_netpbm()) {
    GTEST_SKIP() << "netpbm is not installed";
  }
  const struct {
    std::int16_t mode;
    int x1, y1, x2, y2;  // x2 < 0: the whole screen
    Rgb8 lit;
  } cases[] = {
      {17, 0, 0, -1, 0, {252, 128, 0}},  // mode 17 writes its colour table
      {15, 0, 0, -1, 0, {255, 255, 255}},
      {8, 0, 0, -1, 0, {255, 255, 255}},
      {6, 13, 7, 292, 90, {255, 255, 255}},  // 280 pixels: 35 bytes and a padding byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    enter(c.mode);
    // Entry 1 is 63, 32, 0 in six bits; times 4 that is 252, 128, 0, the lit colour of the mode 17
    // case. The other modes get the same entries, yet their files must decode as black and white.
    const std::uint8_t orange[] = {0, 0, 0, 63, 32, 0};
    video_bios_write_colors(0, 2, orange);
    // A lit pixel has the value 3 in mode 15 and 1 in the others.
    paint_pattern(c.mode == 15 ? 3 : 1);
    std::array<char, kFileNameMax + 1> name{"SAVED.PCX"};
    const std::int16_t status =
        c.x2 < 0 ? pcx_save(name.data(), nullptr, 0)
                 : pcx_save_area(name.data(), static_cast<std::int16_t>(c.x1),
                                 static_cast<std::int16_t>(c.y1), static_cast<std::int16_t>(c.x2),
                                 static_cast<std::int16_t>(c.y2), nullptr, 0);
    ASSERT_EQ(status, PCX_OK);
    ASSERT_EQ(run_tool({"/usr/bin/pcxtoppm", "SAVED.PCX"}, "saved.ppm"), 0);
    const Picture picture = read_ppm("saved.ppm");
    // Both corners belong to the area, hence the + 1: columns 13 to 292 are 280 pixels and rows 7
    // to 90 are 84.
    const int width = c.x2 < 0 ? video_state().width_px : c.x2 - c.x1 + 1;
    const int height = c.x2 < 0 ? video_state().height_px : c.y2 - c.y1 + 1;
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The pattern is defined on screen positions, so the area's corner is added: pixel (0, 0)
        // of the decoded file was (13, 7) on the screen.
        const bool on = pattern_pixel(c.x1 + x, c.y1 + y, 1) != 0;
        ASSERT_EQ(picture.at(x, y), (on ? c.lit : Rgb8{0, 0, 0})) << x << "," << y;
      }
    }
  }
}

// The name is given without an extension and the file is then opened as FORPIL.PCX, so the test
// also covers the default extension that pcx_save adds.
TEST_F(PcxInteropTest, PilDecodesWhatQuorvexSaves) {
  if (!has_pil()) {
    GTEST_SKIP() << "python3-pil is not installed";
  }
  for (const std::int16_t mode : {17, 8}) {
    SCOPED_TRACE(mode);
    enter(mode);
    paint_pattern(1);
    std::array<char, kFileNameMax + 1> name{"FORPIL"};
    ASSERT_EQ(pcx_save(name.data(), nullptr, 0), PCX_OK);
    // The script first prints the format, mode and size that PIL found; mode 1 means one bit a
    // pixel. Converting to L makes each pixel one byte, 0 or 255, which can be compared without a
    // picture format in between.
    ASSERT_EQ(run_tool({kPython, "-c",
                        "import sys\n"
                        "from PIL import Image\n"
                        "im = Image.open(sys.argv[1])\n"
                        "print(im.format, im.mode, im.size[0], im.size[1])\n"
                        "open(sys.argv[2], 'wb').write(im.convert('L').tobytes())\n",
                        "FORPIL.PCX", "pixels.raw"},
                       "described.txt"),
              0);
    const int width = video_state().width_px;
    const int height = video_state().height_px;
    EXPECT_EQ(read_file("described.txt"),
              "PCX 1 " + std::to_string(width) + " " + std::to_string(height) + "\n");
    const Bytes pixels = read_bytes("pixels.raw");
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        ASSERT_EQ(pixels[static_cast<std::size_t>(y) * width + x],
                  pattern_pixel(x, y, 1) != 0 ? 255 : 0)
            << x << "," << y;
      }
    }
  }
}

// A picture in a few colours, each pixel's colour picked by the pattern.
Picture colour_picture(int width, int height, const std::vector<Rgb8>& colours) {
  Picture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // At (7, 5) with eight colours this is (21 + 25 + 1) % 8 = 7. In column 0 it comes to y * 5
      // % size, and 5 shares no factor with 2, 8 or 12, so every colour occurs within the first
      // rows. The loading test relies on that when it looks each colour up in the file's palette.
      const std::size_t which = (x * 3 + y * 5 + (x / 7) * (y / 5)) % colours.size();
      picture.pixels.push_back(colours[which]);
    }
  }
  return picture;
}

// The index of each colour in a palette (three bytes a colour).
std::map<Rgb8, int> palette_indices(const Bytes& palette, int colours) {
  std::map<Rgb8, int> indices;
  // Going down from the last entry lets the lowest index win when a colour occurs twice: if
  // entries 0 and 5 are both black, black maps to 0. The palette must hold at least three bytes
  // for each of the colours asked for.
  for (int i = colours - 1; i >= 0; --i) {
    indices[{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]}] = i;
  }
  return indices;
}

TEST_F(PcxInteropTest, QuorvexLoadsWhatPpmtopcxWrites) {
  if (!has_netpbm()) {
    GTEST_SKIP() << "netpbm is not installed";
  }
  const std::vector<Rgb8> two{{0, 0, 0}, {255, 255, 255}};
  const std::vector<Rgb8> eight{{255, 0, 0}, {0, 255, 0},     {0, 0, 255},  {255, 255, 0},
                                {0, 0, 0},   {255, 255, 255}, {10, 20, 30}, {200, 100, 48}};
  std::vector<Rgb8> twelve = eight;
  twelve.insert(twelve.end(), {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {128, 128, 128}});
  const struct {
    const char* what;
    std::vector<Rgb8> colours;
    std::vector<std::string> options;
    int planes;
    int bits;
  } cases[] = {
      {"two colours", two, {}, 1, 1},
      {"eight colours in three planes", eight, {}, 3, 1},
      {"twelve colours in four planes", twelve, {}, 4, 1},
      {"256-colour palette", eight, {"-8bit"}, 1, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture picture = colour_picture(333, 77, c.colours);
    write_ppm("source.ppm", picture);
    std::vector<std::string> command{"/usr/bin/ppmtopcx"};
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.emplace_back("source.ppm");
    ASSERT_EQ(run_tool(command, "tool.pcx"), 0);
    const Bytes file = read_bytes("tool.pcx");
    // Bytes 65 and 3 of a PCX header hold the number of planes and the bits per pixel in a plane.
    // Checking them makes sure that the tool chose the layout this case is meant to cover.
    ASSERT_EQ(file[65], c.planes);
    ASSERT_EQ(file[3], c.bits);
    // A 256-colour file has its palette in the last 256 * 3 = 768 bytes; the others have 16 * 3 =
    // 48 bytes in the header, from byte 16 on.
    const Bytes palette = c.bits == 8 ? Bytes(file.end() - 768, file.end())
                                      : Bytes(file.begin() + 16, file.begin() + 64);
    const std::map<Rgb8, int> index = palette_indices(palette, c.bits == 8 ? 256 : 16);
    for (const std::int16_t mode : {17, 15}) {
      SCOPED_TRACE(mode);
      enter(mode);
      // The tool wrote tool.pcx, so this load also needs the file to be found whatever the case of
      // its name.
      ASSERT_EQ(load("TOOL.PCX"), PCX_OK);
      for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
          // The loader keeps the lowest bit of a colour's index: index 5 lights the pixel and
          // index 6 leaves it dark. Mode 15 shows a lit pixel as 3.
          const int bit = index.at(picture.at(x, y)) & 1;
          ASSERT_EQ(video_pixel(x, y), mode == 15 ? bit * 3 : bit) << x << "," << y;
        }
      }
      // 333 pixels are 41 bytes and 5 bits, so a row stored in bit planes has spare bits at its
      // end. They must not be drawn to the right of the picture.
      EXPECT_EQ(video_pixel(picture.width, 0), 0);
      if (mode == 17) {
        // The colour table holds the file's palette: a two-colour picture
        // looks as it did.
        for (const Rgb8& colour : c.colours) {
          const Rgb6 entry = video_state().colors.at(static_cast<std::size_t>(index.at(colour)));
          EXPECT_EQ(entry, (Rgb6{static_cast<std::uint8_t>(colour.red >> 2),
                                 static_cast<std::uint8_t>(colour.green >> 2),
                                 static_cast<std::uint8_t>(colour.blue >> 2)}));
        }
        // With two colours the lowest bit is the whole index, so the screen shows the true
        // colours. With more, index 5 would be drawn in the colour of entry 1, and this comparison
        // could not hold.
        if (c.colours.size() == 2) {
          for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
              ASSERT_EQ(shown(x, y), six_bits(picture.at(x, y))) << x << "," << y;
            }
          }
        }
      }
    }
  }
}

TEST_F(PcxInteropTest, QuorvexLoadsWhatPilWrites) {
  if (!has_pil()) {
    GTEST_SKIP() << "python3-pil is not installed";
  }
  const int width = 201;
  const int height = 53;
  Bytes indices;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The lowest bit of this value decides whether a pixel is lit, in the two-colour file and in
      // the 256-colour one: (2, 3) gives 22 + 21 + 6 = 49, which is odd and so lit.
      indices.push_back(static_cast<std::uint8_t>((x * 11 + y * 7 + x * y) % 256));
    }
  }
  write_bytes("indices.raw", indices);
  // A two-colour picture (PIL writes an all-zero palette for it), a
  // 256-colour one with its palette after the image, and the same in 24-bit
  // colour.
  ASSERT_EQ(
      run_tool({kPython, "-c",
                "import sys\n"
                "from PIL import Image\n"
                "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
                "data = open(sys.argv[1], 'rb').read()\n"
                "grey = Image.frombytes('L', (w, h), bytes(255 if b & 1 else 0 for b in data))\n"
                "grey.convert('1', dither=Image.Dither.NONE).save('MONO.PCX')\n"
                "p = Image.frombytes('P', (w, h), data)\n"
                "p.putpalette([(i * k * 37) % 256 for i in range(256) for k in (1, 2, 3)])\n"
                "p.save('COLOUR.PCX')\n"
                "p.convert('RGB').save('RGB.PCX')\n",
                "indices.raw", std::to_string(width), std::to_string(height)},
               "/dev/null"),
      0);
  const Bytes mono = read_bytes("MONO.PCX");
  ASSERT_EQ(mono[3], 1);
  EXPECT_EQ(Bytes(mono.begin() + 16, mono.begin() + 22), Bytes(6, 0));  // the palette of two
  enter(17);
  ASSERT_EQ(load("MONO.PCX"), PCX_OK);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int bit = indices[static_cast<std::size_t>(y) * width + x] & 1;
      ASSERT_EQ(video_pixel(x, y), bit) << x << "," << y;
      // Both colours in the file's palette are black, yet a lit pixel must show white, 63 * 4 =
      // 252. Taking that palette as it stands would turn the whole picture black.
      ASSERT_EQ(shown(x, y), (bit != 0 ? Rgb8{252, 252, 252} : Rgb8{0, 0, 0})) << x << "," << y;
    }
  }

  enter(17);
  ASSERT_EQ(load("COLOUR.PCX"), PCX_OK);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(video_pixel(x, y), indices[static_cast<std::size_t>(y) * width + x] & 1)
          << x << "," << y;
    }
  }
  // 24-bit colour, 8 bits in 3 planes: not a layout the loader knows.
  const Bytes rgb = read_bytes("RGB.PCX");
  EXPECT_EQ(rgb[3], 8);
  EXPECT_EQ(rgb[65], 3);
  // This is a copy, not a reference, so it still holds the screen from before the load. A file
  // that is refused must leave the drawn picture as it was.
  const std::vector<std::uint8_t> drawn = video_state().pixels;
  EXPECT_EQ(load("RGB.PCX"), PCX_ERR_FORM);
  EXPECT_EQ(video_state().pixels, drawn);
  // The table still holds the palette of COLOUR.PCX, which the refused file must not have touched.
  // Entry 10 was saved as 370 % 256 = 114, 740 % 256 = 228 and 1110 % 256 = 86, and reads 28, 57,
  // 21 after the shift to six bits.
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(video_state().colors.at(static_cast<std::size_t>(i)),
              (Rgb6{static_cast<std::uint8_t>(((i * 37) % 256) >> 2),
                    static_cast<std::uint8_t>(((i * 2 * 37) % 256) >> 2),
                    static_cast<std::uint8_t>(((i * 3 * 37) % 256) >> 2)}))
        << i;
  }
}

}  // namespace
