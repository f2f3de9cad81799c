// PCX images of the graphics screen.
#pragma once

#include <cstdint>

std::int16_t pcx_save(char* file_name, const std::uint8_t* extra, std::int16_t extra_length);
std::int16_t pcx_save_area(char* file_name, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                           std::int16_t y2, const std::uint8_t* extra, std::int16_t extra_length);
std::int16_t pcx_load(const char* file_name, std::int16_t x, std::int16_t y, std::int16_t action,
                      std::uint8_t* extra, std::int16_t extra_length);
