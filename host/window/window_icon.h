// The window's icon: the project's icon (dist/icons) at 32x32 as RGBA bytes,
// row by row, written by scripts/gen_icons.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int kWindowIconSize = 32;
inline constexpr std::size_t kWindowIconBytes = 4 * kWindowIconSize * kWindowIconSize;

extern const std::array<std::uint8_t, kWindowIconBytes> kWindowIcon;
