/*
 * Checks the least-squares routines against hand-worked answers and against one another. A model's
 * state and degree become a basis, a target transform and a term count; these drive a fit, whose
 * coefficients are then scored by R squared. The same path is run through `SampledFits` over a
 * `FitSampler`, which must reproduce the plain routines' results. Three things outlive a single
 * call and are set back or reset by the tests that use them: the heap's failure limit, the hold on
 * the vector units and the callback counters.
 */
#include "fit/least_squares.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "numerics/vector_units.h"
#include "platform/dos.h"
#include "state/state.h"
#include "tests/fit/fit_data_sets.h"

namespace {

using Coefficients = std::array<double, kMaxCoefficients>;

// Makes every heap allocation after the first `successes` fail while alive.
struct HeapFailure {
  // The count starts here, so whatever a test needs intact must be built before this object.
  explicit HeapFailure(int successes) { dos_heap_fail_after(successes); }
  // A count of -1 lifts the limit again, even when a failed assertion leaves the scope early.
  ~HeapFailure() { dos_heap_fail_after(-1); }
  // A copy's destructor would lift the limit while the first object still relied on it.
  HeapFailure(const HeapFailure&) = delete;
  HeapFailure& operator=(const HeapFailure&) = delete;
};

// Gives the output array a value no fit in these tests produces, so that an entry still holding it
// afterwards was not written.
Coefficients filled(double value) {
  Coefficients c;
  c.fill(value);
  return c;
}

TEST(FitCallbacks, GiveTheirValues) {
  // The constant term's column has to be 1 at x = 0 too, hence 0 to the power 0 counts as 1.
  EXPECT_EQ(basis_power(0.0, 0), 1.0);
  EXPECT_EQ(basis_power(0.0, 3), 0.0);
  EXPECT_EQ(basis_power(-2.0, 3), -8.0);
  EXPECT_EQ(basis_power(1.5, 1), 1.5);
  // Term 0 is 1 even where the logarithm does not exist; from term 1 on, an x of 0 or below acts
  // as ln x = 0, so its powers are 0 as well.
  EXPECT_EQ(basis_log(-1.0, 0), 1.0);
  EXPECT_EQ(basis_log(std::exp(2.0), 1), 2.0);
  EXPECT_EQ(basis_log(0.0, 1), 0.0);
  EXPECT_EQ(basis_log(-3.0, 5), 0.0);
  EXPECT_EQ(transform_identity(-4.25), -4.25);
  // Here 0 is the true logarithm. For the two inputs after it, 0 is the substitute, so targets of
  // 1, 0 and -5 all look alike to a logarithmic fit.
  EXPECT_EQ(transform_log(1.0), 0.0);
  EXPECT_EQ(transform_log(0.0), 0.0);
  EXPECT_EQ(transform_log(-5.0), 0.0);
}

TEST(FitModelTable, NamesTheCallbacksAndTerms) {
  struct Row {
    std::int16_t state;
    BasisFunction basis;
    TargetTransform transform;
    std::int16_t terms;
  };
  for (const Row& row : {Row{FIT_LINEAR, basis_power, transform_identity, 2},
                         Row{FIT_EXPONENTIAL, basis_power, transform_log, 2},
                         Row{FIT_LOGARITHMIC, basis_log, transform_identity, 2},
                         Row{FIT_POWER, basis_log, transform_log, 2},
                         Row{FIT_POLYNOMIAL, basis_power, transform_identity, 8}}) {
    // The degree counts for the polynomial alone: 7 gives 7 + 1 = 8 terms, while the other four
    // models keep their two.
    const FitModel model = fit_model(row.state, 7);
    EXPECT_EQ(model.basis, row.basis) << row.state;
    EXPECT_EQ(model.transform, row.transform) << row.state;
    EXPECT_EQ(model.term_count, row.terms) << row.state;
  }
  // Neither of these states stands for a model that can be fitted by itself: one yields no basis
  // to call, the other no terms.
  EXPECT_EQ(fit_model(FIT_NONE, 2).basis, nullptr);
  EXPECT_EQ(fit_model(FIT_BEST, 2).term_count, 0);
}

TEST(EffectiveTermCount, NeverExceedsThePoints) {
  // The arguments are the points, then the terms, and the smaller one wins. With 1 point and 2
  // terms just one coefficient can be determined.
  EXPECT_EQ(effective_term_count(1500, 10), 10);
  EXPECT_EQ(effective_term_count(4, 10), 4);
  EXPECT_EQ(effective_term_count(2, 2), 2);
  EXPECT_EQ(effective_term_count(1, 2), 1);
  EXPECT_EQ(effective_term_count(0, 2), 0);
}

// One fit with a known answer. `degree` matters to the polynomial rows only, and `tolerance`
// bounds the error of both the coefficients and R squared.
struct KnownFit {
  std::string name;
  std::int16_t fit_state;
  std::uint8_t degree;
  std::vector<float> x;
  std::vector<float> y;
  std::vector<double> coefficients;  // the raw solution; later entries must be 0
  double r_squared;
  double tolerance;
};

class KnownFitTest : public ::testing::TestWithParam<KnownFit> {};

TEST_P(KnownFitTest, FindsTheCoefficientsAndRSquared) {
  const KnownFit& c = GetParam();
  const FitModel model = fit_model(c.fit_state, c.degree);
  const auto count = static_cast<std::uint16_t>(c.x.size());
  // The 99s split the result into three zones. For the cubic over three points, entries 0 to 2
  // hold the solution, entry 3 is set to 0, and everything from entry 4 on must still be 99.
  Coefficients coefficients = filled(99.0);
  // A fatal check, because the coefficients mean nothing for the rest of the test if the fit
  // failed.
  ASSERT_EQ(least_squares_fit(coefficients.data(), c.x.data(), c.y.data(), count, model.term_count,
                              model.basis, model.transform),
            FIT_OK);
  const auto solved = static_cast<int>(c.coefficients.size());
  for (int k = 0; k < model.term_count; ++k) {
    if (k < solved) {
      EXPECT_NEAR(coefficients[k], c.coefficients[k], c.tolerance) << "coefficient " << k;
    } else {
      // Compared exactly: these terms are not solved for but set to zero, so no rounding is
      // involved.
      EXPECT_EQ(coefficients[k], 0.0) << "coefficient " << k << " beyond the points";
    }
  }
  for (int k = model.term_count; k < kMaxCoefficients; ++k) {
    EXPECT_EQ(coefficients[k], 99.0) << "coefficient " << k << " beyond the terms";
  }
  // Scoring takes the model's full term count, not the number solved; the zero coefficients add
  // nothing to the prediction.
  const double r2 = fit_r_squared(coefficients.data(), c.x.data(), c.y.data(), count,
                                  model.term_count, model.basis, model.transform);
  EXPECT_NEAR(r2, c.r_squared, c.tolerance);
}

// Rounding to float moves these slightly off e and e squared, so their logarithms are not exactly
// 1 and 2. The exponential case therefore has a wider tolerance than the linear one.
const float kE = static_cast<float>(std::exp(1.0));
const float kE2 = static_cast<float>(std::exp(2.0));

INSTANTIATE_TEST_SUITE_P(
    Models, KnownFitTest,
    ::testing::Values(
        KnownFit{"linear", FIT_LINEAR, 2, {1, 2}, {1, 3}, {-1, 2}, 1, 1e-12},
        KnownFit{"exponential", FIT_EXPONENTIAL, 2, {0, 1, 2}, {1, kE, kE2}, {0, 1}, 1, 1e-7},
        KnownFit{"logarithmic",
                 FIT_LOGARITHMIC,
                 2,
                 {1, 2, 4},
                 {2, static_cast<float>(2 + 3 * std::log(2.0)),
                  static_cast<float>(2 + 3 * std::log(4.0))},
                 {2, 3},
                 1,
                 1e-6},
        KnownFit{"power", FIT_POWER, 2, {1, 2, 4}, {3, 12, 48}, {std::log(3.0), 2}, 1, 1e-12},
        // One point: the constant term alone, and no spread in the targets.
        KnownFit{"one_point", FIT_LINEAR, 2, {5}, {7}, {7}, 0, 1e-12},
        // Three points fix three of the four terms; A_3 is 0.
        KnownFit{"cubic_over_three_points",
                 FIT_POLYNOMIAL,
                 3,
                 {1, 2, 3},
                 {1, 4, 10},
                 {1, -1.5, 1.5},
                 1,
                 1e-9},
        // Degree 9 over four points: four terms, the interpolating cubic.
        KnownFit{"degree_nine_over_four_points",
                 FIT_POLYNOMIAL,
                 9,
                 {0, 1, 2, 3},
                 {1, 2, 4, 8},
                 {1, 5.0 / 6.0, 0, 1.0 / 6.0},
                 1,
                 1e-9},
        // y <= 0 counts as ln y = 0. The constant term is c0, not B = e^c0.
        KnownFit{"exponential_with_non_positive_y",
                 FIT_EXPONENTIAL,
                 2,
                 {1, 2, 3},
                 {0, -1, 5},
                 {-1.0729586082894894, 0.8047189562170502},
                 0.75,
                 1e-12}),
    [](const auto& info) { return info.param.name; });

TEST(LeastSquaresFit, ConstantTargetsScoreZeroForEveryModel) {
  // All x are positive and distinct, so the logarithmic bases see four different abscissas too.
  const std::vector<float> x{0.5F, 1, 2, 3};
  // Ones stay constant under both transforms, since ln 1 = 0. The spread R squared divides by is
  // then zero, and the score must be 0 rather than the outcome of a division by zero.
  const std::vector<float> y{1, 1, 1, 1};
  for (const std::int16_t state :
       {FIT_LINEAR, FIT_EXPONENTIAL, FIT_LOGARITHMIC, FIT_POWER, FIT_POLYNOMIAL}) {
    const FitModel model = fit_model(state, 2);
    Coefficients c{};
    least_squares_fit(c.data(), x.data(), y.data(), 4, model.term_count, model.basis,
                      model.transform);
    EXPECT_EQ(fit_r_squared(c.data(), x.data(), y.data(), 4, model.term_count, model.basis,
                            model.transform),
              0.0)
        << "model " << state;
  }
}

TEST(LeastSquaresFit, EqualXGiveASingularMatrixAndZeroCoefficients) {
  for (const float value : {0.0F, 1.0F}) {
    // With three points at x = v the normal matrix is [3, 3v; 3v, 3v^2], whose determinant is 9v^2
    // - 9v^2 = 0. For 0 and 1 every entry is exact, so no rounding error can pass for a pivot.
    const std::vector<float> x(3, value);
    const std::vector<float> y{1, 2, 3};
    Coefficients c = filled(5.0);
    EXPECT_EQ(
        least_squares_fit(c.data(), x.data(), y.data(), 3, 2, basis_power, transform_identity),
        FIT_ERR_SINGULAR)
        << "x = " << value;
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 0.0);
    // Only the two terms asked for are cleared; the entry after them stays as the caller left it.
    EXPECT_EQ(c[2], 5.0);
  }
}

