// PCX images: version 5, run-length encoded, one row at a time between the
// screen and the file.
#include "files/pcx.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/file_picker.h"
#include "platform/dos_files.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"

namespace {

// Moves pictures between the graphics screen and run-length encoded PCX data. A save builds a
// 128-byte header from the video configuration, then reads, packs and encodes one screen row at a
// time. A load checks the header, works out which part of the picture fits on the screen, sets the
// colour table, and then decodes, converts and draws row by row. Loading needs a seekable stream,
// because the palette may lie at the end of the file and the rows are reached by seeking back. The
// file-name entry points open and close the file around the stream versions, which can also be
// called directly.
constexpr int kHeaderBytes = 128;
constexpr int kPaletteOffset = 16;
constexpr int kPlanesOffset = 65;
constexpr int kExtraOffset = 74;
// The extra bytes fill the header exactly: 74 + 54 = 128. A larger limit would copy past the end
// of the header array.
constexpr int kExtraMax = 54;
constexpr std::uint8_t kManufacturer = 10;
constexpr std::uint8_t kVersion = 5;
constexpr std::uint8_t kVersionWithoutPalette = 3;
constexpr std::uint8_t kRunLength = 1;
constexpr std::uint8_t kPalette256Marker = 12;
constexpr int kPalette256Bytes = 768;
constexpr int kHeaderColorsMax = 16;
constexpr int kLongestRun = 63;
constexpr std::uint8_t kRunFlags = 0xC0;

using Header = std::array<std::uint8_t, kHeaderBytes>;

// Stores the low byte first and drops everything above 16 bits: 640 (0x0280) becomes 80 02.
void put16(Header& header, int offset, int value) {
  header[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value & 0xFF);
  header[static_cast<std::size_t>(offset) + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// The result is 0 to 65535, never negative, so a coordinate saved as -1 reads back as 65535.
int get16(const Header& header, int offset) {
  return header[static_cast<std::size_t>(offset)] |
         (header[static_cast<std::size_t>(offset) + 1] << 8);
}

// 4 bits give 15. From 8 bits up the mask stays 0xFF, since a pixel value is held in one byte.
int low_bits_mask(int bits) { return bits >= 8 ? 0xFF : (1 << bits) - 1; }

// Modes whose pixels are one run of bits; all others keep bit planes.
bool one_plane_screen(std::int16_t mode) {
  return mode == 4 || mode == 5 || mode == 6 || mode == 8 || mode == 17 || mode == 19;
}

bool has_color_table(const VideoConfig& config) { return config.adapter == GFX_ADAPTER_VGA; }

// --- Saving -----------------------------------------------------------------

// The screen modes write one bit per pixel in one plane (mode 15: its first
// bit plane).
constexpr int kSaveBitsPerPixel = 1;
constexpr int kSavePlanes = 1;

// Rounds up to whole bytes and then to an even count: 17 pixels need 3 bytes and get 4. The header
// field and the row buffer both take their size from here, so they agree.
int bytes_per_line(int width) {
  const int bytes = (kSaveBitsPerPixel * width + 7) / 8;
  return bytes + (bytes % 2);
}

void put_palette(Header& header, const VideoConfig& config) {
  // Black and white, kept unless the screen is in the one mode whose two colours are read back
  // from the colour table.
  std::array<std::uint8_t, 6> rgb{0, 0, 0, 0xFF, 0xFF, 0xFF};
  if (config.mode == GFX_VGA_HIRES2 && has_color_table(config)) {
    video_bios_read_colors(0, 2, rgb.data());
    for (std::uint8_t& component : rgb) {
      // The VGA colour table holds 6-bit components, the file 8-bit ones: 63 becomes 252.
      // load_palette shifts back by the same amount, so a saved colour returns unchanged.
      component = static_cast<std::uint8_t>(component << 2);
    }
  }
  std::copy(rgb.begin(), rgb.end(), header.begin() + kPaletteOffset);
}

Header save_header(const VideoConfig& config, int x1, int y1, int x2, int y2,
                   const std::uint8_t* extra, int extra_length) {
  // Starts all zero, so palette entries and filler bytes that are not set below are written as 0.
  Header header{};
  header[0] = kManufacturer;
  header[1] = kVersion;
  header[2] = kRunLength;
  header[3] = kSaveBitsPerPixel;
  put16(header, 4, x1);
  put16(header, 6, y1);
  // The corners are inclusive, hence the + 1 in the width below. They must already be in order,
  // which pcx_write_area sees to before calling.
  put16(header, 8, x2);
  put16(header, 10, y2);
  put16(header, 12, config.pixels_across / 8);
  put16(header, 14, config.pixels_down / 6);
  put_palette(header, config);
  header[kPlanesOffset] = kSavePlanes;
  put16(header, 66, bytes_per_line(x2 - x1 + 1));
  put16(header, 68, 1);
  put16(header, 70, config.pixels_across);
  put16(header, 72, config.pixels_down);
  if (extra != nullptr && extra_length > 0) {
    std::copy(extra, extra + std::min(extra_length, kExtraMax), header.begin() + kExtraOffset);
  }
  return header;
}

// The row's pixels x1 to x2, packed from the most significant bit; the
// padding byte stays 0.
void read_row(int x1, int x2, int y, std::vector<std::uint8_t>& image,
              std::vector<std::uint8_t>& row) {
  const auto left = static_cast<std::int16_t>(x1);
  const auto right = static_cast<std::int16_t>(x2);
  const auto line = static_cast<std::int16_t>(y);
  image.resize(static_cast<std::size_t>(gfx_image_size(left, line, right, line)));
  gfx_get_image(left, line, right, line, image.data());
  // Bits are only OR-ed in below, so without this clearing the set pixels of the previous row
  // would stay in the buffer.
  std::fill(row.begin(), row.end(), std::uint8_t{0});
  for (int x = 0; x <= x2 - x1; ++x) {
    // Only the lowest bit of the pixel value counts: on a screen with more colours, value 3 is
    // saved as 1 and value 2 as 0.
    if ((gfx_image_get_pixel(image.data(), static_cast<std::int16_t>(x), 0) & 1U) != 0) {
      row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80U >> (x % 8));
    }
  }
}

// Runs of up to 63 equal bytes as a count byte and the byte; a single byte
// from 0x40 up also gets its count byte.
void encode_row(const std::vector<std::uint8_t>& row, std::vector<std::uint8_t>& out) {
  out.clear();
  for (std::size_t i = 0; i < row.size();) {
    const std::uint8_t byte = row[i];
    std::size_t run = 1;
    // The count shares its byte with the two flag bits, which leaves six bits and a limit of 63.
    // Eighty bytes of FF are written as FF FF D1 FF: a run of 63, then one of 17.
    while (run < kLongestRun && i + run < row.size() && row[i + run] == byte) {
      ++run;
    }
    // A lone byte with both top bits set would be read back as a count, so it needs a count of 1
    // before it: C5 becomes C1 C5.
    if (run > 1 || (byte & kRunFlags) != 0) {
      out.push_back(static_cast<std::uint8_t>(kRunFlags + run));
    }
    out.push_back(byte);
    i += run;
  }
}

bool write_bytes(std::FILE* file, const std::uint8_t* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, file) == count;
}

// Each row is encoded separately, so no run crosses from one row into the next. The first failed
// write ends the save with the rows before it already passed to the stream.
bool write_rows(std::FILE* file, int x1, int y1, int x2, int y2) {
  std::vector<std::uint8_t> image;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bytes_per_line(x2 - x1 + 1)));
  std::vector<std::uint8_t> encoded;
  for (int y = y1; y <= y2; ++y) {
    read_row(x1, x2, y, image, row);
    encode_row(row, encoded);
    if (!write_bytes(file, encoded.data(), encoded.size())) {
      return false;
    }
  }
  return true;
}

