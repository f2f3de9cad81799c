#include "core/fit_models.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fit/least_squares.h"

namespace {

// Points on a known curve of each model, in its domain.
struct CurvePoints {
  std::int16_t fit_state;
  std::uint8_t degree;
  std::vector<float> x;
  std::vector<float> y;
};

const std::vector<CurvePoints>& curve_points() {
  static const std::vector<CurvePoints> cases{
      {FIT_LINEAR, 2, {-1, 0, 1, 2}, {-1, 1, 3, 5}},                // 2x + 1
      {FIT_EXPONENTIAL, 2, {0, 1, 2, 3}, {3, 6, 12, 24}},           // 3 e^(x ln 2)
      {FIT_LOGARITHMIC, 2, {1, 2, 4, 8}, {1, 1.5F, 2, 2.5F}},       // ln x / ln 4 + 1
      {FIT_POWER, 2, {1, 2, 4, 8}, {3, 12, 48, 192}},               // 3 x^2
      {FIT_POLYNOMIAL, 3, {-2, -1, 1, 2, 3}, {-22, 1, 5, 10, 33}},  // 2x^3 - 3x^2 + 6
      {FIT_POLYNOMIAL, 0, {-2, 1, 2}, {4, 4, 4}},                   // 4
  };
  return cases;
}

// A row's pieces agree with each other: the fit through its basis and
// target, back-transformed, gives a curve through the points it was fitted
// to.
TEST(FitModelTable, TheBackTransformedFitIsACurveThroughItsPoints) {
  for (const CurvePoints& c : curve_points()) {
    SCOPED_TRACE(c.fit_state);
    const FitModelRow* row = fit_model_row(c.fit_state);
    ASSERT_NE(row, nullptr);
    const FitModel model = fit_model(*row, c.degree);
    std::array<double, kMaxCoefficients> coefficients{};
    ASSERT_EQ(least_squares_fit(coefficients.data(), c.x.data(), c.y.data(),
                                static_cast<std::uint16_t>(c.x.size()), model.term_count,
                                model.basis, model.transform),
              FIT_OK);
    if (row->back_transform != nullptr) {
      row->back_transform(coefficients.data());
    }
    for (std::size_t p = 0; p < c.x.size(); ++p) {
      double y = 0.0;
      const double u = c.x[p];
      if (!row->curve(coefficients.data(), c.degree, u, y)) {
        ASSERT_TRUE(row->fit_state == FIT_POLYNOMIAL && u == 0.0) << "x = " << u;
        continue;
      }
      EXPECT_NEAR(y, c.y[p], 1e-4 * std::fabs(c.y[p]) + 1e-5) << "x = " << u;
    }
  }
}

// The abscissa and target that a row names are its callbacks: basis k is
// u^k of u = x or ln x (0 for x <= 0), for the row's terms.
TEST(FitModelTable, TheAbscissaAndTargetAreTheCallbacks) {
  for (const FitModelRow& row : fit_models()) {
    SCOPED_TRACE(row.name);
    const std::int16_t terms = fit_model(row, 9).term_count;
    for (const double x : {-2.5, -1.0, 0.0, 0.5, 1.0, 3.0, 17.25}) {
      const double u = row.abscissa == FitAbscissa::kX ? x : (x > 0.0 ? std::log(x) : 0.0);
      for (std::int16_t k = 0; k < terms; ++k) {
        const double expected = row.basis(x, k);
        EXPECT_NEAR(std::pow(u, k), expected, 1e-13 * std::fabs(expected))
            << "x = " << x << ", k = " << k;
      }
      const double t = row.target == FitTarget::kY ? x : (x > 0.0 ? std::log(x) : 0.0);
      EXPECT_EQ(t, row.transform(x)) << "y = " << x;
    }
  }
}

TEST(FitModelTable, CurvesStayInTheirDomains) {
  const std::array<double, kMaxCoefficients> c{2.0, 0.5, 1.0};
  struct Case {
    std::int16_t fit_state;
    double u;
    bool defined;
  };
  for (const Case& k : {Case{FIT_LINEAR, -3.0, true}, Case{FIT_EXPONENTIAL, -3.0, true},
                        Case{FIT_LOGARITHMIC, 0.0, false}, Case{FIT_LOGARITHMIC, -1.0, false},
                        Case{FIT_LOGARITHMIC, 1e-300, true}, Case{FIT_POWER, 0.0, false},
                        Case{FIT_POWER, -2.0, false}, Case{FIT_POLYNOMIAL, 0.0, true},
                        Case{FIT_POLYNOMIAL, -0.0, true}, Case{FIT_POLYNOMIAL, -1e-300, true}}) {
    double y = 0.0;
    EXPECT_EQ(fit_model_row(k.fit_state)->curve(c.data(), 2, k.u, y), k.defined)
        << k.fit_state << " at " << k.u;
  }
  // The polynomial at 0 is its constant term A_0.
  double y = 0.0;
  ASSERT_TRUE(fit_model_row(FIT_POLYNOMIAL)->curve(c.data(), 2, 0.0, y));
  EXPECT_EQ(y, 2.0);
}

TEST(FitModelTable, KnowsTheKindsOfFit) {
  for (const int code : {FIT_NONE, FIT_BEST, FIT_LINEAR, FIT_POLYNOMIAL}) {
    EXPECT_TRUE(is_fit_kind(code)) << code;
  }
  for (const int code : {-2, 6, 7, 256, 65537}) {
    EXPECT_FALSE(is_fit_kind(code)) << code;
  }
  EXPECT_EQ(fit_model_row(FIT_NONE), nullptr);
  EXPECT_EQ(fit_model_row(FIT_BEST), nullptr);
}

}  // namespace
