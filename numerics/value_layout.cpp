/*
 * Assigns places in a row to the distinct bases and targets and fills such rows. Bases and targets
 * are registered first, lay_out then fixes offsets and width, and compute_rows writes by them.
 * Adding anything, or raising a basis's terms, makes the offsets stale until lay_out runs again.
 */
#include "numerics/value_layout.h"

#include <algorithm>

#include "numerics/basis_values.h"
#include "numerics/lanes.h"

namespace {

// Rounds up to whole vectors: 5 terms take (5 + 3) / 4 * 4 = 8 places.
std::size_t padded(std::int16_t terms) {
  return (static_cast<std::size_t>(terms) + kLanes - 1) / kLanes * kLanes;
}

}  // namespace

std::size_t ValueLayout::add_basis(BasisFunction basis, std::int16_t terms) {
  if (terms <= 0) {
    return kNone;
  }
  for (std::size_t b = 0; b < bases_.size(); ++b) {
    if (bases_[b].basis == basis) {
      // A repeated basis keeps its index and only grows, so indices handed out earlier stay valid.
      bases_[b].terms = std::max(bases_[b].terms, terms);
      return b;
    }
  }
  bases_.push_back({basis, terms});
  return bases_.size() - 1;
}

std::size_t ValueLayout::add_target(TargetTransform transform) {
  const std::size_t found = find_target(transform);
  if (found != kNone) {
    return found;
  }
  targets_.push_back(transform);
  return targets_.size() - 1;
}

// Rebuilt from nothing, so it may be called again after additions. Bases of 5 and 3 terms and two
// targets get offsets 0, 8, 12 and 13, and width 14.
void ValueLayout::lay_out() {
  width_ = 0;
  basis_offsets_.clear();
  target_offsets_.clear();
  for (const Basis& basis : bases_) {
    basis_offsets_.push_back(width_);
    width_ += padded(basis.terms);
  }
  for (std::size_t g = 0; g < targets_.size(); ++g) {
    target_offsets_.push_back(width_++);
  }
}

std::size_t ValueLayout::find_basis(BasisFunction basis, std::int16_t terms) const {
  for (std::size_t b = 0; b < bases_.size(); ++b) {
    // A basis held with more terms also serves a request for fewer.
    if (bases_[b].basis == basis && bases_[b].terms >= terms) {
      return b;
    }
  }
  return kNone;
}

std::size_t ValueLayout::find_target(TargetTransform transform) const {
  const auto found = std::find(targets_.begin(), targets_.end(), transform);
  return found == targets_.end() ? kNone : static_cast<std::size_t>(found - targets_.begin());
}

bool ValueLayout::holds(const ValueLayout& other) const {
  return std::all_of(
             other.bases_.begin(), other.bases_.end(),
             [&](const Basis& basis) { return find_basis(basis.basis, basis.terms) != kNone; }) &&
         std::all_of(other.targets_.begin(), other.targets_.end(),
                     [&](TargetTransform transform) { return find_target(transform) != kNone; });
}

void ValueLayout::compute_rows(const float* x, const float* y, std::size_t count,
                               double* rows) const {
  for (std::size_t b = 0; b < bases_.size(); ++b) {
    double* at = rows + basis_offsets_[b];
    // Passing width_ as the stride puts each point's terms in its own row, leaving the other
    // columns untouched.
    basis_values(bases_[b].basis, x, count, bases_[b].terms, at, width_);
    // The 0 to 3 zeros that pad each row's terms to whole vectors, stored
    // one by one: as a loop the compiler made them a call to memset a row.
    const auto terms = static_cast<std::size_t>(bases_[b].terms);
    const std::size_t pad = padded(bases_[b].terms) - terms;
    static_assert(kLanes == 4);
    if (pad == 0) {
      continue;
    }
    for (std::size_t p = 0; p < count; ++p) {
      // For 5 terms the tail starts at index 5 and all three zeros are stored.
      double* tail = at + p * width_ + terms;
      tail[0] = 0.0;
      if (pad > 1) {
        tail[1] = 0.0;
      }
      if (pad > 2) {
        tail[2] = 0.0;
      }
    }
  }
  for (std::size_t g = 0; g < targets_.size(); ++g) {
    target_values(targets_[g], y, count, rows + target_offsets_[g], width_);
  }
}
