// What the menu's fit does not say by itself: the warnings of a plain `fit`.
// The numbers it prints stay the menu's; these go beside them (notes on
// standard error, "warnings" in JSON).
#pragma once

#include <limits>
#include <span>
#include <string>
#include <vector>

#include "core/codes.h"
#include "numerics/menu_conditioning.h"
#include "tools/batch/fit/fit_figures.h"

namespace batch {

struct MenuPoints {
  std::span<const double> x_read;  // as the input writes them
  std::span<const double> y_read;
  std::span<const float> x;  // as the menu's solver holds them
  std::span<const float> y;
  // Values a float could not hold, counted already where the points were
  // read as floats only (x_read and y_read empty).
  std::size_t beyond_floats = 0;
  std::size_t below_floats = 0;
};

// What the warnings read of the points, gathered a chunk of points
// (stats::kChunkPoints) at a time, each chunk on its own and merged in chunk
// order, so that every figure is the same whatever the number of threads:
// beside the fit's first pass (gather), and on every core for the chunks
// that no pass gathered.
class MenuSurvey {
 public:
  // For the fit of `kind` (every model of a best fit) at `degree`.
  MenuSurvey(const MenuPoints& points, FitType kind, int degree);

  [[nodiscard]] const MenuPoints& points() const { return points_; }
  // Gathers chunk `index`, points begin .. end - 1; different chunks may be
  // gathered at the same time.
  void gather(std::size_t index, std::size_t begin, std::size_t end);

  // What the points show, merged: target ranges of y and ln y, values that a
  // float holds as infinite or 0, points with x or y <= 0.
  struct Counts {
    std::size_t overflow = 0;   // finite values that a float holds as infinite
    std::size_t underflow = 0;  // values that a float holds as 0
    std::size_t nonpositive_x = 0;
    std::size_t nonpositive_y = 0;
    double y_low = std::numeric_limits<double>::infinity();  // of the y that are not NaN
    double y_high = -std::numeric_limits<double>::infinity();
    double positive_low = std::numeric_limits<double>::infinity();  // of the y above 0
    double positive_high = -std::numeric_limits<double>::infinity();

    void merge(const Counts& other);
    void count_float(double read, float held);
  };
  const Counts& counts();
  // The distinct abscissas, counted up to `terms`.
  std::size_t distinct(stats::Abscissa abscissa, int terms);
  // The condition number of the normal matrix, or NaN when there are fewer
  // distinct abscissas than terms (then it is singular).
  double condition(stats::Abscissa abscissa, int terms);

 private:
  struct Chunk {
    Counts counts;
    stats::AbscissaSums abscissas;
    bool gathered = false;
  };
  struct Condition {
    stats::Abscissa abscissa;
    int terms;
    double value;
  };
  void merge();

  MenuPoints points_;
  stats::AbscissaWants wants_;
  std::vector<Chunk> chunks_;
  bool merged_ = false;
  Counts counts_;
  stats::AbscissaSums abscissas_;
  std::vector<Condition> conditions_;
};

// For the final fit of the menu's solver (the figures it gives, and the
// polynomial degree asked for): values that a float cannot hold, points whose logarithm is taken
// as 0, fewer distinct abscissas than terms, an ill-conditioned normal
// matrix (with the estimate of its condition number), a result that is not
// finite, an R² outside 0 to 1, and a target that does not vary. After a
// best fit (`best_fit`) also the other models whose normal matrix is
// ill-conditioned: their R² may be wrong, and so the choice.
std::vector<std::string> menu_fit_warnings(MenuSurvey& survey, const FitFigures& fit, int degree,
                                           bool best_fit);

}  // namespace batch
