#include "integration/integration.h"

#include <cmath>

std::int64_t panel_count(double x1, double x2)
{
    const double h = 0.05;
    double q = (x2 - x1) / (2.0 * h);
    // 2^63 and beyond, infinities and NaN give no panel; everything else truncates toward zero.
    if (!(std::fabs(q) < 9223372036854775808.0))
        return 0;
    return static_cast<std::int64_t>(q);
}

double integrate(double x1, double x2, std::int32_t k)
{
    const double h = 0.05;
    std::int64_t n = panel_count(x1, x2);
    double sum = 0.0;
    for (std::int64_t p = 0; p < n; ++p) {
        // The step index of the panel's left end is i = 2p; doubling is exact in double, so this
        // is i converted to double without ever forming 2p in an integer that could overflow.
        double i = 2.0 * static_cast<double>(p);
        double x = (i * h) + x1;
        double t1 = f(x, k) + sum;
        double t2 = (f(x + h, k) * 4.0) + t1;
        sum = f((2.0 * h) + x, k) + t2;
    }
    return (sum * h) / 3.0;
}
