// Owns the integration core: the five integrands, their correctly rounded exp and sin, and the Simpson integrator.
#pragma once

#include <cstdint>

// exp(x) correctly rounded to the nearest double, for every double x.
double cr_exp(double x);

// sin(x) correctly rounded to the nearest double, for every double x.
double cr_sin(double x);

// Evaluates integrand number k at x: 1..5 are the menu's functions, any other k the zero function.
double f(double x, std::int32_t k);

// Returns the composite Simpson integral of f(., k) from x1 over whole panels of width 0.1,
// with step 0.05 and the panel count (x2 - x1) / 0.1 truncated toward zero.
double integrate(double x1, double x2, std::int32_t k);

// Sets out[0] to integrate(x1a, x2a, ka) and out[1] to integrate(x1b, x2b, kb), bit for bit, and
// returns true, when both passes are short (at most pair_panels panels each); otherwise returns
// false and computes nothing. Two short passes computed together take about the time of one.
bool integrate_pair(double x1a, double x2a, std::int32_t ka, double x1b, double x2b, std::int32_t kb,
                    double out[2]);

// The most panels a pass of integrate_pair may have.
inline constexpr std::int64_t pair_panels = 64;

// Returns the number of panels integrate(x1, x2, k) sums: the quotient truncated toward zero as a
// 64-bit count, 0 when it is NaN, infinite or of magnitude 2^63 or more.
std::int64_t panel_count(double x1, double x2);
