/*
 * Runs a pass over the points in chunks and supplies the two summing kernels for its rows.
 * run_pass has a chunk of rows produced, then lets every part consume it before the next chunk
 * overwrites the buffer. add_rows adds each column to its own sum, and add_products adds products
 * of row values; both choose a build by wide_vector_units. Each sum takes its terms one row after
 * another, so the vector width and the grouping into blocks don't alter the order of its
 * additions.
 */
#include "numerics/point_pass.h"

#include <algorithm>
#include <memory>

#include "numerics/lanes.h"
#include "numerics/unset_doubles.h"
#include "numerics/vector_units.h"

namespace {

// A block of sums held in registers while the rows go by: each sum adds its
// own column of the rows, in order of the rows, several sums to a vector.
template <int kVectors>
[[gnu::always_inline]] inline void add_block(const double* rows, std::size_t count,
                                             std::size_t stride, double* sums) {
  Lanes block[kVectors];
  for (int v = 0; v < kVectors; ++v) {
    // The block starts from the sums already there, which lets a pass continue over many chunks;
    // the caller must set them before the first one.
    load_lanes(block[v], sums + v * kLanes);
  }
  for (std::size_t p = 0; p < count; ++p) {
    const double* row = rows + p * stride;
    for (int v = 0; v < kVectors; ++v) {
      Lanes terms;
      load_lanes(terms, row + v * kLanes);
      // Lanes are never added to each other: a lane holds one column's sum, so its additions match
      // those of the scalar loop.
      block[v] = block[v] + terms;
    }
  }
  for (int v = 0; v < kVectors; ++v) {
    store_lanes(sums + v * kLanes, block[v]);
  }
}

// Blocks of kVectors vectors (as many as the registers hold), then single
// vectors, then single sums.
template <int kVectors>
[[gnu::always_inline]] inline void add_columns(const double* rows, std::size_t count,
                                               std::size_t width, double* sums) {
  // With kVectors 8 and, say, kLanes 4, a width of 45 gives one block for columns 0 to 31, three
  // single vectors up to column 43, and a scalar sum for column 44.
  constexpr std::size_t kBlock = kVectors * kLanes;
  std::size_t t = 0;
  for (; t + kBlock <= width; t += kBlock) {
    add_block<kVectors>(rows + t, count, width, sums + t);
  }
  for (; t + kLanes <= width; t += kLanes) {
    add_block<1>(rows + t, count, width, sums + t);
  }
  for (; t < width; ++t) {
    double sum = sums[t];
    for (std::size_t p = 0; p < count; ++p) {
      sum = sum + rows[p * width + t];
    }
    sums[t] = sum;
  }
}

// Up to kVectors vectors of product sums in registers while the rows go by.
template <int kVectors>
[[gnu::always_inline]] inline void product_block(const ProductSums* vectors, const double* rows,
                                                 std::size_t count, std::size_t width,
                                                 double* sums) {
  Lanes block[kVectors];
  for (int v = 0; v < kVectors; ++v) {
    load_lanes(block[v], sums + v * kLanes);
  }
  for (std::size_t p = 0; p < count; ++p) {
    const double* row = rows + p * width;
    for (int v = 0; v < kVectors; ++v) {
      Lanes values;
      Lanes factor;
      // Vector v adds row[first + l] * row[factor] to sums[v * kLanes + l] for each lane l, so the
      // row must hold kLanes values from `first` on.
      load_lanes(values, row + vectors[v].first);
      broadcast(factor, row[vectors[v].factor]);
      block[v] = block[v] + values * factor;
    }
  }
  for (int v = 0; v < kVectors; ++v) {
    store_lanes(sums + v * kLanes, block[v]);
  }
}

// product_block for the n vectors at `vectors`, 1 <= n <= kVectors.
template <int kVectors>
[[gnu::always_inline]] inline void product_block_of(const ProductSums* vectors, std::size_t n,
                                                    const double* rows, std::size_t count,
                                                    std::size_t width, double* sums) {
  // Turns the run-time n into a compile-time block size by stepping down one at a time: n = 3 from
  // kVectors = 10 ends in product_block<3>. The recursion stops at 1, so n = 0 would still process
  // one vector.
  if constexpr (kVectors > 1) {
    if (n < kVectors) {
      product_block_of<kVectors - 1>(vectors, n, rows, count, width, sums);
      return;
    }
  }
  product_block<kVectors>(vectors, rows, count, width, sums);
}

// The vectors in as few sweeps over the rows as the registers allow, shared
// evenly.
template <int kVectors>
[[gnu::always_inline]] inline void product_blocks(const ProductSums* vectors, std::size_t total,
                                                  const double* rows, std::size_t count,
                                                  std::size_t width, double* sums) {
  // Rounded up, so no sweep gets more than kVectors vectors. With kVectors 10, 23 vectors take 3
  // sweeps starting at 0, 7 and 15, of 7, 8 and 8 vectors, rather than 10, 10 and 3. A total of 0
  // gives no sweeps, and so no division by zero.
  const std::size_t sweeps = (total + kVectors - 1) / kVectors;
  for (std::size_t s = 0; s < sweeps; ++s) {
    const std::size_t first = s * total / sweeps;
    const std::size_t last = (s + 1) * total / sweeps;
    product_block_of<kVectors>(vectors + first, last - first, rows, count, width,
                               sums + first * kLanes);
  }
}

#if defined(__x86_64__)
// Wider vectors and more registers; each sum's additions are the same.
[[gnu::target("avx2"), gnu::flatten]] void add_columns_wide(const double* rows, std::size_t count,
                                                            std::size_t width, double* sums) {
  add_columns<8>(rows, count, width, sums);
}

[[gnu::target("avx2"), gnu::flatten]] void product_blocks_wide(const ProductSums* vectors,
                                                               std::size_t total,
                                                               const double* rows,
                                                               std::size_t count, std::size_t width,
                                                               double* sums) {
  product_blocks<10>(vectors, total, rows, count, width, sums);
}

#else
void add_columns_wide(const double* rows, std::size_t count, std::size_t width, double* sums) {
  add_columns<4>(rows, count, width, sums);
}

void product_blocks_wide(const ProductSums* vectors, std::size_t total, const double* rows,
                         std::size_t count, std::size_t width, double* sums) {
  product_blocks<4>(vectors, total, rows, count, width, sums);
}

#endif

[[gnu::flatten]] void add_columns_narrow(const double* rows, std::size_t count, std::size_t width,
                                         double* sums) {
  add_columns<4>(rows, count, width, sums);
}

[[gnu::flatten]] void product_blocks_narrow(const ProductSums* vectors, std::size_t total,
                                            const double* rows, std::size_t count,
                                            std::size_t width, double* sums) {
  product_blocks<4>(vectors, total, rows, count, width, sums);
}

}  // namespace

