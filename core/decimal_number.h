// A decimal number read from text as std::from_chars reads a double in
// chars_format::general: an optional minus sign, digits with an optional
// point and exponent, "inf", "infinity" or "nan" with an optional
// "(characters)", in any case; no blanks, no plus sign, no hexadecimal.
// Correctly rounded; a finite text whose value is too large or too small
// for a double (not even a subnormal) is result_out_of_range with the value
// untouched.
#pragma once

#include <charconv>

std::from_chars_result read_decimal_number(const char* first, const char* last, double& value);

// The same through the C library (the syntax checked here, the value by
// strtod in the C locale): what read_decimal_number uses where the standard
// library has no floating-point from_chars.
std::from_chars_result read_decimal_number_by_strtod(const char* first, const char* last,
                                                     double& value);
