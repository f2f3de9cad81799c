// One pass over the points that sums many quantities at once, each in the
// order of the points. Every point gives a row of doubles (its values, made
// anywhere and at the same time: each row depends on its own point only),
// and the rows are taken into the sums chunk after chunk in the order of the
// points; the sums run side by side, never across points.
#pragma once

#include <cstddef>
#include <functional>

struct PointPass {
  std::size_t count = 0;  // points
  std::size_t width = 0;  // doubles a row
  std::size_t sums = 0;   // doubles of sums
  // Writes the rows of points begin .. end - 1, `width` doubles each, from
  // `rows` on. May be called from several threads at once for different
  // ranges.
  std::function<void(std::size_t begin, std::size_t end, double* rows)> produce;
  // The sums fall into this many parts that consume may take on their own
  // (at the same time, on different threads).
  std::size_t parts = 1;
  // Takes the rows of the next `count` points into part `part` of the sums,
  // point after point. Called for one chunk at a time, in the order of the
  // points for each part.
  std::function<void(std::size_t part, const double* rows, std::size_t count, double* sums)>
      consume;
};

// How many parts of at most this many vectors of product sums take `total`
// of them, and the first vector of part `part` (part == parts gives total).
inline constexpr std::size_t kVectorsAPart = 10;
std::size_t product_parts(std::size_t total);
std::size_t first_of_part(std::size_t total, std::size_t part);

// Points a chunk holds when a pass is taken a chunk at a time.
inline constexpr std::size_t kPassChunkPoints = 256;

// The pass on this thread, a chunk at a time; `sums` start as they are given.
// `after_chunk` (when given) is called with each chunk's first point once
// every part has taken the chunk.
void run_pass(const PointPass& pass, double* sums,
              const std::function<void(std::size_t begin)>& after_chunk = {});

// Runs one pass: every row made once, the sums added in the order of the
// points (run_pass, or the same spread over threads). False when it could
// not be run (no memory).
using PassLoop = std::function<bool(const PointPass& pass, double* sums)>;

// A consume that adds each row to the sums: sums[t] = sums[t] + rows[p *
// width + t] for p = 0 .. count - 1 in order, for each t < width.
void add_rows(const double* rows, std::size_t count, std::size_t width, double* sums);

// One vector of four sums fed by products of a row's values:
// sums[4 k + l] = sums[4 k + l] + row[factor] * row[first + l], l = 0 .. 3,
// for vector k.
struct ProductSums {
  std::size_t factor;
  std::size_t first;
};

// A consume that takes each row's products into the vectors' sums, point
// after point; `sums` holds 4 doubles a vector, from the first one given.
void add_products(const ProductSums* vectors, std::size_t count_of_vectors, const double* rows,
                  std::size_t count, std::size_t width, double* sums);
