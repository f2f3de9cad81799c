// FitSampler's passes: the basis and target values of the points laid out
// side by side in rows (kept in tables, or made afresh a chunk at a time),
// the products of the normal equations and the terms of R² summed from them
// in vector lanes, point after point.
#include "numerics/fit_sampler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "numerics/basis_values.h"
#include "numerics/lanes.h"
#include "numerics/pass_rows.h"
#include "numerics/unset_doubles.h"

// A fit cannot determine more terms than it has points, so 3 points with a 10-term model give 3.
// Counts of zero or less leave first, since a negative one would turn into a huge size_t in the
// comparison.
std::int16_t effective_term_count(std::size_t count, std::int16_t term_count) {
  if (term_count <= 0) {
    return 0;
  }
  return count < static_cast<std::size_t>(term_count) ? static_cast<std::int16_t>(count)
                                                      : term_count;
}

namespace {

// Entries in the first `terms` rows of a lower triangle stored row by row. It is also where row
// `terms` starts: entry (3, 1) is at triangle(3) + 1 = 7.
std::size_t triangle(std::size_t terms) { return terms * (terms + 1) / 2; }

}  // namespace

// The points are not copied here, so x and y must stay valid while the sampler is in use. Without
// a loop, passes run over value tables kept in memory, and `check` may refuse the size of each
// one.
FitSampler::FitSampler(const float* x, const float* y, std::size_t count, AllocationCheck check)
    : x_(x), y_(y), count_(count), check_(check) {}

// With a loop no value table is made: prepare and score describe a pass, and its rows are computed
// chunk by chunk as the loop asks for them.
FitSampler::FitSampler(const float* x, const float* y, std::size_t count, PassLoop loop)
    : x_(x), y_(y), count_(count), loop_(std::move(loop)) {}

// False means that the loop did not complete the pass; callers then return without keeping any of
// the sums.
bool FitSampler::run(const PointPass& pass, double* sums) const {
  if (loop_) {
    return loop_(pass, sums);
  }
  run_pass(pass, sums);
  return true;
}

