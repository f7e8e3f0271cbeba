// The shortcuts: the runs of all-zero panels of functions 1 and 5, found without computing a value, and function 1's sum settled at -infinity.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "integration/grid.h"
#include "integration/integrands.h"
#include "integration/simpson.h"

namespace simpson::detail {

// Returns the first p in [lo, hi) at which holds(p), or hi; holds must be false up to some p and
// true from there on.
template <class Holds>
std::int64_t first_where(std::int64_t lo, std::int64_t hi, Holds holds)
{
    while (lo < hi) {
        std::int64_t mid = lo + (hi - lo) / 2;
        if (holds(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Narrows [0, n) to the panels of function k whose values are not all +0.0; the panels outside
// are a run at either end whose three values are all +0.0. The ends of a panel are
// non-decreasing in p (see left_end_of), and its middle lies between them, so a run is found by
// bisection on the panel index, without computing an integrand.
template <int k>
void live_panels(double x1, std::int64_t n, std::int64_t& begin, std::int64_t& end)
{
    begin = 0;
    end = n;
    // Most passes lie wholly among the live panels: the outermost panels tell, without bisection.
    if constexpr (k == 1) {
        // Function 1 is +0.0 from zero_from_1 up.
        auto zero = [x1](std::int64_t p) { return left_end(x1, p) >= zero_from_1; };
        if (zero(n - 1))
            end = first_where(0, n - 1, zero);
    } else if constexpr (k == 5) {
        // Function 5 is even and +0.0 where |x| >= zero_from_5: a panel whose right end lies at or
        // below -zero_from_5, or whose left end lies at or above zero_from_5, is all zero.
        auto live = [x1](std::int64_t p) { return right_end(x1, p) > -zero_from_5; };
        auto zero = [x1](std::int64_t p) { return left_end(x1, p) >= zero_from_5; };
        if (!live(0))
            begin = first_where(1, n, live);
        if (begin < n && zero(n - 1))
            end = first_where(begin, n - 1, zero);
    }
}

// Tells whether a short pass of function k with n >= 1 panels from x1 has no panel that the
// shortcuts would leave out.
template <int k>
bool all_live(double x1, std::int64_t n)
{
    std::int64_t begin = 0;
    std::int64_t end = n;
    live_panels<k>(x1, n, begin, end);
    return begin == 0 && end == n;
}

// Tells whether no later panel of function k can change sum. Function 1's values are never +inf
// or NaN at a finite point (exp(-x) is finite and >= 0 for x >= 0, where e * x is then finite;
// for x < 0 the product is negative or -inf, x being nonzero), so -inf plus any of them is -inf:
// once the sum is -inf it stays so. The other functions' sums never become infinite.
template <int k>
bool settled(double sum)
{
    return k == 1 && sum == -std::numeric_limits<double>::infinity();
}

// Tells whether no panel of function 2 from left end x on can change sum. From 0 up the computed
// value 4 / ((x * x) + 1) never rises with x (each of its roundings is monotone), the points of
// later panels are never below x (see left_end_of) and a panel adds its left end's value, its
// middle's times 4 and its right end's, in that order, none of them above 4 times the value at x
// (the product by 4 is exact). An addend a with 0 <= a < u / 2, u the gap from a positive sum s to
// the next double above, leaves s as it is: s + a lies below the midpoint between s and its
// neighbour, so rounding to nearest gives s (at the midpoint itself a tie could round up: hence
// the strict comparison). So once 4 times the value at x is below that half gap, every later
// addition gives back the sum it is given, and the sum is final.
inline bool final_sum_2(double sum, double x)
{
    if (!(sum > 0.0) || !(x >= 0.0))
        return false;
    double y;
    integrands::Integrand<2>::value(x, y);
    // Both steps are exact: the gap between neighbouring doubles, and its half (the sum is far
    // above the subnormals whenever the test can hold). The next double above a positive one is
    // the one whose bits follow (+inf after the largest, NaN after +inf, which fails the test).
    double next = std::bit_cast<double>(std::bit_cast<std::uint64_t>(sum) + 1);
    double half_gap = (next - sum) / 2.0;
    return y * 4.0 < half_gap;
}

}  // namespace simpson::detail
