// Owns the formatter's path in 64-bit integers, apart, so that the tests can hold it against the exact one.
#pragma once

#include <cstdint>

#include "console/text/format.h"

// Writes the six-decimal text of v to out by 64-bit integer arithmetic (with 128-bit products)
// when v is zero or finite with |v| < 2^60, and returns true; returns false, out untouched, for
// every other v.
bool format_fixed6_fast(double v, Fixed6& out);

// Returns floor(a * b * 2^shift) for a < 2^53, b < 2^59, -127 <= shift; the caller guarantees
// that the result is below 2^64. Built from 32-bit halves, as on targets without a 128-bit type.
std::uint64_t scaled_product_portable(std::uint64_t a, std::uint64_t b, int shift);

// The same through the compiler's 128-bit type where it has one, else the portable form.
std::uint64_t scaled_product(std::uint64_t a, std::uint64_t b, int shift);

// Returns floor(n / 10^k) for n < 2^60 and 1 <= k <= 18, by one wide product and a shift.
std::uint64_t divide_by_pow10(std::uint64_t n, int k);
