// The points of the Simpson sum: the panels' left ends, middles and right ends, and the rule's last step.
#pragma once

#include <cstdint>

namespace simpson::detail {

constexpr double h = 0.05;
// 2.0 * h is exactly the double nearest 0.1.
constexpr double width = 2.0 * h;

// Integers up to 2^53 convert to double exactly.
constexpr std::int64_t kExact = std::int64_t{1} << 53;

// Sets x to the point of step index i, (i * h) + x1, on a double or on lanes.
template <class T>
[[gnu::always_inline]] inline void step_point(const T& i, double x1, T& x)
{
    x = (i * h) + x1;
}

// Sets x to the left end of the panel numbered panel (its number as a double): the point of step
// index 2 * panel. Doubling is exact, so the index is never formed in an integer that could
// overflow. Non-decreasing in the panel: every step rounds monotonically and h > 0.
template <class T>
[[gnu::always_inline]] inline void left_end_of(const T& panel, double x1, T& x)
{
    T i = 2.0 * panel;
    step_point(i, x1, x);
}

// Returns the left end of panel p.
inline double left_end(double x1, std::int64_t p)
{
    double x;
    left_end_of(static_cast<double>(p), x1, x);
    return x;
}

// Returns the right end of panel p, taken from that panel's left end (not the next panel's).
inline double right_end(double x1, std::int64_t p)
{
    return width + left_end(x1, p);
}

// Returns the integral from the weighted sum of a pass: the product by h first, then the division
// by 3.
inline double integral_of(double sum)
{
    return (sum * h) / 3.0;
}

}  // namespace simpson::detail
