// The fixed-width path of format_fixed6 against the exact big-integer path, byte for byte.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/text/format_exact.h"
#include "console/text/format_fast.h"
#include "tests/support/test_support.h"

namespace {

// How many values each random sweep draws; the long build draws more, from other seeds.
constexpr int sweep_count = 100000 * test::long_run_scale;
constexpr std::uint64_t seed = 100000 * test::long_run_scale;

// The fast path's range: zero and every finite |v| below 2^60.
bool in_fast_range(double v)
{
    return std::fabs(v) < 0x1p60;
}

// Checks that the fast path takes v exactly when it lies in its range, and then writes the
// exact path's bytes; returns whether it did.
bool agrees(double v)
{
    Fixed6 fast{};
    bool took = format_fixed6_fast(v, fast);
    std::string want(format_fixed6_exact(v).view());
    EXPECT_EQ(took, in_fast_range(v)) << test::hex(v);
    if (!took)
        return !in_fast_range(v);
    std::string got(fast.view());
    EXPECT_EQ(got, want) << test::hex(v);
    return got == want;
}

// Checks v, its negative and count doubles on either side of both.
void agrees_around(double v, int count)
{
    double lo = v, hi = v;
    agrees(v);
    agrees(-v);
    for (int i = 0; i < count; ++i) {
        lo = std::nextafter(lo, -INFINITY);
        hi = std::nextafter(hi, INFINITY);
        for (double x : {lo, hi, -lo, -hi})
            agrees(x);
    }
}

TEST(FormatFixed6Fast, MatchesExactOnTheValueTable)
{
    // The values of the formatter's table of worked cases.
    const double table[] = {
        0x1p+0, -0x1.6aaaaaaaaaaabp-1, 0x1.921fb54442d18p+1, 0x1p-7, -0x1p-7, 0x1p-1,
        0x1.f9ad85dfa871ap-4, 0x1.ff4fd6d7e889cp-10, 0x1.900000218def4p+6, 0x1.3ffffef39085fp+3,
        0x1.00000431bde83p+1, 0x1.92a737110e453p-20, 0x1.92a737110e454p-20, 0x1.ffffef39085f5p-1,
        0x1.e847fffffef39p+19, 0x1.0c6f7a0b5ed8dp-21, 0x1.421f5f40d8376p-21, -0x1.421f5f40d8376p-21,
        -0x1.ad7f29abcaf48p-22, -0x1.12e0be826d695p-30, 0x1.0c6f7a0b5ed8dp-20, -0x1.0c6f7a0b5ed8dp-20,
        0x1.2d687e3df217fp+20, 0x1.6fee0e1a9e065p+33, 0x1.cbe991a14587ep+36, 0x1.fffffffffffffp+51,
        0x1p+52, 0x1p+53, 0x1.1c37937e08000p+53, 0x1p+57, 0x1p+59, 0x1p+60, 0x1p+63,
        0x1.52d02c7e14af6p+76, 0x0.0000000000001p-1022, -0x0.0000000000001p-1022,
        0x0.fffffffffffffp-1022, 0x1p-1022, -0x1.fffffffffffffp-1022, 0.0, -0.0, DBL_MAX, -DBL_MAX,
        0x1.7688bb5394c25p+325, 0x1.cbe991a140400p+36, INFINITY, -INFINITY, NAN,
    };
    for (double v : table)
        agrees(v);
}

TEST(FormatFixed6Fast, TakesNothingOutsideItsRange)
{
    Fixed6 out{};
    const double outside[] = {0x1p60, -0x1p60, 0x1.0000000000001p60, 1e300, DBL_MAX, INFINITY, -INFINITY, NAN};
    for (double v : outside)
        EXPECT_FALSE(format_fixed6_fast(v, out)) << test::hex(v);
    EXPECT_TRUE(format_fixed6_fast(std::nextafter(0x1p60, 0.0), out));
}

TEST(FormatFixed6Fast, MatchesExactAtEveryBinadeBoundary)
{
    // Both ends of every binade the fast path covers, and those next to its bounds.
    for (int p = -30; p <= 62; ++p)
        agrees_around(std::ldexp(1.0, p), 3);
}

TEST(FormatFixed6Fast, MatchesExactAtPowersOfTen)
{
    // Where the count of digits changes, and where the 17-digit string carries into a new digit.
    for (int k = -9; k <= 19; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "1e%d", k);
        agrees_around(std::strtod(text, nullptr), 4);
        std::snprintf(text, sizeof text, "9.9999999999999999e%d", k - 1);  // 17 nines then carry
        agrees_around(std::strtod(text, nullptr), 4);
        std::snprintf(text, sizeof text, "9.99999999999999949e%d", k - 1);
        agrees_around(std::strtod(text, nullptr), 4);
    }
}

