// Small dense linear algebra on row-major matrices of doubles: Gauss-Jordan
// inversion, products and block copies. Element (i, j) of a matrix with row
// length w is entry i * w + j. Result codes are the FIT_* codes of
// core/codes.h.
#pragma once

#include <cstdint>

// Replaces the n x n matrix `a` by its inverse. FIT_OK, FIT_ERR_NO_MEMORY (no
// room for the n x 2n work matrix) or FIT_ERR_SINGULAR (a pivot column is
// exactly zero); on failure `a` is unchanged.
std::int16_t matrix_invert(double* a, std::int16_t n);

// Gauss-Jordan reduction in place of the rows x cols matrix `w` until its
// left rows x rows block is the identity. FIT_OK, FIT_ERR_SINGULAR, or
// FIT_ERR_SHAPE when rows >= cols.
std::int16_t gauss_jordan_reduce(double* w, std::int16_t rows, std::int16_t cols);

// p = a * b for a (rows x inner) and b (inner x cols); returns p.
double* matrix_multiply(const double* a, const double* b, double* p, std::int16_t rows,
                        std::int16_t inner, std::int16_t cols);

// Copies a block into `destination`: its rows first_row..last_row and columns
// first_column..last_column, from the block of `source` whose top left
// element is (source_first_row, source_first_column). Rows may overlap.
void matrix_copy_block(double* destination, std::int16_t destination_row_length,
                       std::int16_t first_row, std::int16_t first_column, std::int16_t last_row,
                       std::int16_t last_column, const double* source,
                       std::int16_t source_row_length, std::int16_t source_first_row,
                       std::int16_t source_first_column);
