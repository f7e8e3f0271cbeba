#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "integration/integration.h"
#include "tests/support/test_support.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using test::bits;

struct Value {
    double x;
    std::int32_t k;
    double want;
};

// Values that fix each integrand's operations and constants, exact to the last bit.
constexpr Value values[] = {
    {0.0, 1, 0.0},
    {0.0, 2, 4.0},
    {0.0, 3, -2.0},
    {0.0, 4, 0.0},
    // 10 / sqrt(6.283184): the constant is not 2*pi, whose value would be 0x1.fea5680c943e6p+1.
    {0.0, 5, 0x1.fea56b87c24d7p+1},
    {-0.0, 5, 0x1.fea56b87c24d7p+1},
    {1.0, 1, 0.36787944117144233},
    {1.0, 2, 2.0},
    {1.0, 3, -1.0},
    {2.0, 3, 2.0},
    {-3.0, 2, 0.4},
    // Far out: function 2 underflows gently to zero, never a NaN; exp overflows to infinity.
    {1e200, 2, 0.0},
    {-1e200, 2, 0.0},
    {-720.0, 1, -inf},
    {800.0, 1, 0.0},
    {inf, 1, nan},  // exp(-inf) * inf is 0 * inf
    {-inf, 2, 0.0},
    {2e154, 3, inf},
    {-40.0, 5, 0.0},
};

TEST(Integrand, GivesExactValues)
{
    for (const Value& v : values) {
        double got = f(v.x, v.k);
        if (std::isnan(v.want))
            EXPECT_TRUE(std::isnan(got)) << "f(" << v.x << ", " << v.k << ")";
        else
            EXPECT_EQ(bits(got), bits(v.want)) << "f(" << v.x << ", " << v.k << ") = " << got;
    }
}

TEST(Integrand, OutOfRangeNumberGivesPositiveZeroEverywhere)
{
    const std::int32_t ks[] = {0, 6, -1, 100, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()};
    const double xs[] = {0.0, -0.0, 1.0, -720.0, 1e300, inf, -inf, nan};
    for (std::int32_t k : ks)
        for (double x : xs)
            EXPECT_EQ(bits(f(x, k)), bits(0.0)) << "f(" << x << ", " << k << ")";
}

TEST(Integrand, NanArgumentGivesNan)
{
    for (std::int32_t k = 1; k <= 5; ++k)
        EXPECT_TRUE(std::isnan(f(nan, k))) << "k = " << k;
}

TEST(Integrand, SineOfInfinityGivesNan)
{
    EXPECT_TRUE(std::isnan(f(inf, 4)));
    EXPECT_TRUE(std::isnan(f(-inf, 4)));
}

}  // namespace
