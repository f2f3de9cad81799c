#include "fit/matrix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "state/state.h"

namespace {

// Both vectors hold n * n entries, row by row.
struct InverseCase {
  std::string name;
  std::int16_t n;
  std::vector<double> matrix;
  std::vector<double> inverse;
};

class MatrixInvertTest : public ::testing::TestWithParam<InverseCase> {};

TEST_P(MatrixInvertTest, GivesTheInverse) {
  const InverseCase& c = GetParam();
  std::vector<double> a = c.matrix;
  ASSERT_EQ(matrix_invert(a.data(), c.n), FIT_OK);
  for (std::size_t k = 0; k < a.size(); ++k) {
    EXPECT_NEAR(a[k], c.inverse[k], 1e-12) << "entry " << k;
  }
}

// The two_by_two determinant is 4 * 6 - 7 * 2 = 10, which gives 6, -7, -2, 4 over 10. The
// three_by_three determinant is 1, hence the whole numbers. row_swap starts with a zero pivot and
// can be inverted only by exchanging rows.
INSTANTIATE_TEST_SUITE_P(
    Inverses, MatrixInvertTest,
    ::testing::Values(InverseCase{"diagonal", 2, {2, 0, 0, 4}, {0.5, 0, 0, 0.25}},
                      InverseCase{"row_swap", 2, {0, 1, 1, 0}, {0, 1, 1, 0}},
                      InverseCase{"two_by_two", 2, {4, 7, 2, 6}, {0.6, -0.7, -0.2, 0.4}},
                      InverseCase{"three_by_three",
                                  3,
                                  {1, 2, 3, 0, 1, 4, 5, 6, 0},
                                  {-24, 18, 5, 20, -15, -4, -5, 4, 1}},
                      InverseCase{"one_by_one", 1, {8}, {0.125}}),
    [](const auto& info) { return info.param.name; });

struct SingularCase {
  std::string name;
  std::vector<double> matrix;
  std::int16_t n;
};

class MatrixSingularTest : public ::testing::TestWithParam<SingularCase> {};

TEST_P(MatrixSingularTest, ReturnsSingularAndLeavesTheMatrix) {
  const SingularCase& c = GetParam();
  std::vector<double> a = c.matrix;
  EXPECT_EQ(matrix_invert(a.data(), c.n), FIT_ERR_SINGULAR);
  // Exact comparison: not even partly reduced values may reach the caller's matrix.
  EXPECT_EQ(a, c.matrix);
}

// last_column_zero fails only at the third pivot, after two columns have been reduced, so it
// catches work done directly in the caller's matrix.
INSTANTIATE_TEST_SUITE_P(Singular, MatrixSingularTest,
                         ::testing::Values(SingularCase{"second_pivot_zero", {1, 2, 2, 4}, 2},
                                           SingularCase{"zero_one_by_one", {0}, 1},
                                           SingularCase{"zero_first_column", {0, 1, 0, 2}, 2},
                                           SingularCase{
                                               "last_column_zero", {1, 2, 0, 3, 4, 0, 5, 6, 0}, 3}),
                         [](const auto& info) { return info.param.name; });

TEST(MatrixInvert, WithoutMemoryLeavesTheMatrix) {
  std::vector<double> a{4, 7, 2, 6};
  dos_heap_fail_after(0);
  const std::int16_t result = matrix_invert(a.data(), 2);
  // Lifts the limit before the checks, so a failed one cannot leave it on.
  dos_heap_fail_after(-1);
  EXPECT_EQ(result, FIT_ERR_NO_MEMORY);
  EXPECT_EQ(a, (std::vector<double>{4, 7, 2, 6}));
}

TEST(GaussJordanReduce, RefusesMatricesWithoutAugmentedColumns) {
  std::vector<double> w{1, 2, 3, 4, 5, 6, 7, 8, 10};
  // There must be more columns than rows. Equal counts leave no right-hand side, and the matrix is
  // refused before anything is written.
  EXPECT_EQ(gauss_jordan_reduce(w.data(), 3, 3), FIT_ERR_SHAPE);
  EXPECT_EQ(w, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
  EXPECT_EQ(gauss_jordan_reduce(w.data(), 3, 2), FIT_ERR_SHAPE);
}

// Of the rows with the largest magnitude in a pivot column the first becomes
// the pivot row. In the first column of both matrices below the diagonal
// entry is the smaller, and the second and third rows tie.
TEST(GaussJordanReduce, TheFirstOfEqualPivotsWins) {
  // Singular: with the second row as the pivot, the third pivot column is
  // exactly zero (with the third row it keeps a rounding error).
  std::vector<double> singular{2, 3, -2, 3, -3, 2, -3, -3, 2};
  EXPECT_EQ(matrix_invert(singular.data(), 3), FIT_ERR_SINGULAR);
  // [A | I] reduces to the doubles that [A | I] with its first two rows
  // swapped by hand reduces to (with the third row as the pivot, several
  // entries of the inverse differ in their last bits).
  std::vector<double> tied{1, -4, 3, 1, 0, 0, 4, 4, 0, 0, 1, 0, 4, -2, 2, 0, 0, 1};
  std::vector<double> swapped{4, 4, 0, 0, 1, 0, 1, -4, 3, 1, 0, 0, 4, -2, 2, 0, 0, 1};
  ASSERT_EQ(gauss_jordan_reduce(tied.data(), 3, 6), FIT_OK);
  ASSERT_EQ(gauss_jordan_reduce(swapped.data(), 3, 6), FIT_OK);
  EXPECT_EQ(tied, swapped);
}

TEST(GaussJordanReduce, SolvesAnAugmentedSystem) {
  // 2a + b = 5, a + 3b = 10, with the first rows swapped into pivot order.
  std::vector<double> w{1, 3, 10, 2, 1, 5};
  ASSERT_EQ(gauss_jordan_reduce(w.data(), 2, 3), FIT_OK);
  EXPECT_DOUBLE_EQ(w[0], 1.0);
  EXPECT_DOUBLE_EQ(w[1], 0.0);
  EXPECT_DOUBLE_EQ(w[3], 0.0);
  EXPECT_DOUBLE_EQ(w[4], 1.0);
  // Rows are 3 entries long, so the last column is w[2] and w[5]: a = 1 and b = 3, and 2 * 1 + 3 =
  // 5.
  EXPECT_NEAR(w[2], 1.0, 1e-15);
  EXPECT_NEAR(w[5], 3.0, 1e-15);
}

TEST(MatrixMultiply, MultipliesAndReturnsTheProduct) {
  const std::vector<double> a{1, 2, 3, 4, 5, 6};     // 2 x 3
  const std::vector<double> b{7, 8, 9, 10, 11, 12};  // 3 x 2
  // The -1 entries must be overwritten, not added to: the first result is 1 * 7 + 2 * 9 + 3 * 11 =
  // 58.
  std::vector<double> p(4, -1.0);
  EXPECT_EQ(matrix_multiply(a.data(), b.data(), p.data(), 2, 3, 2), p.data());
  EXPECT_EQ(p, (std::vector<double>{58, 64, 139, 154}));
}

TEST(MatrixCopyBlock, CopiesABlockBetweenRowLengths) {
  const std::vector<double> source{1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3 x 3
  std::vector<double> destination(8, 0.0);                      // 2 x 4
  // Rows 0..1, columns 1..2 of the destination from (1, 1) of the source.
  matrix_copy_block(destination.data(), 4, 0, 1, 1, 2, source.data(), 3, 1, 1);
  EXPECT_EQ(destination, (std::vector<double>{0, 5, 6, 0, 0, 8, 9, 0}));
}

TEST(MatrixCopyBlock, IsSafeWhenTheBlocksOverlap) {
  std::vector<double> w{1, 2, 3, 4, 5, 6, 7, 8};  // 2 x 4
  // Each row's first three entries move one column to the right.
  matrix_copy_block(w.data(), 4, 0, 1, 1, 3, w.data(), 4, 0, 0);
  EXPECT_EQ(w, (std::vector<double>{1, 1, 2, 3, 5, 5, 6, 7}));
}

}  // namespace