// A kept table holding every value `wanted` names (laid out), made from the
// heap when there is none: a basis that a narrower table holds gives its
// columns to the new one, and only the others are computed. Null without
// room for it.
const FitSampler::ValueTable* FitSampler::value_table(const ValueLayout& wanted) {
  for (const ValueTable& table : tables_) {
    if (table.layout.holds(wanted)) {
      return &table;
    }
  }
  const std::size_t width = wanted.width();
  const std::size_t size = count_ * width;
  // The check is asked in bytes and before the allocation, so a refusal leaves the kept tables as
  // they were.
  if (check_ != nullptr && !check_(size * sizeof(double))) {
    return nullptr;
  }
  ValueTable table{wanted, nullptr};
  try {
    // The memory starts uninitialised, so the loops below have to write every column, the padding
    // after each basis included.
    table.rows = unset_doubles(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  double* rows = table.rows.get();
  for (std::size_t b = 0; b < wanted.bases().size(); ++b) {
    const ValueLayout::Basis& basis = wanted.bases()[b];
    const std::size_t at = wanted.basis_offset(b);
    const ValueTable* narrower = nullptr;
    std::size_t known = 0;
    for (const ValueTable& kept : tables_) {
      const std::size_t found = kept.layout.find_basis(basis.basis, 1);
      if (found != ValueLayout::kNone &&
          static_cast<std::size_t>(kept.layout.bases()[found].terms) > known) {
        narrower = &kept;
        known = static_cast<std::size_t>(kept.layout.bases()[found].terms);
      }
    }
    const auto terms = static_cast<std::size_t>(basis.terms);
    // The columns of a basis are padded to whole vectors: 5 terms take 8 columns with four lanes.
    const std::size_t end = (terms + kLanes - 1) / kLanes * kLanes;
    // Powers and logarithms are computed afresh even when a kept table has them, as basis_values
    // has a fast way for both; any other basis costs one call for each point and term.
    if (narrower == nullptr || basis.basis == basis_power || basis.basis == basis_log) {
      basis_values(basis.basis, x_, count_, basis.terms, rows + at, width);
    } else {
      const std::size_t from =
          narrower->layout.basis_offset(narrower->layout.find_basis(basis.basis, 1));
      const std::size_t stride = narrower->layout.width();
      for (std::size_t p = 0; p < count_; ++p) {
        const auto xp = static_cast<double>(x_[p]);
        std::copy_n(narrower->rows.get() + p * stride + from, known, rows + p * width + at);
        for (std::size_t k = known; k < terms; ++k) {
          rows[p * width + at + k] = basis.basis(xp, static_cast<std::int16_t>(k));
        }
      }
    }
    // add_products works on whole vectors, so the lanes past the last term must hold numbers and
    // not leftover memory.
    for (std::size_t p = 0; p < count_; ++p) {
      std::fill(rows + p * width + at + terms, rows + p * width + at + end, 0.0);
    }
  }
  for (std::size_t g = 0; g < wanted.targets().size(); ++g) {
    const TargetTransform transform = wanted.targets()[g];
    double* at = rows + wanted.target_offset(g);
    const ValueTable* holder = nullptr;
    for (const ValueTable& kept : tables_) {
      if (kept.layout.find_target(transform) != ValueLayout::kNone) {
        holder = &kept;
      }
    }
    if (holder == nullptr) {
      target_values(transform, y_, count_, at, width);
      continue;
    }
    const double* from =
        holder->rows.get() + holder->layout.target_offset(holder->layout.find_target(transform));
    for (std::size_t p = 0; p < count_; ++p) {
      at[p * width] = from[p * holder->layout.width()];
    }
  }
  // Added only once all copying is done, because `narrower` and `holder` point into tables_.
  tables_.push_back(std::move(table));
  return &tables_.back();
}

// Sums the normal equations of all the models that still lack them in one pass over the points. If
// the table or the pass fails, nothing is kept and normal_equations goes on returning false for
// those models.
void FitSampler::prepare(std::span<const FitModel> models) {
  // r of each basis and target.
  struct Side {
    BasisFunction basis;
    TargetTransform target;
    std::int16_t terms;
  };
  ValueLayout wanted;
  std::vector<Side> sides;
  for (const FitModel& model : models) {
    const std::int16_t m = effective_term_count(count_, model.term_count);
    if (m <= 0 || normal_sums(model) != nullptr) {
      continue;
    }
    wanted.add_basis(model.basis, m);
    wanted.add_target(model.transform);
    auto side = std::find_if(sides.begin(), sides.end(), [&](const Side& s) {
      return s.basis == model.basis && s.target == model.transform;
    });
    if (side == sides.end()) {
      sides.push_back({model.basis, model.transform, m});
    } else {
      // Models with the same basis and target share one side at the largest term count. With 3 and
      // 5 terms only the 5-term sums are made, and the smaller system is read from their
      // beginning.
      side->terms = std::max(side->terms, m);
    }
  }
  if (sides.empty()) {
    return;
  }
  wanted.lay_out();
  const ValueTable* table = nullptr;
  if (!loop_) {
    table = value_table(wanted);
    if (table == nullptr) {
      return;
    }
  }
  // A kept table may be wider than what was asked for, so column offsets must come from its own
  // layout, while `wanted` still says which sums to make.
  const ValueLayout& layout = table != nullptr ? table->layout : wanted;
  // The vectors of sums: for each basis, row i of its lower triangle as
  // phi[4 g .. 4 g + 3] * phi[i] for g <= i / 4 (the lanes past j = i are not
  // used); then each side as phi[4 g ..] * t.
  std::vector<ProductSums> vectors;
  std::vector<std::vector<std::size_t>> rows_of_triangle(wanted.bases().size());
  for (std::size_t b = 0; b < wanted.bases().size(); ++b) {
    const ValueLayout::Basis& basis = wanted.bases()[b];
    const std::size_t at = layout.basis_offset(layout.find_basis(basis.basis, basis.terms));
    for (std::size_t i = 0; i < static_cast<std::size_t>(basis.terms); ++i) {
      // Remembers the first vector of row i, as rows differ in length: row 5 takes two vectors,
      // eight lanes of which six are used. The triangle is summed once for each basis, however
      // many targets go with it.
      rows_of_triangle[b].push_back(vectors.size());
      for (std::size_t g = 0; g <= i / kLanes; ++g) {
        vectors.push_back({at + i, at + g * kLanes});
      }
    }
  }
  std::vector<std::size_t> first_of_side;
  for (const Side& side : sides) {
    first_of_side.push_back(vectors.size());
    const std::size_t at = layout.basis_offset(layout.find_basis(side.basis, side.terms));
    const std::size_t target = layout.target_offset(layout.find_target(side.target));
    for (std::size_t g = 0; g * kLanes < static_cast<std::size_t>(side.terms); ++g) {
      vectors.push_back({target, at + g * kLanes});
    }
  }

  std::vector<double> sums(vectors.size() * kLanes, 0.0);
  if (table != nullptr) {
    add_products(vectors.data(), vectors.size(), table->rows.get(), count_, layout.width(),
                 sums.data());
  } else {
    PointPass pass;
    pass.count = count_;
    pass.width = layout.width();
    pass.sums = sums.size();
    pass.produce = [&](std::size_t begin, std::size_t end, double* rows) {
      layout.compute_rows(x_ + begin, y_ + begin, end - begin, rows);
    };
    // The parts divide the vectors of sums, not the points. Each part adds only to the sums of its
    // own vectors, from `first` up to but not including `last`.
    pass.parts = product_parts(vectors.size());
    pass.consume = [&](std::size_t part, const double* rows, std::size_t count, double* into) {
      const std::size_t first = first_of_part(vectors.size(), part);
      const std::size_t last = first_of_part(vectors.size(), part + 1);
      add_products(vectors.data() + first, last - first, rows, count, layout.width(),
                   into + first * kLanes);
    };
    if (!run(pass, sums.data())) {
      return;
    }
  }
  for (std::size_t k = 0; k < sides.size(); ++k) {
    const Side& side = sides[k];
    const auto m = static_cast<std::size_t>(side.terms);
    // rows_of_triangle follows the order of the bases in `wanted`, so the index must come from
    // there and not from the table's layout.
    const std::size_t b = wanted.find_basis(side.basis, side.terms);
    NormalSums kept_sums{side.basis, side.target, side.terms, {}};
    for (std::size_t i = 0; i < m; ++i) {
      const double* row = sums.data() + rows_of_triangle[b][i] * kLanes;
      // Only the first i + 1 lanes belong to the triangle; the rest of the last vector is dropped.
      // For 3 terms the kept sums are 6 matrix entries and then 3 of the right-hand side.
      kept_sums.sums.insert(kept_sums.sums.end(), row, row + i + 1);
    }
    const double* rhs = sums.data() + first_of_side[k] * kLanes;
    kept_sums.sums.insert(kept_sums.sums.end(), rhs, rhs + m);
    normal_sums_.push_back(std::move(kept_sums));
  }
}

const FitSampler::NormalSums* FitSampler::normal_sums(const FitModel& model) const {
  const std::int16_t m = effective_term_count(count_, model.term_count);
  for (const NormalSums& sums : normal_sums_) {
    // Sums for more terms serve a smaller model too, since its matrix is the leading block of the
    // larger one.
    if (sums.basis == model.basis && sums.transform == model.transform && sums.terms >= m) {
      return &sums;
    }
  }
  return nullptr;
}

bool FitSampler::has_normal_equations(const FitModel& model) const {
  return effective_term_count(count_, model.term_count) > 0 && normal_sums(model) != nullptr;
}

// Only reads what prepare has kept and computes nothing itself. `matrix` needs room for m * m
// values and `rhs` for m, where m is the effective term count; on false neither is written.
bool FitSampler::normal_equations(const FitModel& model, double* matrix, double* rhs) const {
  const auto m = static_cast<std::size_t>(effective_term_count(count_, model.term_count));
  const NormalSums* sums = m > 0 ? normal_sums(model) : nullptr;
  if (sums == nullptr) {
    return false;
  }
  // Rows 0 .. m - 1 of the triangle are its first entries; r follows the
  // whole triangle.
  const double* lower = sums->sums.data();
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      matrix[i * m + j] = lower[triangle(i) + j];
      matrix[j * m + i] = lower[triangle(i) + j];
    }
  }
  // The offset uses the kept term count, not m: with 5 terms kept and 3 wanted, the matrix comes
  // from the first 6 entries but r starts at 15.
  std::copy_n(lower + triangle(static_cast<std::size_t>(sums->terms)), m, rhs);
  return true;
}