TEST(LeastSquaresFit, WithoutPointsThereIsNothingToFit) {
  Coefficients c = filled(5.0);
  // Null arrays are allowed with a count of 0, as there is no point to read. The coefficients are
  // still cleared, so a caller that ignores the status does not pick up old values.
  EXPECT_EQ(least_squares_fit(c.data(), nullptr, nullptr, 0, 2, basis_power, transform_identity),
            FIT_ERR_SHAPE);
  EXPECT_EQ(c[0], 0.0);
  EXPECT_EQ(c[1], 0.0);
  EXPECT_EQ(fit_r_squared(c.data(), nullptr, nullptr, 0, 2, basis_power, transform_identity), 0.0);
}

TEST(FitRSquared, FallsBelowZeroForPoorCoefficients) {
  // Targets 1 and 3 against a prediction of 0: SSE 10, spread 2.
  const std::vector<float> x{1, 2};
  const std::vector<float> y{1, 3};
  const Coefficients zero{};
  // The score is 1 - 10 / 2 = -4 and is not clamped at 0: coefficients that do worse than the mean
  // of the targets go negative.
  EXPECT_EQ(fit_r_squared(zero.data(), x.data(), y.data(), 2, 2, basis_power, transform_identity),
            -4.0);
}

using FitFunction = std::int16_t (*)(double*, const float*, const float*, std::uint16_t,
                                     std::int16_t, BasisFunction, TargetTransform);

