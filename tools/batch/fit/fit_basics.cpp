/*
 * Words messages about point counts and distinct abscissas, and translates a model row's abscissa
 * for the numerics library.
 */
#include "tools/batch/fit/fit_basics.h"

namespace batch {

std::string points_with(std::size_t count, std::string_view what) {
  // Appended after formatting, since a string_view need not end in the null that %s requires.
  return format("%zu point%s with ", count, count == 1 ? "" : "s") + std::string(what);
}

std::string too_few_distinct(int degree, int needed, const FitModelRow& row, std::size_t distinct) {
  return format("degree %d needs at least %d distinct %s; there %s %zu", degree, needed,
                row.abscissa == FitAbscissa::kX ? "x" : "ln x", distinct == 1 ? "is" : "are",
                distinct);
}

stats::Abscissa abscissa_of(const FitModelRow& row) {
  return row.abscissa == FitAbscissa::kX ? stats::Abscissa::kX : stats::Abscissa::kLogX;
}

}  // namespace batch
