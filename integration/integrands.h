// The five integrands as inline functions, for the dispatching f and the Simpson loop's per-function passes.
#pragma once

#include <cmath>
#include <cstdint>

#include "crmath/crmath.h"
#include "integration/integration.h"

namespace integrands {

// Each function carries out its operations in the order written; every one rounds to double.

inline double x_exp_minus_x(double x)
{
    double e = cr_exp(-x);
    return e * x;
}

inline double four_over_square_plus_one(double x)
{
    double d = x * x;
    d = d + 1.0;
    return 4.0 / d;
}

inline double square_minus_two(double x)
{
    double d = x * x;
    return d - 2.0;
}

inline double x_sin_x(double x)
{
    double s = cr_sin(x);
    return s * x;
}

// 6.283184 stands for 2*pi but is not 2*pi; the division is by its square root, taken each time
// (the square root is correctly rounded, so its value is the same wherever it is taken).
inline double normal_density_times_ten(double x)
{
    double a = (-x) * x;
    a = a / 2.0;
    double t = cr_exp(a) * 10.0;
    return t / std::sqrt(6.283184);
}

// The integrands by menu number: table[k - 1] is function k.
inline constexpr double (*table[])(double) = {
    x_exp_minus_x, four_over_square_plus_one, square_minus_two, x_sin_x, normal_density_times_ten,
};

// Tells whether k numbers one of the table's functions; every other k is the zero function.
inline constexpr bool numbered(std::int32_t k)
{
    return k >= 1 && k <= 5;
}

}  // namespace integrands
