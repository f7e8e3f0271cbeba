#include "bench/plain_loop.h"

#include <cmath>

#include "integration/integrands.h"

namespace {

// Function k at x in the integrands' own operations, with the platform's exp and sin.
template <int k>
inline double plain_f(double x)
{
    using F = integrands::Integrand<k>;
    double y;
    if constexpr (k == 2 || k == 3) {
        F::value(x, y);
    } else if constexpr (k == 4) {
        F::finish(std::sin(x), x, y);
    } else {
        double a;
        F::argument(x, a);
        F::finish(std::exp(a), x, y);
    }
    return y;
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
    if (integrands::numbered(k))
        sum = integrands::with_integrand(k, [&](auto c) { return plain_sum<decltype(c)::value>(x1, n); });
    return (sum * h) / 3.0;
}