// --- Loading ----------------------------------------------------------------

struct PcxInfo {
  int version;
  int bits_per_pixel;
  // Both corners are inclusive: xmin 0 and xmax 639 make a picture 640 pixels wide.
  int xmin;
  int ymin;
  int xmax;
  int ymax;
  int planes;
  // Length of one plane's line. A full row in the file is this times the number of planes.
  int bytes_per_line;
};

// The values are matched to the fields of PcxInfo by position, so a change in the order of the
// fields must be made here too.
PcxInfo read_info(const Header& header) {
  return {header[1],        header[3],         get16(header, 4),      get16(header, 6),
          get16(header, 8), get16(header, 10), header[kPlanesOffset], get16(header, 66)};
}

// Looks for the marker 769 bytes before the end, followed by 256 colours of three bytes. The
// smallest file accepted is 128 + 1 + 768 = 897 bytes. The stream position is moved whatever the
// result, so the caller has to seek before reading rows.
bool read_palette_256(std::FILE* file, std::vector<std::uint8_t>& rgb) {
  if (std::fseek(file, 0, SEEK_END) != 0) {
    return false;
  }
  const long size = std::ftell(file);
  if (size < kHeaderBytes + kPalette256Bytes + 1 ||
      std::fseek(file, size - kPalette256Bytes - 1, SEEK_SET) != 0 ||
      std::getc(file) != kPalette256Marker) {
    return false;
  }
  rgb.resize(kPalette256Bytes);
  return std::fread(rgb.data(), 1, rgb.size(), file) == rgb.size();
}