// Computes R² for all the models in one pass and keeps the results in scores_ for r_squared to
// find. coefficients[k] belongs to models[k] and must hold its full term_count values, even when
// there are fewer points than terms.
void FitSampler::score(std::span<const FitModel> models,
                       std::span<const double* const> coefficients) {
  if (count_ == 0) {
    return;
  }
  struct Trial {
    const FitModel* model;
    std::int16_t terms;
    const double* coefficients;
  };
  ValueLayout wanted;
  std::vector<Trial> trials;
  for (std::size_t k = 0; k < models.size(); ++k) {
    const FitModel& model = models[k];
    if (kept_score(coefficients[k], model) != nullptr) {
      continue;
    }
    const std::int16_t m = effective_term_count(count_, model.term_count);
    wanted.add_basis(model.basis, m);
    wanted.add_target(model.transform);
    trials.push_back({&model, m, coefficients[k]});
  }
  if (trials.empty()) {
    return;
  }
  wanted.lay_out();
  const ValueTable* table = nullptr;
  if (!loop_) {
    table = value_table(wanted);
    if (table == nullptr) {
      return;
    }
  }
  const ValueLayout& layout = table != nullptr ? table->layout : wanted;
  // A row: the squared error of each trial, then S and SS of each target.
  std::vector<TrialBlock> blocks;
  for (const Trial& trial : trials) {
    const std::size_t basis = layout.find_basis(trial.model->basis, trial.terms);
    // A trial without terms may have no basis in the layout; it gets offset 0 together with a term
    // count of 0.
    blocks.push_back({basis == ValueLayout::kNone ? 0 : layout.basis_offset(basis),
                      layout.target_offset(layout.find_target(trial.model->transform)),
                      static_cast<std::size_t>(std::max<int>(trial.terms, 0)), trial.coefficients});
  }
  std::vector<std::size_t> targets;
  for (const TargetTransform transform : wanted.targets()) {
    targets.push_back(layout.target_offset(layout.find_target(transform)));
  }
  // Two trials on one target make rows of four columns: the two squared errors, then S and SS.
  // This is also the number of sums, as each column is simply added up over the points.
  const std::size_t terms = trials.size() + 2 * targets.size();
  PointPass pass;
  pass.count = count_;
  pass.width = terms;
  pass.sums = terms;
  pass.produce = [&](std::size_t begin, std::size_t end, double* rows) {
    if (table != nullptr) {
      score_rows(table->rows.get() + begin * layout.width(), layout.width(), blocks, targets,
                 end - begin, terms, rows);
      return;
    }
    // Each thread that produces rows has its own buffer, reused from chunk to chunk.
    thread_local std::vector<double> values;
    values.resize((end - begin) * layout.width());
    layout.compute_rows(x_ + begin, y_ + begin, end - begin, values.data());
    score_rows(values.data(), layout.width(), blocks, targets, end - begin, terms, rows);
  };
  pass.consume = [&](std::size_t /*part*/, const double* rows, std::size_t count, double* sums) {
    add_rows(rows, count, terms, sums);
  };
  std::vector<double> sums(terms, 0.0);
  if (!run(pass, sums.data())) {
    return;
  }
  for (std::size_t k = 0; k < trials.size(); ++k) {
    const Trial& trial = trials[k];
    const std::size_t g = wanted.find_target(trial.model->transform);
    const double sse = sums[k];
    const double sum = sums[trials.size() + 2 * g];
    const double sum_of_squares = sums[trials.size() + 2 * g + 1];
    // The squared deviations from the mean, without a second pass to subtract it. Targets 1, 2, 3
    // give S = 6 and SS = 14, so the spread is 14 - 36 / 3 = 2, and a squared error of 0.5 makes
    // R² 0.75. A spread of exactly 0 scores 0 instead of dividing by it.
    const double spread = sum_of_squares - sum * sum / static_cast<double>(count_);
    // All the model's coefficients are stored, not just the effective ones, because kept_score
    // compares the full set.
    const auto stored = static_cast<std::size_t>(std::max<int>(trial.model->term_count, 0));
    scores_.push_back({*trial.model,
                       std::vector<double>(trial.coefficients, trial.coefficients + stored),
                       spread == 0.0 ? 0.0 : 1.0 - sse / spread});
  }
}

const FitSampler::Score* FitSampler::kept_score(const double* coefficients,
                                                const FitModel& model) const {
  // Coefficients are compared by their bytes, so a set containing NaN matches itself and is found
  // again after scoring, while 0.0 and -0.0 count as different. The term counts are compared
  // first, which keeps std::equal within the caller's array.
  for (const Score& score : scores_) {
    if (score.model.basis == model.basis && score.model.transform == model.transform &&
        score.model.term_count == model.term_count &&
        std::equal(score.coefficients.begin(), score.coefficients.end(), coefficients,
                   [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; })) {
      return &score;
    }
  }
  return nullptr;
}

std::optional<double> FitSampler::r_squared(const double* coefficients, const FitModel& model) {
  if (count_ == 0) {
    return 0.0;
  }
  const Score* score = kept_score(coefficients, model);
  if (score == nullptr) {
    const double* const one[] = {coefficients};
    // Scores a batch of one and then looks the result up again. It is still missing only when the
    // table or the pass failed, and the caller then gets nullopt.
    this->score(std::span(&model, 1), one);
    score = kept_score(coefficients, model);
  }
  if (score == nullptr) {
    return std::nullopt;
  }
  return score->r_squared;
}