TEST(LeastSquaresFit, RunningOutOfMemory) {
  // The allocations in order: N, r, the inversion's work matrix.
  struct Case {
    int successes;
    // Failing on N or r returns before the output is touched. By the time the inversion asks for
    // its work matrix the coefficients have been cleared, so that failure leaves zeros.
    bool coefficients_kept;
  };
  const std::vector<float> x{1, 2, 3};
  const std::vector<float> y{2, 4, 7};
  // Both forms must allocate in the same order, or the same limit would leave different
  // coefficients behind.
  for (const FitFunction fit : {&least_squares_fit, &least_squares_fit_reference}) {
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
      Coefficients coefficients = filled(5.0);
      std::int16_t result = 0;
      {
        // The inner block ends the limit as soon as the fit returns, so it covers the fit and not
        // the checks with their messages.
        HeapFailure failure(c.successes);
        result =
            fit(coefficients.data(), x.data(), y.data(), 3, 2, basis_power, transform_identity);
      }
      EXPECT_EQ(result, FIT_ERR_NO_MEMORY) << "after " << c.successes;
      const double expected = c.coefficients_kept ? 5.0 : 0.0;
      EXPECT_EQ(coefficients[0], expected) << "after " << c.successes;
      EXPECT_EQ(coefficients[1], expected) << "after " << c.successes;
    }
  }
}