// Sets the colour table from the file's palette. A palette whose colours are
// all the same (some writers leave the palette of a two-colour file all
// zero) would hide the picture, and is left out.
void load_palette(std::FILE* file, const Header& header, const PcxInfo& info,
                  const VideoConfig& config) {
  // This version carries no palette, so the colour table stays as it is.
  if (info.version == kVersionWithoutPalette) {
    return;
  }
  std::vector<std::uint8_t> rgb;
  int colors = kPalette256Bytes / 3;
  if (!read_palette_256(file, rgb)) {
    const int bits = info.bits_per_pixel * info.planes;
    // Without a 256-colour palette the header's is used: 1 bit gives 2 colours, 2 bits 4, 3 planes
    // 8. It has room for 16, so deeper files also take 16.
    colors = bits >= 4 ? kHeaderColorsMax : 1 << bits;
    rgb.assign(header.begin() + kPaletteOffset, header.begin() + kPaletteOffset + 3 * colors);
  }
  bool all_same = true;
  for (std::size_t i = 3; i < rgb.size(); ++i) {
    // Compares each component with the same one of the first colour; byte 7, the green of colour
    // 2, is held against byte 1.
    all_same = all_same && rgb[i] == rgb[i % 3];
  }
  if (all_same || !has_color_table(config)) {
    return;
  }
  for (std::uint8_t& component : rgb) {
    component = static_cast<std::uint8_t>(component >> 2);
  }
  video_bios_write_colors(0, colors, rgb.data());
}

// One decoded row of the file. Only the start of each plane line that the
// screen can show is kept; the rest is decoded and dropped.
class RowBuffer {
 public:
  // Members are initialised in the order they are declared, and the size of bytes_ is computed
  // from planes_ and kept_bytes_, so these must stay declared before it. With no kept bits the
  // buffer is empty and put drops every byte.
  RowBuffer(const PcxInfo& info, int kept_bits)
      : bytes_per_line_(info.bytes_per_line),
        planes_(std::min(info.planes, 8)),
        kept_bytes_(std::min(info.bytes_per_line, (kept_bits + 7) / 8)),
        bytes_(static_cast<std::size_t>(planes_) * static_cast<std::size_t>(kept_bytes_)) {}

