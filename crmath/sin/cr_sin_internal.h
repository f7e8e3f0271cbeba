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

// Returns whether cr_sin uses fused multiply-adds here: the build assumes them, or the processor
// has them.
bool fused_available();

// Runs the fast path of cr_sin on x, the version cr_sin uses on this processor.
Fast fast_sin(double x);

// Runs the fast path of cr_sin on x, with fused multiply-adds when fused and fused_available().
Fast fast_sin(double x, bool fused);

// Returns cr_sin(x) as processors without fused multiply-adds compute it.
double without_fma(double x);

// Returns sin(x) correctly rounded by the accurate path alone, for finite x with 2^-26 <= |x|.
double accurate_sin(double x);

}  // namespace cr_sin_internal
