// Where a row of values holds each basis and target of a pass (or of a kept
// table): each basis's terms padded with zeros to whole vectors of four,
// then each target. A basis holds the most terms any of its users needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fit_models.h"

class ValueLayout {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Basis {
    BasisFunction basis = nullptr;
    std::int16_t terms = 0;
  };

  // The index of the basis (kNone for no terms) or target, added if new;
  // offsets are valid after lay_out.
  std::size_t add_basis(BasisFunction basis, std::int16_t terms);
  std::size_t add_target(TargetTransform transform);
  void lay_out();

  // kNone when not held (or with fewer terms).
  [[nodiscard]] std::size_t find_basis(BasisFunction basis, std::int16_t terms) const;
  [[nodiscard]] std::size_t find_target(TargetTransform transform) const;
  // Every basis (with its terms) and target of `other` is held here.
  [[nodiscard]] bool holds(const ValueLayout& other) const;

  [[nodiscard]] const std::vector<Basis>& bases() const { return bases_; }
  [[nodiscard]] const std::vector<TargetTransform>& targets() const { return targets_; }
  [[nodiscard]] std::size_t basis_offset(std::size_t b) const { return basis_offsets_[b]; }
  [[nodiscard]] std::size_t target_offset(std::size_t g) const { return target_offsets_[g]; }
  [[nodiscard]] std::size_t width() const { return width_; }

  // The rows of `count` points (x and y from their first), computed.
  void compute_rows(const float* x, const float* y, std::size_t count, double* rows) const;

 private:
  std::vector<Basis> bases_;
  std::vector<TargetTransform> targets_;
  std::vector<std::size_t> basis_offsets_;
  std::vector<std::size_t> target_offsets_;
  std::size_t width_ = 0;
};