void run_pass(const PointPass& pass, double* sums,
              const std::function<void(std::size_t begin)>& after_chunk) {
  // One buffer serves every chunk. Its contents start unset, so produce must write each value that
  // consume reads.
  const auto rows = unset_doubles(std::min(pass.count, kPassChunkPoints) * pass.width);
  for (std::size_t begin = 0; begin < pass.count; begin += kPassChunkPoints) {
    const std::size_t end = std::min(pass.count, begin + kPassChunkPoints);
    pass.produce(begin, end, rows.get());
    for (std::size_t part = 0; part < pass.parts; ++part) {
      pass.consume(part, rows.get(), end - begin, sums);
    }
    // An empty function is skipped because calling one would throw. The hook runs once all parts
    // have taken the chunk, and gets the index of its first point.
    if (after_chunk) {
      after_chunk(begin);
    }
  }
}

// At least one part even for no vectors, which also keeps the division in first_of_part valid.
std::size_t product_parts(std::size_t total) {
  return std::max<std::size_t>(1, (total + kVectorsAPart - 1) / kVectorsAPart);
}

// Part p covers the vectors from first_of_part(total, p) up to first_of_part(total, p + 1), and
// the end of the last part is `total`, so no vector is missed or taken twice. If 20 vectors made 3
// parts, the bounds would be 0, 6, 13 and 20.
std::size_t first_of_part(std::size_t total, std::size_t part) {
  return part * total / product_parts(total);
}

void add_rows(const double* rows, std::size_t count, std::size_t width, double* sums) {
  if (wide_vector_units()) {
    add_columns_wide(rows, count, width, sums);
  } else {
    add_columns_narrow(rows, count, width, sums);
  }
}

// Updates count_of_vectors * kLanes doubles starting at `sums`, so calls that run at the same time
// need ranges that don't overlap.
void add_products(const ProductSums* vectors, std::size_t count_of_vectors, const double* rows,
                  std::size_t count, std::size_t width, double* sums) {
  if (wide_vector_units()) {
    product_blocks_wide(vectors, count_of_vectors, rows, count, width, sums);
  } else {
    product_blocks_narrow(vectors, count_of_vectors, rows, count, width, sums);
  }
}