TEST(FitSampler, RunningOutOfMemoryKeepsTheCoefficients) {
  const std::vector<float> x{1, 2, 3};
  const std::vector<float> y{2, 4, 7};
  // Nothing at all, and then the tables but not the normal matrix.
  for (const int successes : {0, 2}) {
    FitSampler sampler(x.data(), y.data(), 3, dos_heap_available);
    SampledFits fits(sampler);
    Coefficients c = filled(5.0);
    // Declared last, so the limit begins after the sampler is built and is lifted before the
    // sampler is destroyed.
    HeapFailure failure(successes);
    EXPECT_EQ(fits.fit(c.data(), fit_model(FIT_LINEAR, 2)), FIT_ERR_NO_MEMORY);
    EXPECT_EQ(c[0], 5.0);
    EXPECT_EQ(c[1], 5.0);
  }
}

// Stricter than ==, which takes 0.0 and -0.0 for equal, and kinder to a NaN, which matches itself
// here.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The simplest pass loop: the whole pass in one go on the calling thread. Returning true tells the
// sampler that `sums` has been filled.
bool run_on_this_thread(const PointPass& pass, double* sums) {
  run_pass(pass, sums);
  return true;
}

// The point-by-point forms and the sampler's passes (values kept, or made
// afresh each pass; wide vector units or the baseline ones) against the
// per-entry form, to the bit, over every point set, model and degree.
TEST(LeastSquaresFit, AllFormsAgreeToTheBit) {
  for (const bool baseline : {false, true}) {
    // This setting reaches beyond the test, so it is released again at the end of each round.
    hold_to_baseline_vector_units(baseline);
    for (const PointSet& set : comparison_point_sets()) {
      // Counting through the states relies on the models having consecutive values.
      for (std::int16_t state = FIT_LINEAR; state <= FIT_POLYNOMIAL; ++state) {
        const int degrees = state == FIT_POLYNOMIAL ? 10 : 1;
        // Both samplers serve all degrees of a model, so for the polynomial each fit after the
        // first meets a sampler already used for a lower degree.
        FitSampler kept_sums(set.x.data(), set.y.data(), set.count());
        FitSampler streamed_sums(set.x.data(), set.y.data(), set.count(), run_on_this_thread);
        SampledFits kept(kept_sums);
        SampledFits streamed(streamed_sums);
        for (int degree = 0; degree < degrees; ++degree) {
          const FitModel model = fit_model(state, static_cast<std::uint8_t>(degree));
          const std::string where = set.name + " model " + std::to_string(state) + " degree " +
                                    std::to_string(degree) + (baseline ? " baseline" : "");
          Coefficients reference{};
          // The status is part of the comparison: a point set that one form finds singular must be
          // singular for all of them.
          const std::int16_t expected =
              least_squares_fit_reference(reference.data(), set.x.data(), set.y.data(), set.count(),
                                          model.term_count, model.basis, model.transform);
          Coefficients point_by_point{};
          EXPECT_EQ(least_squares_fit(point_by_point.data(), set.x.data(), set.y.data(),
                                      set.count(), model.term_count, model.basis, model.transform),
                    expected)
              << where;
          Coefficients from_kept{};
          Coefficients from_streamed{};
          EXPECT_EQ(kept.fit(from_kept.data(), model), expected) << where;
          EXPECT_EQ(streamed.fit(from_streamed.data(), model), expected) << where;
          // Runs past the model's terms as well. All four arrays start at zero, so a form that
          // writes too far shows up here.
          for (int k = 0; k < kMaxCoefficients; ++k) {
            for (const Coefficients* form : {&point_by_point, &from_kept, &from_streamed}) {
              EXPECT_TRUE(same_bits((*form)[k], reference[k]))
                  << where << " coefficient " << k << ": " << (*form)[k] << " vs " << reference[k];
            }
          }
          // Every form scores the reference coefficients, so a difference can come only from the
          // scoring and not from the fit before it.
          const double r2 = fit_r_squared(reference.data(), set.x.data(), set.y.data(), set.count(),
                                          model.term_count, model.basis, model.transform);
          EXPECT_TRUE(same_bits(kept.r_squared(reference.data(), model), r2)) << where;
          EXPECT_TRUE(same_bits(streamed.r_squared(reference.data(), model), r2)) << where;
        }
      }
    }
    hold_to_baseline_vector_units(false);
  }
}