TEST(FormatFixed6Fast, MatchesExactNearSixthDecimalTies)
{
    std::mt19937_64 rng(seed + 1);
    // Exact binary ties: k / 2^7 has a 5 in its seventh decimal for odd k.
    for (int k = -2000; k <= 2000; ++k)
        agrees(std::ldexp(static_cast<double>(k), -7));
    // The doubles around n + 0.5 millionths, with n of up to 16 digits.
    for (int i = 0; i < sweep_count / 10; ++i) {
        std::uint64_t scale = std::uint64_t{1} << (rng() % 54);
        double n = static_cast<double>(rng() % scale);
        agrees_around((n + 0.5) / 1e6, 3);
    }
}

TEST(FormatFixed6Fast, MatchesExactNearSeventeenthDigitTies)
{
    // The doubles around 18-digit decimals ending in 5, from 1e-8 to 1e19.
    std::mt19937_64 rng(seed + 2);
    for (int i = 0; i < sweep_count / 10; ++i) {
        std::uint64_t d17 = 10000000000000000u + rng() % 90000000000000000u;
        int exp10 = static_cast<int>(rng() % 28) - 9;
        char text[64];
        std::snprintf(text, sizeof text, "0.%llu5e%d", static_cast<unsigned long long>(d17), exp10);
        agrees_around(std::strtod(text, nullptr), 2);
    }
    // Exact 18-digit halves: short binary fractions with 18 significant digits.
    for (int i = 0; i < sweep_count / 10; ++i) {
        double m = static_cast<double>(rng() >> 24);  // 40 bits
        agrees(std::ldexp(m, -6));
        agrees(std::ldexp(m + 1, -14));
    }
}

TEST(FormatFixed6Fast, MatchesExactOnRandomValuesInRange)
{
    std::mt19937_64 rng(seed + 3);
    std::uniform_real_distribution<double> small(-10.0, 10.0);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    for (int i = 0; i < sweep_count; ++i) {
        agrees(small(rng));
        agrees(wide(rng));
        // Every binade from 2^-30 to 2^61, random mantissa and sign.
        std::uint64_t biased = 1023 - 30 + rng() % 92;
        agrees(test::from_bits((rng() & 0x800FFFFFFFFFFFFFu) | biased << 52));
    }
}

TEST(FormatFixed6Fast, MatchesExactOnRandomBitPatterns)
{
    std::mt19937_64 rng(seed + 4);
    for (int i = 0; i < sweep_count / 4; ++i)
        agrees(test::from_bits(rng()));
}

TEST(FormatFixed6Fast, DivisionByPowersOfTenIsExactUpToItsBound)
{
    // Every power 10^k the fast path divides by, at the multiples of it next to the quotients
    // that change, at the largest numerator allowed, and on random numerators below 2^60.
    constexpr std::uint64_t bound = std::uint64_t{1} << 60;
    std::mt19937_64 rng(seed + 7);
    std::uint64_t d = 1;
    for (int k = 1; k <= 18; ++k) {
        d *= 10;
        std::vector<std::uint64_t> numerators = {0, 1, d - 1, d, d + 1, bound - 1, bound - d, bound - d - 1};
        for (std::uint64_t j = bound / d; j > 0; j /= 3) {
            numerators.push_back(j * d - 1);
            numerators.push_back(j * d);
        }
        for (int i = 0; i < sweep_count / 100; ++i)
            numerators.push_back(rng() % bound);
        for (std::uint64_t n : numerators)
            ASSERT_EQ(divide_by_pow10(n, k), n / d) << n << " / 10^" << k;
    }
}

TEST(FormatFixed6Fast, WideProductMatchesItsPortableForm)
{
    // The 128-bit type, where there is one, against the form from 32-bit halves, over the
    // operands the formatter uses: a < 2^53, b < 2^59, results below 2^64.
    std::mt19937_64 rng(seed + 5);
    for (int i = 0; i < sweep_count; ++i) {
        std::uint64_t a = rng() >> (11 + rng() % 40);
        std::uint64_t b = rng() >> (5 + rng() % 50);
        int width = std::bit_width(a) + std::bit_width(b);  // a * b < 2^width
        int shift = static_cast<int>(rng() % 128) - 127;
        if (width + shift > 64)
            shift = 64 - width;
        ASSERT_EQ(scaled_product(a, b, shift), scaled_product_portable(a, b, shift))
            << a << " " << b << " " << shift;
    }
}

}  // namespace
