#include <algorithm>
#include <cmath>

#include "integration/integrands.h"

namespace {

constexpr double h = 0.05;

// Returns the weighted sum of fk over panels 0 .. n-1 from x1, in the one order that fixes the
// result's last digits: per panel t1 = left + sum, t2 = middle * 4 + t1, sum = right + t2.
// The integrand values of a block are computed first, apart from the sum, so that their
// evaluations overlap; the sum itself then runs through them in order.
template <double (*fk)(double)>
double sum_panels(double x1, std::int64_t n)
{
    constexpr std::int64_t block = 256;
    double left[block], middle[block], right[block];
    double sum = 0.0;
    for (std::int64_t p0 = 0; p0 < n; p0 += block) {
        int m = static_cast<int>(std::min(block, n - p0));
        for (int j = 0; j < m; ++j) {
            // The left end's step index is i = 2p; doubling is exact in double, so this is i
            // converted to double without forming 2p in an integer that could overflow.
            double i = 2.0 * static_cast<double>(p0 + j);
            double x = (i * h) + x1;
            left[j] = fk(x);
            middle[j] = fk(x + h) * 4.0;
            // The right end is taken from this panel's left end, not the next panel's.
            right[j] = fk((2.0 * h) + x);
        }
        for (int j = 0; j < m; ++j) {
            double t1 = left[j] + sum;
            double t2 = middle[j] + t1;
            sum = right[j] + t2;
        }
    }
    return sum;
}

}  // namespace

std::int64_t panel_count(double x1, double x2)
{
    double q = (x2 - x1) / (2.0 * h);
    // 2^63 and beyond, infinities and NaN give no panel; everything else truncates toward zero.
    if (!(std::fabs(q) < 9223372036854775808.0))
        return 0;
    return static_cast<std::int64_t>(q);
}

double integrate(double x1, double x2, std::int32_t k)
{
    // One instantiation of the sum per integrand, so that each evaluates its function inline.
    constexpr double (*sums[])(double, std::int64_t) = {
        sum_panels<integrands::table[0]>, sum_panels<integrands::table[1]>,
        sum_panels<integrands::table[2]>, sum_panels<integrands::table[3]>,
        sum_panels<integrands::table[4]>,
    };
    std::int64_t n = panel_count(x1, x2);
    // The zero function adds +0.0 to +0.0 throughout: the sum is +0.0 however many panels.
    double sum = integrands::numbered(k) ? sums[k - 1](x1, n) : 0.0;
    return (sum * h) / 3.0;
}
