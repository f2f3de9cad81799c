// Point sets for comparing the forms of the least-squares fit with each
// other: smooth and noisy, wide and narrow, with zeros and negative values
// that the logarithms map to 0, too few points for the terms, and sets whose
// normal matrix is singular or nearly so, and magnitudes whose powers leave
// the range of doubles. The counts leave every remainder modulo 4, as the
// fast forms take points four at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PointSet {
  std::string name;
  std::vector<float> x;
  std::vector<float> y;
  [[nodiscard]] std::uint16_t count() const { return static_cast<std::uint16_t>(x.size()); }
};

inline std::vector<PointSet> comparison_point_sets() {
  std::vector<PointSet> sets;
  PointSet smooth{"smooth_1500", {}, {}};
  std::uint32_t state = 12345;
  for (int p = 0; p < 1500; ++p) {
    state = state * 1103515245U + 12345U;
    const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    const double x = 0.5 + p / 500.0;
    smooth.x.push_back(static_cast<float>(x));
    smooth.y.push_back(static_cast<float>(1.0 + 0.8 * x + 0.3 * x * x + 0.05 * noise));
  }
  sets.push_back(smooth);
  sets.push_back({"signs_and_zeros",
                  {-2, -1, 0, 0.5F, 1, 2, 3, 4.5F, 7, 10, 0, -0.25F, 2.5F, 6},
                  {3, -1, 0, 2, 5, -4, 8, 0.25F, 12, 20, 1, -7, 0.5F, -2}});
  sets.push_back({"four_points", {0, 1, 2, 3}, {1, 2, 4, 8}});
  sets.push_back({"one_point", {5}, {7}});
  PointSet wide{"wide_range", {}, {}};
  for (int p = 1; p <= 63; ++p) {
    wide.x.push_back(static_cast<float>(p * 15.625));
    wide.y.push_back(static_cast<float>(1000.0 / p + (p % 7) * 3.5));
  }
  sets.push_back(wide);
  sets.push_back({"near_duplicates",
                  {1.0F, 1.0000001F, 1.0000002F, 1.0000004F, 1.0000005F},
                  {2, 2.5F, 3, 3.5F, 4}});
  sets.push_back({"all_x_equal", {1, 1, 1, 1, 1}, {2, 3, 5, 7, 11}});
  // Magnitudes whose powers leave the range of the products, or of doubles.
  sets.push_back({"extremes",
                  {1e-30F, 2e-31F, 5e25F, -3e20F, 1.5e-41F, -0.0F, 0.0F, 1e10F, 7.0F, 3e38F},
                  {1, 2e30F, 3, -4, 5e-20F, 6, 7, 8e15F, 9, 10}});
  return sets;
}
