#include "bench/plain_loop.h"

#include <cmath>

namespace {

template <int k>
inline double plain_f(double x)
{
    if constexpr (k == 1) {
        return std::exp(-x) * x;
    } else if constexpr (k == 2) {
        double d = x * x;
        d = d + 1.0;
        return 4.0 / d;
    } else if constexpr (k == 3) {
        double d = x * x;
        return d - 2.0;
    } else if constexpr (k == 4) {
        return std::sin(x) * x;
    } else {
        double a = (-x) * x;
        a = a / 2.0;
        return (std::exp(a) * 10.0) / std::sqrt(6.283184);
    }
}

// Sums panel after panel: left end, middle times 4, right end, each value computed where it is added.
template <int k>
double plain_sum(double x1, std::int64_t n)
{
    constexpr double h = 0.05;
    double sum = 0.0;
    for (std::int64_t p = 0; p < n; ++p) {
        double x = (2.0 * static_cast<double>(p)) * h + x1;
        double t1 = plain_f<k>(x) + sum;
        double t2 = plain_f<k>(x + h) * 4.0 + t1;
        sum = plain_f<k>((2.0 * h) + x) + t2;
    }
    return sum;
}

}  // namespace

double plain_integrate(double x1, double x2, std::int32_t k)
{
    constexpr double h = 0.05;
    auto n = static_cast<std::int64_t>((x2 - x1) / (2.0 * h));
    double sum = 0.0;
    switch (k) {
    case 1: sum = plain_sum<1>(x1, n); break;
    case 2: sum = plain_sum<2>(x1, n); break;
    case 3: sum = plain_sum<3>(x1, n); break;
    case 4: sum = plain_sum<4>(x1, n); break;
    case 5: sum = plain_sum<5>(x1, n); break;
    default: break;
    }
    return (sum * h) / 3.0;
}
