#include "crmath/exp/cr_exp_internal.h"
#include "crmath/crmath.h"
#include "tests/support/mpfr_oracle.h"
#include "tests/crmath/math_test_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using test::bits;
using test::from_bits;
using test::hex;

using test::log_uniform_draws;
using test::uniform_draws;

// Compares f against the MPFR reference bit for bit over the arguments, reporting the first few
// mismatches and their count.
template <typename Next>
void expect_matches_oracle(double (*f)(double), std::int64_t count, Next next)
{
    EXPECT_EQ(test::count_mismatches(oracle::exp_rn, {{"exp", f}}, count, next), 0) << "of " << count;
}

#ifndef SIMPSON_LONG_RUN

// Returns |h + l - exp(x) / 2^e| of the fast path's approximation, with or without fused
// multiply-adds, computed with MPFR at 300 bits.
double approx_error(double x, bool fused)
{
    cr_exp_internal::ExpApprox a = cr_exp_internal::approx(x, fused);
    mpfr_t v, s;
    mpfr_init2(v, 300);
    mpfr_init2(s, 300);
    mpfr_set_d(v, x, MPFR_RNDN);
    mpfr_exp(v, v, MPFR_RNDN);
    mpfr_div_2si(v, v, a.e, MPFR_RNDN);
    mpfr_set_d(s, a.h, MPFR_RNDN);
    mpfr_add_d(s, s, a.l, MPFR_RNDN);
    mpfr_sub(v, v, s, MPFR_RNDN);
    double err = std::fabs(mpfr_get_d(v, MPFR_RNDN));
    mpfr_clear(v);
    mpfr_clear(s);
    return err;
}

// Checks the fast approximation's error against its bound on 60000 arguments.
void expect_approx_within_bound(bool fused)
{
    const double bound = cr_exp_internal::approx_error_bound();
    auto uniform = uniform_draws(21, -745.1, 709.7);
    auto small = log_uniform_draws(22, -54, 0);
    double worst = 0.0;
    double worst_x = 0.0;
    for (int i = 0; i < 60000; ++i) {
        double x = (i & 1) != 0 ? uniform() : small();
        double err = approx_error(x, fused);
        if (err > worst) {
            worst = err;
            worst_x = x;
        }
    }
    EXPECT_LE(worst, bound) << "at x = " << hex(worst_x) << (fused ? " (fused)" : "");
    std::printf("largest error of the %s fast approximation: %.3g = %.3f of the bound\n",
                fused ? "fused" : "unfused", worst, worst / bound);
}

TEST(CrExp, FastApproximationStaysWithinItsBound)
{
    // The rounding test relies on this bound; a slip in the fast path's arithmetic shows up here
    // long before it shows up as a wrongly rounded result.
    expect_approx_within_bound(false);
    if (cr_exp_internal::fused_available()) {
        expect_approx_within_bound(true);
    }
}

TEST(CrExp, PathWithoutFmaMatchesOracle)
{
    // cr_exp picks fused multiply-adds where the processor has them; the other version must give
    // the same bits.
    expect_matches_oracle(cr_exp_internal::without_fma, 200000, uniform_draws(23, -745.2, 709.8));
    expect_matches_oracle(cr_exp_internal::without_fma, 100000, log_uniform_draws(24, -60, 0));
}

TEST(CrExp, SpecialValuesAndThresholds)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x;
        double want;
    };
    const Case cases[] = {
        {0.0,                       1.0},
        {-0.0,                      1.0},
        {inf,                       inf},
        {-inf,                      0.0},
        {0x1p-1074,                 1.0},
        {-0x1p-1074,                1.0},
        {0x1.fffffffffffffp-1023,   1.0},
        {-0x1.fffffffffffffp-1023,  1.0},
        {0x1p-1022,                 1.0},
        {DBL_MAX,                   inf},
        {-DBL_MAX,                  0.0},
        {0x1.62e42fefa39efp+9,      0x1.fffffffffff2ap+1023},
        {0x1.62e42fefa39fp+9,       inf},
        {-0x1.6232bdd7abcd2p+9,     0x1.000000000007cp-1022},
        {-0x1.6232bdd7abcd3p+9,     0x0.ffffffffffe7cp-1022},
        {-0x1.74910d52d3051p+9,     0x1p-1074},
        {-0x1.74910d52d3052p+9,     0.0},
        {-0x1p-54,                  1.0},
        {0x1p-54,                   1.0},
        {-0x1p-53,                  0x1.fffffffffffffp-1},
        {1.0,                       0x1.5bf0a8b145769p+1},
        {-1.0,                      0x1.78b56362cef38p-2},
    };
    for (const Case& c : cases) {
        double got = cr_exp(c.x);
        EXPECT_EQ(bits(got), bits(c.want)) << "exp(" << hex(c.x) << ") gave " << hex(got);
        EXPECT_EQ(bits(got), bits(oracle::exp_rn(c.x))) << "oracle disagrees at " << hex(c.x);
    }
}