// A pass loop that cannot run its pass (no memory for its chunks) leaves the
// sampler without sums: the plain routines fit and score instead.
TEST(FitSampler, APassThatCannotRunLeavesItToThePlainRoutines) {
  const PointSet set = comparison_point_sets()[1];
  FitSampler sums(set.x.data(), set.y.data(), set.count(),
                  [](const PointPass&, double*) { return false; });
  SampledFits fits(sums);
  for (std::int16_t state = FIT_LINEAR; state <= FIT_POLYNOMIAL; ++state) {
    const FitModel model = fit_model(state, 6);
    Coefficients expected{};
    Coefficients sampled{};
    ASSERT_EQ(least_squares_fit(expected.data(), set.x.data(), set.y.data(), set.count(),
                                model.term_count, model.basis, model.transform),
              FIT_OK);
    EXPECT_EQ(fits.fit(sampled.data(), model), FIT_OK) << state;
    EXPECT_EQ(sampled, expected) << state;
    // Shows that the matching result above came from the plain routines: even after a fit the
    // sampler holds no sums for the model. Its own `r_squared` gives no score either, while
    // `SampledFits` still returns one.
    EXPECT_FALSE(sums.has_normal_equations(model)) << state;
    EXPECT_FALSE(sums.r_squared(sampled.data(), model)) << state;
    EXPECT_EQ(fits.r_squared(sampled.data(), model),
              fit_r_squared(sampled.data(), set.x.data(), set.y.data(), set.count(),
                            model.term_count, model.basis, model.transform))
        << state;
  }
}

// Models prepared and scored together give what each gives alone.
TEST(FitSampler, ModelsTakenTogetherGiveWhatEachGivesAlone) {
  const PointSet set = comparison_point_sets()[1];
  std::vector<FitModel> models;
  for (std::int16_t state = FIT_LINEAR; state <= FIT_POLYNOMIAL; ++state) {
    models.push_back(fit_model(state, 6));
  }
  // A second polynomial of lower degree, so that one basis has to serve different term counts in
  // the same batch.
  models.push_back(fit_model(FIT_POLYNOMIAL, 3));
  FitSampler together_sums(set.x.data(), set.y.data(), set.count(), run_on_this_thread);
  SampledFits together(together_sums);
  together.prepare(models);
  // Sized once and never grown, because `trials` keeps pointers into these arrays.
  std::vector<Coefficients> fitted(models.size());
  std::vector<const double*> trials;
  for (std::size_t k = 0; k < models.size(); ++k) {
    together.fit(fitted[k].data(), models[k]);
    trials.push_back(fitted[k].data());
  }
  // Models and trials are paired by index. The scores are asked for below with the same pointers.
  together.score(models, trials);
  for (std::size_t k = 0; k < models.size(); ++k) {
    // A new sampler for each model, without a pass loop of its own, so nothing carries over from
    // the models before it.
    FitSampler alone_sums(set.x.data(), set.y.data(), set.count());
    SampledFits alone(alone_sums);
    Coefficients c{};
    alone.fit(c.data(), models[k]);
    EXPECT_EQ(c, fitted[k]) << k;
    EXPECT_TRUE(
        same_bits(together.r_squared(trials[k], models[k]), alone.r_squared(c.data(), models[k])))
        << k;
  }
}

