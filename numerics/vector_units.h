// Which vector instructions the fitting routines use: 256-bit vectors and
// the fused multiply-add where the processor has both, the baseline
// instructions otherwise. The doubles are the same either way; a test may
// hold the routines to the baseline ones to check that.
#pragma once

bool wide_vector_units();
// The fused multiply-add alone (the exact products of double-double).
bool fused_multiply_add_unit();
void hold_to_baseline_vector_units(bool hold);
