// The program's small codes: the kinds of fit, the result codes of the
// fitting and matrix routines, the plot's video mode and the input event.
#pragma once

#include <cstdint>

// Kinds of fit; the same codes are stored in the data file.
using FitType = std::int8_t;
inline constexpr FitType FIT_NONE = 0;
inline constexpr FitType FIT_LINEAR = 1;
inline constexpr FitType FIT_EXPONENTIAL = 2;
inline constexpr FitType FIT_LOGARITHMIC = 3;
inline constexpr FitType FIT_POWER = 4;
inline constexpr FitType FIT_POLYNOMIAL = 5;
inline constexpr FitType FIT_BEST = -1;

// Result codes of the fitting and matrix routines.
inline constexpr std::int16_t FIT_OK = 0;
inline constexpr std::int16_t FIT_ERR_NO_MEMORY = -1;
inline constexpr std::int16_t FIT_ERR_SINGULAR = -2;
inline constexpr std::int16_t FIT_ERR_SHAPE = -3;

// Video mode used for plots: 17, 15, 6 or 8; 0 when none can be set.
using GraphicsMode = std::int16_t;

// An input event: a character code, 0x100 plus modifier bits and a scan
// code, or mouse-button bits (see console/events.h).
using EventCode = std::uint16_t;