// The callbacks are plain function pointers with no room for a context, so their counts live here
// and each use has to reset them first.
int basis_calls = 0;
int transform_calls = 0;
double counted_basis(double x, std::int16_t k) {
  ++basis_calls;
  return basis_power(x, k);
}
double counted_transform(double y) {
  ++transform_calls;
  return transform_identity(y);
}

TEST(LeastSquaresFit, CallsEachCallbackOncePerPointAndTerm) {
  const PointSet set = comparison_point_sets().front();
  Coefficients c{};
  basis_calls = transform_calls = 0;
  least_squares_fit(c.data(), set.x.data(), set.y.data(), set.count(), 10, counted_basis,
                    counted_transform);
  // Ten values per point, although the normal matrix has 10 x 10 entries: each value is computed
  // once and reused for all entries that need it.
  EXPECT_EQ(basis_calls, set.count() * 10);
  EXPECT_EQ(transform_calls, set.count());

  // The sampler keeps the values for every later fit and score.
  basis_calls = transform_calls = 0;
  FitSampler sums(set.x.data(), set.y.data(), set.count());
  SampledFits sampler(sums);
  // Both models name the same callbacks and differ only in width, which lets the narrow one use
  // the first 2 of the wide one's 10 columns.
  const FitModel wide{counted_basis, counted_transform, 10};
  const FitModel narrow{counted_basis, counted_transform, 2};
  // Preparing the wide model first fills all ten columns, so the two fits and two scores after it
  // add no calls.
  sampler.prepare(wide);
  sampler.fit(c.data(), narrow);
  sampler.r_squared(c.data(), narrow);
  sampler.fit(c.data(), wide);
  sampler.r_squared(c.data(), wide);
  EXPECT_EQ(basis_calls, set.count() * 10);
  EXPECT_EQ(transform_calls, set.count());

  // Widening a table computes only the new columns.
  basis_calls = 0;
  FitSampler widening_sums(set.x.data(), set.y.data(), set.count());
  SampledFits widening(widening_sums);
  widening.fit(c.data(), narrow);
  widening.fit(c.data(), wide);
  // The narrow fit costs 2 calls per point and the wide one 8 more, which makes 10. Recomputing
  // the first columns would make it 12.
  EXPECT_EQ(basis_calls, set.count() * 10);
}

// Shifted powers give each basis its own values: at x = 1 and k = 2 the three return 4, 9 and 16.
// A table used for the wrong basis would therefore change the coefficients.
double basis_a(double x, std::int16_t k) { return basis_power(x + 1.0, k); }
double basis_b(double x, std::int16_t k) { return basis_power(x + 2.0, k); }
double basis_c(double x, std::int16_t k) { return basis_power(x + 3.0, k); }

// Five bases in one sampler, each kept in a table of its own.
TEST(FitSampler, ManyBasesAgreeWithThePlainRoutines) {
  const PointSet set = comparison_point_sets()[1];
  // Shared by all rounds of the loop, so each later basis is fitted while the sampler has already
  // served the earlier ones.
  FitSampler sums(set.x.data(), set.y.data(), set.count());
  SampledFits sampler(sums);
  for (const BasisFunction basis : {basis_power, basis_log, basis_a, basis_b, basis_c}) {
    const FitModel model{basis, transform_identity, 3};
    Coefficients expected{};
    Coefficients sampled{};
    least_squares_fit_reference(expected.data(), set.x.data(), set.y.data(), set.count(), 3, basis,
                                transform_identity);
    sampler.fit(sampled.data(), model);
    EXPECT_EQ(sampled, expected);
    EXPECT_EQ(sampler.r_squared(sampled.data(), model),
              fit_r_squared(sampled.data(), set.x.data(), set.y.data(), set.count(), 3, basis,
                            transform_identity));
  }
}

}  // namespace
