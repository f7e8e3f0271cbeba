// The rule as written, for the benchmarks' reference: one plain loop with the platform's exp and sin.
#pragma once

#include <cstdint>

// Integrates function k (1 to 5) panel by panel with std::exp and std::sin, the integrand inline.
double plain_integrate(double x1, double x2, std::int32_t k);