TEST(CrExp, NanGivesNan)
{
    const double nans[] = {std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::signaling_NaN(),
                           from_bits(0x7ff0000000000001), from_bits(0xfff8000000000001)};
    for (double x : nans) {
        EXPECT_TRUE(std::isnan(cr_exp(x))) << hex(x);
    }
}

TEST(CrExp, MatchesOracleOnUniformArguments)
{
    expect_matches_oracle(cr_exp, 500000, uniform_draws(1, -745.2, 709.8));
}

TEST(CrExp, MatchesOracleOnSmallArguments)
{
    expect_matches_oracle(cr_exp, 500000, log_uniform_draws(2, -60, 0));
}

TEST(CrExp, MatchesOracleOnSubnormalResults)
{
    expect_matches_oracle(cr_exp, 100000, uniform_draws(3, -745.14, -708.39));
}

TEST(CrExp, MatchesOracleNearOverflow)
{
    expect_matches_oracle(cr_exp, 20000, uniform_draws(4, 708.0, 709.8));
}

TEST(CrExp, MatchesOracleAroundRangeEdges)
{
    // 2000 consecutive doubles around each edge where cr_exp switches between ways of rounding:
    // overflow, the last normal result, zero, the subnormal quantum growing from 2^-52 to 2^-51
    // and from 1 to 2 units of 2^e (k = -1022 * 256 - 1/2 and -1074 * 256 - 1/2 in the
    // reduction), the ends of the main range and of the shortcut for tiny arguments.
    const double edges[] = {0x1.62e42fefa39fp+9,   -0x1.6232bdd7abcd2p+9, -0x1.74910d52d3052p+9,
                            -0x1.6232ea3431cb1p+9, -0x1.743880a35d1a2p+9, 708.0,
                            -708.0,                0x1p-54,                -0x1p-54};
    for (double edge : edges) {
        double x = edge;
        for (int i = 0; i < 1000; ++i) {
            x = std::nextafter(x, -INFINITY);
        }
        expect_matches_oracle(cr_exp, 2000, [&] { return x = std::nextafter(x, INFINITY); });
    }
}

TEST(CrExp, AccuratePathMatchesOracle)
{
    // The accurate path alone, on arguments the fast path nearly always decides itself.
    expect_matches_oracle(cr_exp_internal::accurate, 20000, uniform_draws(5, -745.13, 709.78));
    expect_matches_oracle(cr_exp_internal::accurate, 20000, log_uniform_draws(6, -54, 0));
}

TEST(CrExp, MatchesOracleOnHardArguments)
{
    const test::HardCases hard = test::load_hard_cases("exp");
    ASSERT_EQ(hard.error, "");
    // Every case near a midpoint, and the directed ones the file keeps: a cut file fails here.
    ASSERT_EQ(hard.nearest.size(), 69680u);
    ASSERT_EQ(hard.directed.size(), 3949u);
    const std::vector<double>& args = hard.all;
    std::size_t i = 0;
    expect_matches_oracle(cr_exp, static_cast<std::int64_t>(args.size()), [&] { return args[i++]; });
    i = 0;
    expect_matches_oracle(cr_exp_internal::without_fma, static_cast<std::int64_t>(args.size()),
                          [&] { return args[i++]; });
    std::int64_t slow = 0;
    for (double x : args) {
        slow += cr_exp_internal::fast_path_decides(x) ? 0 : 1;
    }
    std::printf("hard arguments: %zu, accurate path taken by %lld\n", args.size(),
                static_cast<long long>(slow));
}

#else

// 1.25 million random arguments per unit of the long-run scale: 10^8 at a scale of 80.
constexpr std::int64_t unit = test::long_run_scale;

TEST(CrExpLong, MatchesOracleOnUniformArguments)
{
    expect_matches_oracle(cr_exp, 750000 * unit, uniform_draws(11, -745.2, 709.8));
}

TEST(CrExpLong, MatchesOracleOnSmallArguments)
{
    expect_matches_oracle(cr_exp, 375000 * unit, log_uniform_draws(12, -60, 0));
}

TEST(CrExpLong, MatchesOracleOnSubnormalResults)
{
    expect_matches_oracle(cr_exp, 125000 * unit, uniform_draws(13, -745.14, -708.39));
}

#endif

}  // namespace
