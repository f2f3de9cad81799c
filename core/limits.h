// The program's fixed sizes.
#pragma once

#include <cstdint>

// Data points the program holds (and a data file may name).
inline constexpr std::uint16_t kMaxPoints = 1500;
// Coefficients of a fit: the polynomial of degree 9 has the most.
inline constexpr int kMaxCoefficients = 10;
// The program's one text buffer for formatted lines and typed fields (the
// data file's first field is read into it, at most 81 characters).
inline constexpr int kScratchTextBytes = 82;
