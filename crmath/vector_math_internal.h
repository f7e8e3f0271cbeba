// Test and benchmark access to the vector paths of exp_batch and sin_batch, the program uses none.
//
// How many lanes the paths leave to the scalar functions, and the intervals the rounding tests of
// the vector exp and sine bracket.
#pragma once

#include "crmath/crmath.h"

#include <cstddef>
#include <cstdint>

namespace vector_math_internal {

// Returns how many of x[0..n) the vector fast path of p leaves to cr_exp (all of them on the
// scalar path, which an unsupported p stands for).
std::size_t exp_fallbacks(const double* x, std::size_t n, vector_math::Path p);

// The same for sin_batch and cr_sin.
std::size_t sin_fallbacks(const double* x, std::size_t n, vector_math::Path p);

// The vector exp's approximation of one argument x with |x| < 708: exp(x) / 2^e lies between the
// exact sums h + low and h + high, and the lane is decided where both round to the same double.
struct ExpBracket {
    double h;
    double low;
    double high;
    std::int32_t e;
};

// Sets out[i] to the bracket of x[i] for i < n on path p and returns true; returns false on the
// scalar path (which an unsupported p stands for), which has none.
bool exp_brackets(const double* x, ExpBracket* out, std::size_t n, vector_math::Path p);

// The vector sine's enclosure of sin x: where fast, sin x lies in [hi + lo_minus, hi + lo_plus]
// (sums taken exactly), and the lane is decided where both ends round to the same double.
struct SinBracket {
    double hi;
    double lo_minus;
    double lo_plus;
    bool fast;
};

// Sets out[i] to the enclosure of sin x[i] that the vector sine of path p computes, for i < n;
// returns false, setting nothing, on the scalar path and on a path the processor lacks.
bool sin_brackets(const double* x, SinBracket* out, std::size_t n, vector_math::Path p);

}  // namespace vector_math_internal
