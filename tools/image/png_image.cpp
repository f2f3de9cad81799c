// PNG reading and writing with libpng. libpng reports errors by longjmp, so
// each job runs in a function that holds nothing with a destructor; the
// files, structures and rows are owned by the callers around it.
#include "tools/image/png_image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

// Closes the file on early returns. Where the outcome of closing matters, the code releases the
// pointer and calls fclose itself.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// open_memstream allocates its buffer with malloc, so it has to go back through free.
struct MemoryFreer {
  void operator()(char* memory) const { std::free(memory); }
};

// An indexed PNG may use only these four depths, so the count is rounded up to the next: 2 colours
// take 1 bit, 3 take 2, 5 take 4 and 17 take 8.
int bit_depth_for(std::size_t colors) {
  if (colors <= 2) {
    return 1;
  }
  if (colors <= 4) {
    return 2;
  }
  return colors <= 16 ? 4 : 8;
}

// Owns the two structures libpng needs for writing. It lives in the caller's frame, outside the
// reach of longjmp, so its destructor runs after a libpng error too. Either creation can give
// null, so ok() must be checked before use.
class WriteStruct {
 public:
  WriteStruct() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ != nullptr) {
      info_ = png_create_info_struct(png_);
    }
  }
  ~WriteStruct() { png_destroy_write_struct(&png_, &info_); }
  WriteStruct(const WriteStruct&) = delete;
  WriteStruct& operator=(const WriteStruct&) = delete;
  [[nodiscard]] bool ok() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() { return png_; }
  png_infop info() { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// The reading counterpart of WriteStruct. The colour table that png_get_PLTE hands out lies inside
// info_, so this object must outlive every use of it.
class ReadStruct {
 public:
  ReadStruct() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png_ != nullptr) {
      info_ = png_create_info_struct(png_);
    }
  }
  ~ReadStruct() { png_destroy_read_struct(&png_, &info_, nullptr); }
  ReadStruct(const ReadStruct&) = delete;
  ReadStruct& operator=(const ReadStruct&) = delete;
  [[nodiscard]] bool ok() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() { return png_; }
  png_infop info() { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Expects an image that encode_png has checked, and one row pointer for each line of its height.
bool run_write(png_structp png, png_infop info, std::FILE* file, const IndexedImage& image,
               png_colorp palette, png_bytepp rows) {
  // An error in a libpng call below comes back here with a value other than 0.
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), bit_depth_for(image.palette.size()),
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, static_cast<int>(image.palette.size()));
  png_write_info(png, info);
  // The rows hold one byte per pixel, and this makes libpng pack them: with two colours, eight
  // pixels go into a byte. It follows png_write_info, which sets the depth that packing works
  // from.
  png_set_packing(png);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// What run_read_header passes to read_png. The palette is borrowed from libpng's info structure
// and is not freed here.
struct ReadHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colors = 0;
  png_colorp palette = nullptr;
};

bool run_read_header(png_structp png, png_infop info, std::FILE* file, ReadHeader& header) {
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  int bit_depth = 0;
  int color_type = 0;
  png_get_IHDR(png, info, &header.width, &header.height, &bit_depth, &color_type, nullptr, nullptr,
               nullptr);
  if (color_type != PNG_COLOR_TYPE_PALETTE ||
      png_get_PLTE(png, info, &header.palette, &header.colors) == 0) {
    return false;
  }
  // Undoes the packing, so that each pixel arrives as one byte; png_read_update_info then works
  // out the row size anew.
  png_set_packing(png);
  png_read_update_info(png, info);
  // read_png allots width bytes to a row, so any other row size would not match its buffer.
  return png_get_rowbytes(png, info) == header.width;
}

// Needs a setjmp of its own: the jump point set by run_read_header died when that function
// returned.
bool run_read_rows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)) != 0) {
    return false;
  }
  png_read_image(png, rows);
  // Reads on to the end of the file, so one cut short after its pixels is refused too.
  png_read_end(png, info);
  return true;
}

}  // namespace

std::optional<std::string> encode_png(const IndexedImage& image) {
  // The sizes are known to be positive before the product is formed, and the product is taken in
  // size_t so that it cannot overflow an int.
  if (image.width <= 0 || image.height <= 0 || image.palette.empty() ||
      image.palette.size() > 256 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
    return std::nullopt;
  }
  // The bit depth alone would not catch this: three colours take 2 bits, which can also hold the
  // number 3.
  if (std::any_of(image.pixels.begin(), image.pixels.end(),
                  [&](std::uint8_t p) { return p >= image.palette.size(); })) {
    return std::nullopt;
  }
  std::vector<png_color> palette;
  for (const auto& entry : image.palette) {
    palette.push_back({entry[0], entry[1], entry[2]});
  }
  // libpng's row pointers are not const, so they point into a copy, which must not be resized
  // while they are in use.
  std::vector<std::uint8_t> pixels = image.pixels;
  std::vector<png_bytep> rows;
  for (int y = 0; y < image.height; ++y) {
    rows.push_back(pixels.data() + static_cast<std::size_t>(y) * image.width);
  }
  WriteStruct png;
  char* buffer = nullptr;
  std::size_t size = 0;
  File stream(open_memstream(&buffer, &size));
  if (!png.ok() || !stream) {
    return std::nullopt;
  }
  const bool written =
      run_write(png.png(), png.info(), stream.get(), image, palette.data(), rows.data());
  // buffer and size are final only after the stream is flushed or closed, so the buffer is taken
  // over after this. release() keeps File from closing the stream a second time.
  const bool closed = std::fclose(stream.release()) == 0;
  const std::unique_ptr<char, MemoryFreer> owned(buffer);
  if (!written || !closed) {
    return std::nullopt;
  }
  return std::string(buffer, size);
}

// The PNG is built in memory before the file is opened, so an image that cannot be encoded leaves
// an existing file at the path untouched.
bool write_png(const std::string& path, const IndexedImage& image) {
  const std::optional<std::string> bytes = encode_png(image);
  if (!bytes) {
    return false;
  }
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    return false;
  }
  const bool written = std::fwrite(bytes->data(), 1, bytes->size(), file.get()) == bytes->size();
  // Buffered bytes may reach the disk only now, so a full disk can first show here.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
    return false;
  }
  return true;
}

// Everything is gathered in a local result and moved out at the end, so `image` is unchanged when
// this returns false.
bool read_png(const std::string& path, IndexedImage& image) {
  File file(std::fopen(path.c_str(), "rb"));
  ReadStruct png;
  if (!file || !png.ok()) {
    return false;
  }
  ReadHeader header;
  if (!run_read_header(png.png(), png.info(), file.get(), header)) {
    return false;
  }
  IndexedImage result;
  result.width = static_cast<int>(header.width);
  result.height = static_cast<int>(header.height);
  result.pixels.assign(static_cast<std::size_t>(header.width) * header.height, 0);
  for (int i = 0; i < header.colors; ++i) {
    result.palette.push_back(
        {header.palette[i].red, header.palette[i].green, header.palette[i].blue});
  }
  std::vector<png_bytep> rows;
  for (png_uint_32 y = 0; y < header.height; ++y) {
    rows.push_back(result.pixels.data() + static_cast<std::size_t>(y) * header.width);
  }
  if (!run_read_rows(png.png(), png.info(), rows.data())) {
    return false;
  }
  image = std::move(result);
  return true;
}
