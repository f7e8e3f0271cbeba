#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "integration/integration.h"
#include "tests/test_support.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using test::bits;

struct Count {
    double x1;
    double x2;
    std::int64_t n;
};

// The quotient is truncated toward zero, so a range typed as whole tenths can lose its last panel.
constexpr Count counts[] = {
    {0.0, 1.0, 10},
    {0.0, 10.0, 100},
    {-1.0, 1.0, 20},
    {0.0, 0.3, 2},
    {0.0, 0.25, 2},
    {0.0, 0.6, 5},
    {0.0, 0.7, 6},
    {0.0, 1.2, 11},
    {0.0, 1.4, 13},
    {0.0, 1.9, 18},
    {0.5, 0.6, 0},
    {-1.0, -0.9, 0},
    {0.0, 0.1, 1},
    {0.0, 0.09, 0},
    {1.0, 0.0, -10},
    {0.0, -0.05, 0},
    {2.5, 2.5, 0},
    // Counts beyond 32 bits are kept whole instead of wrapping.
    {0.0, -214748364.0, -2147483640},
    {0.0, 107374182.4, 1073741824},
    {0.0, 2e8, 2000000000},
    {0.0, 5e17, 5000000000000000000},
    // At 2^63 and beyond, and for infinite or NaN quotients, there is no panel.
    {0.0, 1e18, 0},
    {0.0, -1e18, 0},
    {-1e300, 1e300, 0},
    {0.0, inf, 0},
    {-inf, 0.0, 0},
    {inf, inf, 0},
    {nan, 1.0, 0},
    {0.0, nan, 0},
};

TEST(PanelCount, TruncatesQuotientTowardZero)
{
    for (const Count& c : counts)
        EXPECT_EQ(panel_count(c.x1, c.x2), c.n) << c.x1 << " to " << c.x2;
}

struct Exact {
    std::int32_t k;
    double x1;
    double x2;
    double want;
};

// Functions 2 and 3 use no exp or sin, so their sums are fixed to the last bit by the order
// of the operations: left end, middle times 4, right end, each panel on its own.
constexpr Exact exact[] = {
    {2, 0.0, 1.0, 0x1.921fb542edf74p+1},  // 3.141592652969786
    {2, -1.0, 1.0, 0x1.921fb542edf7p+2},
    {3, 0.0, 1.0, -0x1.aaaaaaaaaaaacp+0},
    {3, 0.0, 0.3, -0x1.96de8ca11bfd5p-2},
    {3, 0.0, 0.25, -0x1.96de8ca11bfd5p-2},
    {3, 0.0, 1.2, -0x1.c19f0fb38a95p+0},
};

TEST(Integrate, SumsInTheGivenOrder)
{
    for (const Exact& e : exact)
        EXPECT_EQ(bits(integrate(e.x1, e.x2, e.k)), bits(e.want))
            << "k=" << e.k << " " << e.x1 << " to " << e.x2 << " gave " << integrate(e.x1, e.x2, e.k);
}

struct Shown {
    std::int32_t k;
    double x1;
    double x2;
    double shown;  // the six-decimal value the result line shows
};

constexpr Shown shown[] = {
    {1, 0.0, 1.0, 0.264241},
    {1, 0.0, 10.0, 0.999500},
    {3, 0.0, 0.1, -0.199667},
    {3, 0.0, 0.7, -1.128000},
    {4, 0.0, 1.0, 0.301169},
    {4, 0.0, 3.141592653589793, 3.138900},
    {5, 0.0, 1.0, 3.413448},
    {5, -3.0, 3.0, 9.973003},
    // The constant 6.283184 makes this 10.000001 rather than 10.000000.
    {5, -10.0, 10.0, 10.000001},
};

TEST(Integrate, MatchesPrintedValues)
{
    for (const Shown& s : shown)
        EXPECT_NEAR(integrate(s.x1, s.x2, s.k), s.shown, 5e-7)
            << "k=" << s.k << " " << s.x1 << " to " << s.x2;
}

struct Zero {
    std::int32_t k;
    double x1;
    double x2;
};

// No panel, or the zero function: the result is +0.0, never negated for reversed limits.
constexpr Zero zeros[] = {
    {1, 1.0, 0.0},
    {2, 0.5, 0.6},
    {3, 2.0, 2.0},
    {0, 0.0, 1.0},
    {6, 0.0, 1.0},
    {-1, 0.0, 1.0},
    {3, 0.0, -214748364.0},
    {3, nan, 1.0},
    {3, 0.0, inf},
    {7, 0.0, 5e17},
};

TEST(Integrate, GivesZeroWithoutPanels)
{
    for (const Zero& z : zeros)
        EXPECT_EQ(bits(integrate(z.x1, z.x2, z.k)), bits(0.0))
            << "k=" << z.k << " " << z.x1 << " to " << z.x2;
}

TEST(Integrate, OverflowShowsAsInfinity)
{
    EXPECT_EQ(integrate(-720.0, -719.0, 1), -inf);
}

}  // namespace
