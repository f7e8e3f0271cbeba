// Owns the integration core: the five integrands and the Simpson integrator.
#pragma once

#include <cstdint>

// Evaluates integrand number k at x: 1..5 are the menu's functions, any other k the zero function.
double f(double x, std::int32_t k);

// Returns the composite Simpson integral of f(., k) from x1 over whole panels of width 0.1,
// with step 0.05 and the panel count (x2 - x1) / 0.1 truncated toward zero.
double integrate(double x1, double x2, std::int32_t k);

// One pass's answers, as the dialogue reads them: the function number and the two limits.
struct Request {
    std::int32_t k = 0;
    double x1 = 0.0;
    double x2 = 0.0;
};

// The most passes integrate_group takes, and the most panels a pass may have to be short.
inline constexpr int group_passes = 16;
inline constexpr std::int64_t group_panels = 64;

// Sets out[c] to integrate(passes[c].x1, passes[c].x2, passes[c].k), bit for bit, for every
// c < count (1 <= count <= group_passes), and returns true. The short passes (at most
// group_panels panels) have their chains of additions, which bound a short pass, run side by
// side, taking about the time of one; the long ones are computed at the same time on as many
// processors as the process may use, each on one of them (a single long pass on all of them).
bool integrate_group(const Request* passes, int count, double* out);

// Returns the number of panels integrate(x1, x2, k) sums: the quotient truncated toward zero as a
// 64-bit count, 0 when it is NaN, infinite or of magnitude 2^63 or more.
std::int64_t panel_count(double x1, double x2);
