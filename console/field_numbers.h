// Numbers typed into the screens' fields, read as the DOS run-time's decimal
// conversions read them: leading white space, an optional sign, digits up to
// the first character that does not fit; no digits give 0.
#pragma once

#include <cstdint>

// A decimal integer (blanks and tabs first); beyond 32 bits it stops at the
// largest value of its sign.
std::int32_t field_integer(const char* text);

// A decimal real (sign, digits, decimal point, digits, exponent) as a 32-bit
// float. Words such as "inf" or "nan" and hexadecimal forms read only as far
// as the decimal grammar goes; beyond the float range the value is the
// largest finite float of its sign.
float field_real(const char* text);
