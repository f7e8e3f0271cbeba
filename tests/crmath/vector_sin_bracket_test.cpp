#include "crmath/crmath.h"
#include "crmath/vector_math_internal.h"
#include "tests/support/test_support.h"
#include "tests/crmath/vector_test_support.h"

#include <gtest/gtest.h>

#include <mpfr.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// The vector sine's error bound checked with MPFR: wherever the kernel calls a lane fast, the
// interval its rounding test brackets holds the true sin x. The bit-identity tests only see the
// decided lanes agree with cr_sin; a bound too small by a little would still pass them on almost
// every argument.

namespace {

using test::hex;
using test::uniform;
using vector_math::Path;
using vector_math_internal::SinBracket;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Returns whether hi + lo_minus <= sin x <= hi + lo_plus: sin x rounded down and up at 300 bits
// brackets the true value, and 2200 bits hold the sum of any two doubles exactly, so that a false
// result is never a rounding artefact of the check itself.
bool brackets_sin(double x, const SinBracket& b)
{
    mpfr_t a, down, up, low, high;
    mpfr_inits2(300, a, down, up, static_cast<mpfr_ptr>(nullptr));
    mpfr_inits2(2200, low, high, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_sin(down, a, MPFR_RNDD);
    mpfr_sin(up, a, MPFR_RNDU);
    mpfr_set_d(low, b.hi, MPFR_RNDN);
    mpfr_add_d(low, low, b.lo_minus, MPFR_RNDN);
    mpfr_set_d(high, b.hi, MPFR_RNDN);
    mpfr_add_d(high, high, b.lo_plus, MPFR_RNDN);
    bool inside = mpfr_lessequal_p(low, down) != 0 && mpfr_lessequal_p(up, high) != 0;
    mpfr_clears(a, down, up, low, high, static_cast<mpfr_ptr>(nullptr));
    return inside;
}

// Checks the enclosures of path p for every argument in xs that the kernel calls fast; reports the
// first few misses and their count, and expects at least min_fast_share of xs called fast (so that
// the check is not vacuous).
void expect_brackets(Path p, const std::vector<double>& xs, double min_fast_share)
{
    test::expect_brackets_hold(
        vector_math_internal::sin_brackets, p, xs, [](const SinBracket& b) { return b.fast; }, brackets_sin,
        [](double x, const SinBracket& b) {
            return "sin(" + hex(x) + ") lies outside " + hex(b.hi) + " + [" + hex(b.lo_minus) + ", " +
                   hex(b.lo_plus) + "]";
        },
        min_fast_share);
}

// Arguments per random band: 2 10^4 in the default run, 1.6 10^6 in the long one.
constexpr std::size_t kRandomCount = 20000 * test::long_run_scale;

using VectorSinBracket = test::OnPath;

INSTANTIATE_TEST_SUITE_P(Paths, VectorSinBracket, testing::Values(Path::avx2, Path::avx512),
                         test::path_label);

TEST(VectorSinBracketScalar, TheScalarPathHasNoBracket)
{
    double x = 1.0;
    SinBracket b;
    EXPECT_FALSE(vector_math_internal::sin_brackets(&x, &b, 1, Path::scalar));
}

TEST_P(VectorSinBracket, HoldsOnRandomArgumentsPerBand)
{
    struct Band {
        double lo;
        double hi;
    };
    for (Band band : {Band{0.0, 10.0}, Band{-2 * std::numbers::pi, 2 * std::numbers::pi}, Band{1e3, 1e6},
                      Band{1e6, 1e8}, Band{-0x1p27, -0x1p26}}) {
        SCOPED_TRACE(testing::Message() << "[" << band.lo << ", " << band.hi << "]");
        expect_brackets(GetParam(), uniform(21, band.lo, band.hi, kRandomCount), 0.99);
    }
}

// k = 0: small magnitudes from 2^-26 up to pi/32, where r = x and the table gives S = 0, C = 1.
TEST_P(VectorSinBracket, HoldsOnLogUniformSmallArguments)
{
    expect_brackets(GetParam(), test::log_uniform(22, -26.0, -3.4, kRandomCount), 0.99);
}

// Near the table points m pi/16 (among them the multiples of pi/2 and pi, where r is small and
// the sine is small too) and near the odd multiples of pi/32, where the table index changes: for m
// log-uniform below 2^29, the nearest double, its neighbours up to 3 ulps away and points 2^-30
// and 2^-20 away (relative), both signs.
TEST_P(VectorSinBracket, HoldsNearTheTablePoints)
{
    std::mt19937_64 gen(23);
    std::uniform_real_distribution<double> exponent(0.0, 29.0);
    std::vector<double> xs;
    for (std::size_t i = 0; i < 1000; ++i) {
        double m = std::floor(std::exp2(exponent(gen)));
        double x = i % 2 == 0 ? m * (std::numbers::pi / 16) : (2 * m + 1) * (std::numbers::pi / 32);
        for (double v : {x, x * (1 + 0x1p-30), x * (1 - 0x1p-30), x * (1 + 0x1p-20), x * (1 - 0x1p-20)}) {
            double down = v;
            double up = v;
            for (int ulps = 0; ulps < 3; ++ulps) {
                down = std::nextafter(down, -kInf);
                up = std::nextafter(up, kInf);
            }
            for (double w : {down, v, up, -v})
                xs.push_back(w);
        }
    }
    expect_brackets(GetParam(), xs, 0.5);
}

// Below 2^-26 the kernel's bracket is not fast, and the vector path answers sin x = x itself
// rather than leaving those lanes to cr_sin: none of them falls back, in vectors of tiny
// arguments only and mixed with ordinary ones, whose count is that of the ordinary ones alone.
TEST_P(VectorSinBracket, TinyArgumentsNeverFallBack)
{
    std::mt19937_64 gen(24);
    std::uniform_real_distribution<double> exponent(-1074.0, -26.0);
    std::vector<double> tiny(4000);
    for (double& x : tiny) {
        x = std::exp2(std::floor(exponent(gen)));
        x = (gen() & 1) != 0 ? -x : x;
    }
    tiny[0] = 0.0;
    tiny[1] = -0.0;
    tiny[2] = 0x1.fffffffffffffp-27;
    tiny[3] = -0x1p-1074;
    EXPECT_EQ(vector_math_internal::sin_fallbacks(tiny.data(), tiny.size(), GetParam()), 0u);
    std::vector<double> ordinary = uniform(25, 0.0, 10.0, tiny.size());
    std::vector<double> mixed;
    std::size_t ordinary_fallbacks = 0;
    for (std::size_t i = 0; i < tiny.size(); ++i) {
        bool is_tiny = (i / 3) % 2 == 0;
        mixed.push_back(is_tiny ? tiny[i] : ordinary[i]);
        if (!is_tiny)
            ordinary_fallbacks += vector_math_internal::sin_fallbacks(&ordinary[i], 1, GetParam());
    }
    EXPECT_EQ(vector_math_internal::sin_fallbacks(mixed.data(), mixed.size(), GetParam()), ordinary_fallbacks);
}

TEST_P(VectorSinBracket, HoldsOnHardCases)
{
    test::HardCases hard = test::load_hard_cases("sin");
    ASSERT_EQ(hard.error, "");
    ASSERT_GT(hard.all.size(), 1000u);
    expect_brackets(GetParam(), hard.all, 0.0);
}

}  // namespace
