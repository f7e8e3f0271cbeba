// Exposes the two stages of cr_sin to its tests and benchmark; the program calls cr_sin only.
#pragma once

namespace cr_sin_internal {

// The fast path's outcome: hi + lo approximates sin(x) within err (absolute), and decided tells
// whether the rounding test proved hi + lo rounds like sin(x), rounded being that rounding.
// Meaningful for finite x with 2^-26 <= |x|, where cr_sin takes the fast path.
struct Fast {
    double hi;
    double lo;
    double err;
    bool decided;
    double rounded;
};

// Runs the fast path of cr_sin on x.
Fast fast_sin(double x);

// Returns sin(x) correctly rounded by the accurate path alone, for finite x with 2^-26 <= |x|.
double accurate_sin(double x);

}  // namespace cr_sin_internal
