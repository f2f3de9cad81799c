#include "numerics/menu_conditioning.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "numerics/parallel_pass.h"

namespace {

using stats::Abscissa;

std::vector<float> floats(int count, double first, double step) {
  std::vector<float> x;
  for (int i = 0; i < count; ++i) {
    x.push_back(static_cast<float>(first + step * i));
  }
  return x;
}

// Against the eigenvalues of the exact normal matrix scaled to a unit diagonal
// (80-digit mpmath).
TEST(MenuConditioning, ConditionOfTheNormalMatrix) {
  struct Case {
    const char* name;
    std::vector<float> x;
    Abscissa abscissa;
    int terms;
    double condition;
  };
  const std::vector<Case> cases{
      {"cubic over 1 to 10", floats(10, 1.0, 1.0), Abscissa::kX, 4, 13429.385847647894},
      {"degree 9 over 0.5 to 2.5", floats(200, 0.5, 0.01), Abscissa::kX, 10, 1.570612667682076e15},
      {"ln x over 0.1 to 3", floats(30, 0.1, 0.1), Abscissa::kLogX, 2, 1.5548263480953597},
      // Units of x do not count.
      {"1e30 to 2e31", floats(20, 1e30, 1e30), Abscissa::kX, 2, 15.197357003612746},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(stats::normal_matrix_condition(c.x, c.abscissa, c.terms), c.condition,
                1e-9 * c.condition)
        << c.name;
  }
  const std::vector<float> repeated{1, 1, 2, 2};
  EXPECT_EQ(stats::normal_matrix_condition(repeated, Abscissa::kX, 3),
            std::numeric_limits<double>::infinity());
  // x^18 of 1e30 is beyond the doubles.
  const std::vector<float> huge{1e30F, 2e30F, 3e30F};
  EXPECT_EQ(stats::normal_matrix_condition(huge, Abscissa::kX, 10),
            std::numeric_limits<double>::infinity());
}

TEST(MenuConditioning, CountsDistinctAbscissasUpToALimit) {
  const std::vector<float> x{3, 1, 3, 2, 1, 0, -1, 3};
  EXPECT_EQ(stats::distinct_abscissas(x, Abscissa::kX, 10), 5U);
  EXPECT_EQ(stats::distinct_abscissas(x, Abscissa::kX, 3), 3U);
  // ln x is 0 for x <= 0 and for x = 1 alike.
  EXPECT_EQ(stats::distinct_abscissas(x, Abscissa::kLogX, 10), 3U);
  std::vector<float> many(100000, 7.0F);
  many.back() = 8.0F;
  EXPECT_EQ(stats::distinct_abscissas(many, Abscissa::kX, 10), 2U);
}

// Gathered once a chunk for the most terms and the highest limit, then
// merged in chunk order, the figures of every fewer are those computed for
// each on its own, to the bit.
TEST(MenuConditioning, OneGatheringServesEveryMatrixAndLimit) {
  std::vector<float> spread = floats(3 * static_cast<int>(stats::kChunkPoints) + 11, -0.2, 0.0003);
  spread[5000] = 0.0F;
  // Six values, the sixth only in the last chunk.
  std::vector<float> few(spread.size());
  for (std::size_t p = 0; p < few.size(); ++p) {
    few[p] = p + 1 == few.size() ? 9.0F : static_cast<float>(p % 5) - 1.0F;
  }
  for (const std::vector<float>& x : {spread, few}) {
    stats::AbscissaWants wants;
    wants.distinct[0] = wants.distinct[1] = 10;
    wants.terms[0] = 10;
    wants.terms[1] = 4;
    std::vector<stats::AbscissaSums> chunks((x.size() + stats::kChunkPoints - 1) /
                                            stats::kChunkPoints);
    for (std::size_t c = 0; c < chunks.size(); ++c) {
      const std::size_t begin = c * stats::kChunkPoints;
      stats::sum_abscissas(x.data(), wants, begin, std::min(x.size(), begin + stats::kChunkPoints),
                           chunks[c]);
    }
    stats::AbscissaSums merged = chunks[0];
    for (std::size_t c = 1; c < chunks.size(); ++c) {
      merged.merge(chunks[c]);
    }
    for (const Abscissa abscissa : {Abscissa::kX, Abscissa::kLogX}) {
      const auto a = static_cast<std::size_t>(abscissa);
      for (int terms = 1; terms <= wants.terms[a]; ++terms) {
        EXPECT_EQ(
            std::bit_cast<std::uint64_t>(stats::normal_matrix_condition(merged.powers[a], terms)),
            std::bit_cast<std::uint64_t>(stats::normal_matrix_condition(x, abscissa, terms)))
            << terms;
      }
      for (std::size_t limit = 1; limit <= 10; ++limit) {
        EXPECT_EQ(std::min(merged.distinct[a].values.size(), limit),
                  stats::distinct_abscissas(x, abscissa, limit))
            << limit;
      }
    }
  }
}

}  // namespace