  void clear() { std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0}); }

  // The plane lines of a row follow one another: with 80 bytes a line, index 170 is byte 10 of
  // plane 2. A line length of 0 never reaches the division, because decode_row then has a length
  // of 0 and stores nothing.
  void put(int index, std::uint8_t byte) {
    const int plane = index / bytes_per_line_;
    const int offset = index % bytes_per_line_;
    if (plane < planes_ && offset < kept_bytes_) {
      bytes_[static_cast<std::size_t>(plane * kept_bytes_ + offset)] = byte;
    }
  }

  // Bit `index` of a plane line, counted from bit 7 of its first byte.
  [[nodiscard]] int bit(int plane, int index) const {
    const int byte = index / 8;
    // Pixels beyond the stored line read as 0, which also covers a file whose lines are shorter
    // than its stated width.
    if (plane >= planes_ || byte >= kept_bytes_) {
      return 0;
    }
    return (bytes_[static_cast<std::size_t>(plane * kept_bytes_ + byte)] >> (7 - index % 8)) & 1;
  }

  [[nodiscard]] int planes() const { return planes_; }

 private:
  int bytes_per_line_;
  int planes_;
  int kept_bytes_;
  std::vector<std::uint8_t> bytes_;
};

// Decodes one row of `length` bytes. A run is consumed whole, also where it
// goes past the end of the row. False when the file ends first.
bool decode_row(std::FILE* file, int length, RowBuffer& row) {
  // A row cut short by the end of the file then shows 0 in its missing part instead of the
  // previous row's bytes.
  row.clear();
  int index = 0;
  while (index < length) {
    const int c = std::getc(file);
    if (c == EOF) {
      return false;
    }
    int count = 1;
    int data = c;
    // Both top bits must be set for a count: C5 41 stands for five bytes of 41, while a lone 41 is
    // data. A count of 0 uses up its two bytes and stores nothing.
    if ((c & kRunFlags) == kRunFlags) {
      count = c - kRunFlags;
      data = std::getc(file);
      if (data == EOF) {
        return false;
      }
    }
    for (int k = 0; k < count; ++k, ++index) {
      // Bytes of a run past the end of the row are counted but not stored, so the next row starts
      // with the next code in the file.
      if (index < length) {
        row.put(index, static_cast<std::uint8_t>(data));
      }
    }
  }
  return true;
}

// The file's value of pixel x: its bits in a one-plane file, one bit from
// each plane otherwise.
int file_pixel(const RowBuffer& row, const PcxInfo& info, int x) {
  int value = 0;
  if (info.planes == 1) {
    for (int b = 0; b < info.bits_per_pixel; ++b) {
      // The first bit is the most significant: at 2 bits a pixel, pixel 5 is made of bits 10 and
      // 11 of the line.
      value = ((value << 1) | row.bit(0, x * info.bits_per_pixel + b)) & 0xFF;
    }
    return value;
  }
  for (int plane = 0; plane < row.planes(); ++plane) {
    // Plane 0 supplies the lowest bit, so a pixel set in planes 0 and 2 has the value 5.
    value |= row.bit(plane, x) << plane;
  }
  return value;
}

// The screen value of a file value: masked to the screen's bits on a
// one-plane screen; bit p to plane p on a bit-plane screen, and bit 0 to
// both planes of the monochrome 640x350 screen.
std::uint8_t screen_pixel(int value, const VideoConfig& config) {
  if (one_plane_screen(config.mode)) {
    return static_cast<std::uint8_t>(value & low_bits_mask(config.bits_per_pixel));
  }
  if (config.mode == GFX_EGA_MONO) {
    return (value & 1) != 0 ? 3 : 0;
  }
  // Bits for planes the screen lacks are dropped: value 9 on a screen of three planes becomes 1.
  return static_cast<std::uint8_t>(value & low_bits_mask(config.planes));
}

struct Placement {
  int x;
  int top;
  int bottom;
  int drawn_width;  // pixels of each row that land on the screen
};

