// PCX images of the graphics screen.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr std::int16_t PCX_OK = 0;
inline constexpr std::int16_t PCX_ERR_NOT_GRAPHICS = -1;  // the screen is in a text mode
inline constexpr std::int16_t PCX_ERR_OPEN = -2;          // cannot be opened or created
inline constexpr std::int16_t PCX_ERR_NOT_PCX = -3;       // first byte not 10
inline constexpr std::int16_t PCX_ERR_ENCODING = -5;      // not run-length encoded
inline constexpr std::int16_t PCX_ERR_SHORT_FILE = -6;    // ended early; what it had is drawn
inline constexpr std::int16_t PCX_ERR_WRITE = -7;         // a write or the close failed
inline constexpr std::int16_t PCX_ERR_FORM = -8;          // a layout the loader does not know

// The layouts the loader knows: one plane of 1, 2, 4 or 8 bits a pixel, or
// 2 to 4 planes of 1 bit. Others (24-bit colour as 8 bits in 3 planes, for
// example) are refused before anything is drawn.
bool pcx_form_known(int bits_per_pixel, int planes);

// The whole screen; see pcx_save_area.
std::int16_t pcx_save(char* file_name, const std::uint8_t* extra, std::int16_t extra_length);
// Saves the rectangle (x1, y1) to (x2, y2) of the screen, corners in either
// order; `file_name` gets ".PCX" in place when it has no extension. Up to 54
// extra bytes go into the header's filler.
std::int16_t pcx_save_area(char* file_name, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                           std::int16_t y2, const std::uint8_t* extra, std::int16_t extra_length);
// The same written to a stream from its current position (PCX_OK,
// PCX_ERR_NOT_GRAPHICS or PCX_ERR_WRITE), for callers that put the bytes
// elsewhere.
std::int16_t pcx_write_area(std::FILE* file, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                            std::int16_t y2, const std::uint8_t* extra, std::int16_t extra_length);
// Draws the image with its top left corner at (x, y) with the gfx_put_image
// action, clipped at the right and bottom edges of the screen, and sets the
// colour table from its palette. Up to 54 extra bytes are read back. A file
// of another layout (pcx_form_known) gives PCX_ERR_FORM.
std::int16_t pcx_load(const char* file_name, std::int16_t x, std::int16_t y, std::int16_t action,
                      std::uint8_t* extra, std::int16_t extra_length);
// The same from a seekable stream that starts with the file's header (for
// callers that hold the bytes elsewhere); every status but PCX_ERR_OPEN.
std::int16_t pcx_read_image(std::FILE* file, std::int16_t x, std::int16_t y, std::int16_t action,
                            std::uint8_t* extra, std::int16_t extra_length);
