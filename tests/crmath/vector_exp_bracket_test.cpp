#include "crmath/crmath.h"
#include "crmath/vector_math_internal.h"
#include "tests/support/test_support.h"
#include "tests/crmath/vector_test_support.h"

#include <gtest/gtest.h>

#include <mpfr.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The vector exp's error bound checked with MPFR: for every argument, the interval its rounding
// test brackets holds the true exp(x) / 2^e. The bit-identity tests only see the decided lanes
// agree with cr_exp; a bound too small by a little would still pass them on almost every argument.

namespace {

using test::hex;
using test::uniform;
using vector_math::Path;
using vector_math_internal::ExpBracket;

// The edge of the vector fast range: brackets are defined for |x| < 708.
constexpr double kRangeEnd = 708.0;

// Returns whether h + low <= exp(x) / 2^e <= h + high, decided with directed roundings at 300
// bits, so that a false result is never a rounding artefact of the check itself.
bool brackets_exp(double x, const ExpBracket& b)
{
    mpfr_t v_down, v_up, low, high;
    mpfr_inits2(300, v_down, v_up, low, high, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(v_down, x, MPFR_RNDN);
    mpfr_exp(v_down, v_down, MPFR_RNDD);
    mpfr_div_2si(v_down, v_down, b.e, MPFR_RNDD);
    mpfr_set_d(v_up, x, MPFR_RNDN);
    mpfr_exp(v_up, v_up, MPFR_RNDU);
    mpfr_div_2si(v_up, v_up, b.e, MPFR_RNDU);
    mpfr_set_d(low, b.h, MPFR_RNDN);
    mpfr_add_d(low, low, b.low, MPFR_RNDU);
    mpfr_set_d(high, b.h, MPFR_RNDN);
    mpfr_add_d(high, high, b.high, MPFR_RNDD);
    bool inside = mpfr_lessequal_p(low, v_down) != 0 && mpfr_lessequal_p(v_up, high) != 0;
    mpfr_clears(v_down, v_up, low, high, static_cast<mpfr_ptr>(nullptr));
    return inside;
}

// Checks the brackets of path p for every argument in xs; reports the first few misses and their
// count.
void expect_brackets(Path p, const std::vector<double>& xs)
{
    test::expect_brackets_hold(
        vector_math_internal::exp_brackets, p, xs, [](const ExpBracket&) { return true; }, brackets_exp,
        [](double x, const ExpBracket& b) {
            return "exp(" + hex(x) + ") / 2^" + std::to_string(b.e) + " lies outside " + hex(b.h) + " + [" +
                   hex(b.low) + ", " + hex(b.high) + "]";
        },
        1.0);
}

// Arguments per random band: 2 10^4 in the default run, 1.6 10^6 in the long one.
constexpr std::size_t kRandomCount = 20000 * test::long_run_scale;

using VectorExpBracket = test::OnPath;

INSTANTIATE_TEST_SUITE_P(Paths, VectorExpBracket, testing::Values(Path::avx2, Path::avx512),
                         test::path_label);

TEST(VectorExpBracketScalar, TheScalarPathHasNoBracket)
{
    double x = 1.0;
    ExpBracket b;
    EXPECT_FALSE(vector_math_internal::exp_brackets(&x, &b, 1, Path::scalar));
}

TEST_P(VectorExpBracket, HoldsOnRandomArgumentsPerBand)
{
    struct Band {
        double lo;
        double hi;
    };
    for (Band band : {Band{-20.0, 0.0}, Band{-1.0, 1.0}, Band{-700.0, 700.0},
                      Band{-kRangeEnd, -700.0}, Band{700.0, kRangeEnd}}) {
        SCOPED_TRACE(testing::Message() << "[" << band.lo << ", " << band.hi << "]");
        std::vector<double> xs = uniform(11, band.lo, band.hi, kRandomCount);
        // The end of the range itself is outside it.
        for (double& x : xs) {
            if (std::fabs(x) >= kRangeEnd)
                x = 0.0;
        }
        expect_brackets(GetParam(), xs);
    }
}

// Small magnitudes down to subnormals: k = 0 and d = x, or a few steps of ln2 / 256.
TEST_P(VectorExpBracket, HoldsOnLogUniformSmallArguments)
{
    expect_brackets(GetParam(), test::log_uniform(12, -1074.0, 9.4, kRandomCount));
}

// Every table entry j at both ends of the reduced range and in its middle: x = k ln2 / 256 + t D
// for k = 256 e + j over a few e, t in (-1, 1), |d| <= D = ln2 / 512.
TEST_P(VectorExpBracket, HoldsAtTheEndsOfEveryReducedInterval)
{
    constexpr double kStep = 0x1.62e42fefa39efp-9;  // ln2 / 256
    std::vector<double> xs;
    for (int e : {-1021, -300, -5, -1, 0, 1, 7, 400, 1021}) {
        for (int j = 0; j < 256; ++j) {
            double k = 256.0 * e + j;
            for (double t : {-0.99999, -0.9, -0.5, -1e-6, 0.0, 1e-6, 0.5, 0.9, 0.99999}) {
                double x = k * kStep + t * (kStep / 2);
                if (std::fabs(x) < kRangeEnd)
                    xs.push_back(x);
            }
        }
    }
    ASSERT_GT(xs.size(), 15000u);
    expect_brackets(GetParam(), xs);
}

TEST_P(VectorExpBracket, HoldsOnHardCases)
{
    test::HardCases hard = test::load_hard_cases("exp");
    ASSERT_EQ(hard.error, "");
    std::vector<double> xs;
    for (double x : hard.all) {
        if (std::fabs(x) < kRangeEnd)
            xs.push_back(x);
    }
    ASSERT_GT(xs.size(), 1000u);
    expect_brackets(GetParam(), xs);
}

}  // namespace