Placement place(const PcxInfo& info, int x, int y, const VideoConfig& config) {
  // Keeps the height while moving the top to y: rows 10 to 29 placed at y = 5 end at 24. A bottom
  // above the top means that no row is read or drawn.
  Placement placement{x, y, info.ymax + (y - info.ymin), 0};
  placement.bottom = std::min(placement.bottom, config.pixels_down - 1);
  const int width = info.xmax - info.xmin + 1;
  // A picture 100 pixels wide at x = 600 on a 640-pixel screen keeps 40. From x = 640 on the width
  // is 0, not negative.
  placement.drawn_width = std::max(0, std::min(width, config.pixels_across - x));
  return placement;
}

bool load_rows(std::FILE* file, const PcxInfo& info, const Placement& placement,
               std::int16_t action, const VideoConfig& config) {
  // A one-plane file packs all bits of a pixel in one line, a file of several planes has one bit
  // per line: 40 pixels at 4 bits need 160 bits, in planes 40 from each.
  const int kept_bits = placement.drawn_width * (info.planes == 1 ? info.bits_per_pixel : 1);
  RowBuffer row(info, kept_bits);
  // The row image is sized for at least one pixel even when nothing will be drawn. The rows are
  // still decoded then, so a file that ends early is reported all the same.
  const auto width = static_cast<std::int16_t>(std::max(placement.drawn_width, 1));
  std::vector<std::uint8_t> image(
      static_cast<std::size_t>(gfx_image_size_for(width, 1, config.planes)));
  const int length = info.planes * info.bytes_per_line;
  for (int y = placement.top; y <= placement.bottom; ++y) {
    const bool complete = decode_row(file, length, row);
    // Drawing comes before the check for an early end, so the part of the last row that was
    // decoded still appears.
    if (placement.drawn_width > 0) {
      gfx_image_init(image.data(), width, 1, config.planes);
      for (int x = 0; x < placement.drawn_width; ++x) {
        gfx_image_set_pixel(image.data(), static_cast<std::int16_t>(x), 0,
                            screen_pixel(file_pixel(row, info, x), config));
      }
      gfx_put_image(static_cast<std::int16_t>(placement.x), static_cast<std::int16_t>(y),
                    image.data(), action);
    }
    if (!complete) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool pcx_form_known(int bits_per_pixel, int planes) {
  if (planes == 1) {
    return bits_per_pixel == 1 || bits_per_pixel == 2 || bits_per_pixel == 4 || bits_per_pixel == 8;
  }
  return bits_per_pixel == 1 && planes >= 2 && planes <= 4;
}

std::int16_t pcx_save(char* file_name, const std::uint8_t* extra, std::int16_t extra_length) {
  VideoConfig config{};
  gfx_get_video_config(&config);
  // In a text mode the corners come out as -1, but pcx_save_area returns its error before using
  // them.
  return pcx_save_area(file_name, 0, 0, static_cast<std::int16_t>(config.pixels_across - 1),
                       static_cast<std::int16_t>(config.pixels_down - 1), extra, extra_length);
}

std::int16_t pcx_save_area(char* file_name, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                           std::int16_t y2, const std::uint8_t* extra, std::int16_t extra_length) {
  VideoConfig config{};
  gfx_get_video_config(&config);
  // Tested before the name is extended and the file created, so a call in a text mode leaves both
  // alone.
  if (config.pixels_across == 0) {
    return PCX_ERR_NOT_GRAPHICS;
  }
  add_default_extension(file_name, ".PCX");
  DosFile file = dos_create(file_name, DosFileMode::kBinary);
  if (!file.is_open()) {
    return PCX_ERR_OPEN;
  }
  const std::int16_t status = pcx_write_area(file.stream(), x1, y1, x2, y2, extra, extra_length);
  if (status != PCX_OK) {
    return status;
  }
  // Buffered data may only be written out by the close, so a save counts as done only when that
  // succeeds too.
  return file.close() == DOS_CLOSE_OK ? PCX_OK : PCX_ERR_WRITE;
}

std::int16_t pcx_write_area(std::FILE* file, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                            std::int16_t y2, const std::uint8_t* extra, std::int16_t extra_length) {
  VideoConfig config{};
  gfx_get_video_config(&config);
  if (config.pixels_across == 0) {
    return PCX_ERR_NOT_GRAPHICS;
  }
  // The width and both row loops count upwards from the first corner, so swapped corners are put
  // in order first.
  if (x1 > x2) {
    std::swap(x1, x2);
  }
  if (y1 > y2) {
    std::swap(y1, y2);
  }
  const Header header = save_header(config, x1, y1, x2, y2, extra, extra_length);
  const bool written =
      write_bytes(file, header.data(), header.size()) && write_rows(file, x1, y1, x2, y2);
  return written ? PCX_OK : PCX_ERR_WRITE;
}

std::int16_t pcx_load(const char* file_name, std::int16_t x, std::int16_t y, std::int16_t action,
                      std::uint8_t* extra, std::int16_t extra_length) {
  VideoConfig config{};
  gfx_get_video_config(&config);
  if (config.pixels_across == 0) {
    return PCX_ERR_NOT_GRAPHICS;
  }
  std::string name(file_name);
  // The five zero bytes hold the four characters and the terminator. The caller's name is const,
  // so the extension goes into this copy.
  name.resize(name.size() + 5, '\0');  // room for ".PCX"
  add_default_extension(name.data(), ".PCX");
  DosFile file = dos_open_read(name.c_str(), DosFileMode::kBinary);
  if (!file.is_open()) {
    return PCX_ERR_OPEN;
  }
  const std::int16_t status = pcx_read_image(file.stream(), x, y, action, extra, extra_length);
  const int closed = file.close();
  // An error from reading outranks a failed close, which is reported only when the image itself
  // was read well.
  return status == PCX_OK && closed != DOS_CLOSE_OK ? PCX_ERR_SHORT_FILE : status;
}

std::int16_t pcx_read_image(std::FILE* file, std::int16_t x, std::int16_t y, std::int16_t action,
                            std::uint8_t* extra, std::int16_t extra_length) {
  VideoConfig config{};
  gfx_get_video_config(&config);
  if (config.pixels_across == 0) {
    return PCX_ERR_NOT_GRAPHICS;
  }
  Header header{};
  const std::size_t got = std::fread(header.data(), 1, header.size(), file);
  // The checks run in order of how much of the header they need: an empty file is not PCX, a wrong
  // encoding is reported even when the header is cut off, and only then is its length tested.
  if (got == 0 || header[0] != kManufacturer) {
    return PCX_ERR_NOT_PCX;
  }
  if (got > 2 && header[2] != kRunLength) {
    return PCX_ERR_ENCODING;
  }
  if (got < header.size()) {
    return PCX_ERR_SHORT_FILE;
  }
  const PcxInfo info = read_info(header);
  if (!pcx_form_known(info.bits_per_pixel, info.planes)) {
    return PCX_ERR_FORM;
  }
  // Filled in before any row is read, so the caller has these bytes even when the picture turns
  // out to be cut short.
  if (extra != nullptr && extra_length > 0) {
    std::copy_n(header.begin() + kExtraOffset, std::min<int>(extra_length, kExtraMax), extra);
  }
  const Placement placement = place(info, x, y, config);
  load_palette(file, header, info, config);
  // load_palette has moved the stream to look for a palette at the end; without this seek the rows
  // would be decoded from there.
  if (std::fseek(file, kHeaderBytes, SEEK_SET) != 0) {
    return PCX_ERR_SHORT_FILE;
  }
  return load_rows(file, info, placement, action, config) ? PCX_OK : PCX_ERR_SHORT_FILE;
}
