#include "fit/fit_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/gfx/gfx.h"
#include "platform/video.h"
#include "state/state.h"
#include "tests/fit/fit_data_sets.h"
#include "tests/support/fixture.h"

namespace {

using Screen = decltype(VideoState::cells);

// The length comes from a alone, so b must hold at least as many cells.
bool same_screen(const Screen& a, const Screen& b) {
  return std::equal(a.begin(), a.end(), b.begin(), [](const TextCell& p, const TextCell& q) {
    return p.character == q.character && p.attribute == q.attribute;
  });
}

class FitDriverTest : public ProgramTest {
 protected:
  // The count is taken from x, so y must be at least as long. It is 16 bits wide: more than 65535
  // points would wrap.
  static void set_points(const std::vector<float>& x, const std::vector<float>& y) {
    app_state.data.x_values = x;
    app_state.data.y_values = y;
    app_state.data.point_count = static_cast<std::uint16_t>(x.size());
  }
  static void fit(FitType kind, std::uint8_t degree = 2) {
    app_state.fit_type = kind;
    app_state.poly_degree = degree;
    // For FIT_BEST the earlier fit_state stays in place, because a best fit in which no model
    // scores above zero falls back on it.
    if (kind != FIT_BEST) {
      app_state.fit_result.fit_state = kind;  // as the menu command does
    }
    run_fit();
  }
  // The result box and the equation box filled with a marker.
  static void mark_boxes() {
    // 29 marks from column 42 end at column 70, the last column of the equation box. Column 49
    // stays outside that box and shows whether drawing spills to its left.
    for (int row = 11; row <= 24; ++row) {
      gfx_set_text_position(static_cast<std::int16_t>(row), 42);
      gfx_out_text(std::string(29, '#'));
    }
  }
  static std::string box_row(int row) {
    return row <= 13 ? ScriptHost::text_at(row, 50, 21) : ScriptHost::text_at(row, 42, 26);
  }
  // The width counts screen cells, not bytes: "R² = 1" is 7 bytes but 6 glyphs, so a width of 26
  // adds 20 spaces. The text must not have more glyphs than the width, since the unsigned
  // subtraction would wrap.
  static std::string padded(std::string text, std::size_t width) {
    int glyphs = 0;
    for (const char c : text) {
      // UTF-8 continuation bytes have the form 10xxxxxx and belong to the glyph already counted.
      glyphs += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    }
    return text + std::string(width - static_cast<std::size_t>(glyphs), ' ');
  }
  static std::string equation_row(const std::string& text) { return padded(text, 21); }
  static std::string result_row(const std::string& text) { return padded(text, 26); }
};

struct EquationCase {
  std::int16_t fit_state;
  std::string rows[3];  // rows 11 to 13 from column 50
};

TEST_F(FitDriverTest, ShowsTheEquationFormOfEachModel) {
  const EquationCase cases[] = {
      {FIT_LINEAR, {"", "y = A∙x + B", ""}},
      {FIT_EXPONENTIAL, {"       Ax", "y = B∙e", ""}},
      {FIT_LOGARITHMIC, {"", "y = A∙ln(x) + B", ""}},
      {FIT_POWER, {"       A", "y = B∙x", ""}},
      {FIT_POLYNOMIAL, {"", "y = Σ A∙xⁿ", "    ⁿ  ⁿ"}},
      {FIT_NONE, {"", "", ""}},
  };
  for (const EquationCase& c : cases) {
    // Marking again for each model makes the blank rows meaningful: they pass only if the old
    // contents were erased.
    mark_boxes();
    app_state.fit_result.fit_state = c.fit_state;
    show_equation_form();
    for (int row = 11; row <= 13; ++row) {
      EXPECT_EQ(box_row(row), equation_row(c.rows[row - 11]))
          << "model " << c.fit_state << " row " << row;
    }
    EXPECT_EQ(ScriptHost::text_at(11, 49, 1), "#") << "outside the box";
    EXPECT_EQ(ScriptHost::text_at(14, 50, 1), "#") << "outside the box";
  }
  // The code-page-437 bytes themselves.
  app_state.fit_result.fit_state = FIT_POLYNOMIAL;
  // In "y = Σ A∙xⁿ" starting at column 50, the sigma falls on column 54, the dot on 57 and the
  // raised n on 59.
  show_equation_form();
  EXPECT_EQ(ScriptHost::cell_byte(12, 54), 0xE4);
  EXPECT_EQ(ScriptHost::cell_byte(12, 57), 0xF9);
  EXPECT_EQ(ScriptHost::cell_byte(12, 59), 0xFC);
  EXPECT_EQ(ScriptHost::cell_byte(13, 54), 0xFC);
  EXPECT_EQ(ScriptHost::cell_byte(13, 57), 0xFC);
}

TEST_F(FitDriverTest, ShowsThinkingInBlinkingBrightWhite) {
  set_points({1, 2}, {1, 3});
  mark_boxes();
  show_thinking();
  EXPECT_EQ(box_row(14), result_row("Thinking..."));
  EXPECT_EQ(box_row(24), result_row(""));
  // Colour 31 is 16 + 15: the 16 asks for blinking, which is bit 7 of the attribute, and 15 is
  // bright white, so 0x80 + 0x0F = 0x8F.
  EXPECT_EQ(ScriptHost::cell_attribute(14, 42), 0x8F);  // colour 31
  EXPECT_EQ(gfx_get_text_color(), 7);

  app_state.data.point_count = 0;
  mark_boxes();
  show_thinking();
  EXPECT_EQ(ScriptHost::text_at(14, 42, 1), "#");
}

// The points are y = 2^x = e^(x ln 2), so A = ln 2 = 0.693147 and B = 1 with a perfect score. The
// default degree-2 polynomial cannot pass through all four points.
TEST_F(FitDriverTest, BestFitPicksTheExponentialForDoublingPoints) {
  set_points({0, 1, 2, 3}, {1, 2, 4, 8});
  fit(FIT_BEST);
  EXPECT_EQ(app_state.fit_result.fit_state, FIT_EXPONENTIAL);
  EXPECT_EQ(box_row(11), equation_row("       Ax"));
  EXPECT_EQ(box_row(12), equation_row("y = B∙e"));
  EXPECT_EQ(box_row(14), result_row("R² = 1"));
  EXPECT_EQ(ScriptHost::cell_byte(14, 43), 0xFD);
  EXPECT_EQ(box_row(15), result_row("A = 0.693147"));
  EXPECT_EQ(box_row(16), result_row("B = 1"));
  EXPECT_EQ(box_row(17), result_row(""));
}

TEST_F(FitDriverTest, BestFitTiesGoToTheEarlierModel) {
  // Linear and a degree-1 polynomial are the same fit with the same score.
  set_points({1, 2, 3}, {1, 3, 5});
  // Starting from the polynomial shows that the linear result was chosen by the comparison and not
  // left over.
  app_state.fit_result.fit_state = FIT_POLYNOMIAL;
  fit(FIT_BEST, 1);
  EXPECT_EQ(app_state.fit_result.fit_state, FIT_LINEAR);
}

TEST_F(FitDriverTest, BestFitWithNoPositiveScoreKeepsThePreviousModel) {
  set_points({1, 2, 3, 4}, {1, 1, 1, 1});
  // Leaves the logarithmic model in fit_state. The targets have no spread, so the best fit that
  // follows finds no score above 0 and must keep it.
  fit(FIT_LOGARITHMIC);
  fit(FIT_BEST);
  EXPECT_EQ(app_state.fit_result.fit_state, FIT_LOGARITHMIC);
  EXPECT_EQ(app_state.fit_result.r_squared, 0.0);
  EXPECT_EQ(box_row(12), equation_row("y = A∙ln(x) + B"));
  EXPECT_EQ(box_row(14), result_row("R² = 0"));
}

// The targets become 0, 0 and ln 5 = 1.609438. The slope is 1.609438 / 2 = 0.804719 and the
// constant term is 0.536479 - 2 * 0.804719 = -1.072959, so B = e^-1.072959 = 0.341995.
// coefficients[0] holds B and coefficients[1] holds A.
TEST_F(FitDriverTest, ExponentialHoldsBAsEToTheConstantTerm) {
  set_points({1, 2, 3}, {0, -1, 5});
  fit(FIT_EXPONENTIAL);
  EXPECT_NEAR(app_state.fit_result.coefficients[0], 0.341995189335339, 1e-12);
  EXPECT_NEAR(app_state.fit_result.coefficients[1], 0.80471895621705, 1e-12);
  EXPECT_EQ(box_row(14), result_row("R² = 0.75"));
  EXPECT_EQ(box_row(15), result_row("A = 0.804719"));
  EXPECT_EQ(box_row(16), result_row("B = 0.341995"));
}

TEST_F(FitDriverTest, PolynomialOfDegreeNineFillsTheBox) {
  set_points({0, 1, 2, 3}, {1, 2, 4, 8});
  fit(FIT_POLYNOMIAL, 9);
  EXPECT_EQ(box_row(14), result_row("R² = 1"));
  EXPECT_EQ(box_row(15), result_row("A_0 = 1"));
  EXPECT_EQ(box_row(16), result_row("A_1 = 0.833333"));
  EXPECT_EQ(box_row(18), result_row("A_3 = 0.166667"));
  // Four points allow four terms. The coefficients from A_4 on are set to 0 and still get a row,
  // down to row 24 for A_9.
  for (int i = 4; i <= 9; ++i) {
    EXPECT_EQ(box_row(15 + i), result_row("A_" + std::to_string(i) + " = 0"));
  }
}

// Equal x values leave both raw coefficients at 0, and B = e^0 = 1. Scoring those zeros against
// the logarithms would give about -1.7, yet the box must show 0.
TEST_F(FitDriverTest, ASingularExponentialFitShowsBOne) {
  set_points({2, 2, 2}, {1, 2, 3});
  fit(FIT_EXPONENTIAL);
  EXPECT_EQ(box_row(14), result_row("R² = 0"));
  EXPECT_EQ(box_row(15), result_row("A = 0"));
  EXPECT_EQ(box_row(16), result_row("B = 1"));
}

// Without memory for N and r the coefficients stay as they were; without
// memory for the inversion's work matrix they are all 0. The sampler's value
// tables come from the program's heap too: after them, N and r, the work
// matrix is the fourth allocation.
TEST_F(FitDriverTest, AFitWithoutMemoryShowsRSquaredZero) {
  struct Case {
    int successes;
    double b;
    double a;
    const char* b_line;
    const char* a_line;
  };
  for (const Case& c :
       {Case{0, 3.5, 1.25, "B = 3.5", "A = 1.25"}, Case{3, 0.0, 0.0, "B = 0", "A = 0"}}) {
    set_points({1, 2, 3}, {2, 4, 7});
    app_state.fit_result.coefficients = {3.5, 1.25};
    dos_heap_fail_after(c.successes);
    fit(FIT_LINEAR);
    dos_heap_fail_after(-1);
    EXPECT_EQ(app_state.fit_result.r_squared, 0.0) << c.successes;
    EXPECT_EQ(app_state.fit_result.coefficients[0], c.b) << c.successes;
    EXPECT_EQ(app_state.fit_result.coefficients[1], c.a) << c.successes;
    EXPECT_EQ(box_row(14), result_row("R² = 0"));
    EXPECT_EQ(box_row(15), result_row(c.a_line));
    EXPECT_EQ(box_row(16), result_row(c.b_line));
  }
}

// No points are set here, so the test needs point_count to be 0 on entry. fit_state is not
// compared, because the helper itself writes it before run_fit.
TEST_F(FitDriverTest, WithoutPointsNothingChanges) {
  app_state.fit_result.r_squared = 0.5;
  app_state.fit_result.coefficients = {1, 2, 3};
  mark_boxes();
  const auto cells = video_state().cells;
  const FitResult before = app_state.fit_result;
  fit(FIT_LINEAR);
  EXPECT_TRUE(same_screen(video_state().cells, cells));
  EXPECT_EQ(app_state.fit_result.r_squared, before.r_squared);
  EXPECT_EQ(app_state.fit_result.coefficients, before.coefficients);
}

TEST_F(FitDriverTest, FitKindNoneClearsBothBoxes) {
  set_points({1, 2}, {1, 3});
  fit(FIT_LINEAR);
  mark_boxes();
  fit(FIT_NONE);
  EXPECT_EQ(app_state.fit_result.fit_state, FIT_NONE);
  for (int row = 11; row <= 24; ++row) {
    EXPECT_EQ(box_row(row), row <= 13 ? equation_row("") : result_row("")) << row;
  }

  // Without points the result box is left alone.
  app_state.data.point_count = 0;
  mark_boxes();
  fit(FIT_NONE);
  EXPECT_EQ(box_row(12), equation_row(""));
  EXPECT_EQ(ScriptHost::text_at(14, 42, 1), "#");
}

TEST_F(FitDriverTest, LeavesTheTextWindowOnTheWholeScreen) {
  set_points({1, 2}, {1, 3});
  fit(FIT_BEST);
  // Text positions count from the corner of the current text window, so the Z reaches the screen's
  // row 25 only if the whole screen is the window again.
  gfx_set_text_position(25, 1);
  gfx_out_text("Z");
  EXPECT_EQ(ScriptHost::text_at(25, 1, 1), "Z");
}

TEST_F(FitDriverTest, KindsAndDegreesBeyondTheMenuStayInBounds) {
  set_points({1, 2, 3}, {1, 3, 5});
  // The helper puts 7 into fit_state first, so run_fit itself has to replace it with FIT_NONE.
  fit(static_cast<FitType>(7));
  EXPECT_EQ(app_state.fit_result.fit_state, FIT_NONE);

  // The first set has 1500 points, so the degree and not the point count limits the terms. Degree
  // 200 must then give the same ten coefficients as degree 9.
  const PointSet set = comparison_point_sets().front();
  set_points(set.x, set.y);
  fit(FIT_POLYNOMIAL, 9);
  const FitResult nine = app_state.fit_result;
  fit(FIT_POLYNOMIAL, 200);
  EXPECT_EQ(app_state.fit_result.coefficients, nine.coefficients);
  EXPECT_EQ(box_row(24).substr(0, 6), "A_9 = ");
}

// A best fit makes two passes over the points: one sums the normal equations
// of all five models, one more scores them; the final fit is one of them
// and needs none. A single model takes the same two.
TEST(FitPoints, PassesOverThePointsTwice) {
  const PointSet set = comparison_point_sets()[1];
  for (const FitType kind : {FIT_BEST, FIT_LINEAR, FIT_POWER, FIT_POLYNOMIAL}) {
    int passes = 0;
    FitSampler sampler(set.x.data(), set.y.data(), set.count(),
                       [&](const PointPass& pass, double* sums) {
                         ++passes;
                         EXPECT_EQ(pass.count, set.count());
                         run_pass(pass, sums);
                         return true;
                       });
    FitResult result;
    EXPECT_EQ(fit_points(sampler, kind, 9, result).code, FIT_OK) << kind;
    EXPECT_EQ(passes, 2) << kind;
  }
}

// Unlike ==, this tells 0.0 from -0.0 and accepts a NaN with the same bits on both sides.
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST_F(FitDriverTest, RunFitAgreesWithTheReferenceToTheBit) {
  for (const PointSet& set : comparison_point_sets()) {
    set_points(set.x, set.y);
    for (const FitType kind :
         {FIT_BEST, FIT_LINEAR, FIT_EXPONENTIAL, FIT_LOGARITHMIC, FIT_POWER, FIT_POLYNOMIAL}) {
      const int degrees = kind == FIT_BEST || kind == FIT_POLYNOMIAL ? 10 : 1;
      for (int degree = 0; degree < degrees; ++degree) {
        const std::string where =
            set.name + " kind " + std::to_string(kind) + " degree " + std::to_string(degree);
        app_state.fit_result = FitResult{};
        fit(kind, static_cast<std::uint8_t>(degree));
        // A copy, since fit_result is reset below for the reference run. The screen is copied for
        // the same reason.
        const FitResult fast = app_state.fit_result;
        const auto screen = video_state().cells;
        app_state.fit_result = FitResult{};
        if (kind != FIT_BEST) {
          app_state.fit_result.fit_state = kind;
        }
        run_fit_reference();
        const FitResult& reference = app_state.fit_result;
        EXPECT_EQ(fast.fit_state, reference.fit_state) << where;
        EXPECT_TRUE(same_bits(fast.r_squared, reference.r_squared)) << where;
        for (int k = 0; k < kMaxCoefficients; ++k) {
          EXPECT_TRUE(same_bits(fast.coefficients[k], reference.coefficients[k]))
              << where << " coefficient " << k;
        }
        EXPECT_TRUE(same_screen(video_state().cells, screen)) << where;
      }
    }
  }
}

}  // namespace
