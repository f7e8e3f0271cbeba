// Test and benchmark access to the stages of cr_exp; the program itself uses cr_exp only.
#pragma once

#include <cstdint>

namespace cr_exp_internal {

// exp(x) / 2^e as the unevaluated sum h + l (h between 0.998 and 1.998, |l| < 2^-18).
struct ExpApprox {
    double h;
    double l;
    std::int32_t e;
};

// Returns whether cr_exp uses fused multiply-adds here (built for them or found at run time).
bool fused_available();

// Returns the fast path's approximation of exp(x), with fused multiply-adds when fused (which
// needs fused_available()); needs 2^-54 <= |x| < 745.2.
ExpApprox approx(double x, bool fused);

// Returns the proven bound on |h + l - exp(x) / 2^e| of approx.
double approx_error_bound();

// Returns whether cr_exp(x) is decided without its accurate path.
bool fast_path_decides(double x);

// Returns cr_exp(x) computed without fused multiply-adds, as on processors without them.
double without_fma(double x);

// Returns exp(x) correctly rounded by the accurate path alone; needs 2^-54 <= |x| and
// -0x1.74910d52d3052p+9 < x < 0x1.62e42fefa39fp+9 (the other arguments never reach it).
double accurate(double x);

}  // namespace cr_exp_internal
