#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gmp.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "console/text/format.h"
#include "tests/support/test_support.h"

namespace {

std::string text_of(double v)
{
    return std::string(format_fixed6(v).view());
}

using test::from_bits;
using test::plus_one;

// ---------------------------------------------------------------------------------------------
// Independent exact reference: GMP's decimal expansion of the binary value, then the rule
// applied on decimal strings.

struct ExactDecimal {
    std::string digits;  // every significant digit of |v|, first one non-zero
    long exp;            // |v| = 0.digits x 10^exp
};

// Returns the complete decimal expansion of a finite non-zero v.
ExactDecimal exact_decimal(double v)
{
    int e2 = 0;
    double f = std::frexp(std::fabs(v), &e2);  // |v| = f * 2^e2, 0.5 <= f < 1
    auto m = static_cast<unsigned long>(std::ldexp(f, 53));
    long shift = e2 - 53;  // |v| = m * 2^shift exactly
    mpz_t n;
    mpz_init_set_ui(n, m);
    if (shift >= 0) {
        mpz_mul_2exp(n, n, static_cast<mp_bitcnt_t>(shift));
    } else {
        mpz_t p;
        mpz_init(p);
        mpz_ui_pow_ui(p, 5, static_cast<unsigned long>(-shift));
        mpz_mul(n, n, p);
        mpz_clear(p);
    }
    std::string s(mpz_sizeinbase(n, 10) + 2, '\0');
    mpz_get_str(s.data(), 10, n);
    s.resize(std::strlen(s.c_str()));
    mpz_clear(n);
    ExactDecimal r;
    r.exp = static_cast<long>(s.size()) + (shift < 0 ? shift : 0);
    r.digits = s;
    return r;
}

// Returns the text of the digit string s17 with exponent exp, six decimals rounded away from zero.
std::string reference_text(bool negative, std::string s17, long exp)
{
    std::string sign = negative ? "-" : "";
    long shown = exp + 6;
    if (shown < 0)
        return sign + "0.000000";
    std::string padded = s17 + std::string(static_cast<std::size_t>(shown) + 1, '0');
    std::string units = padded.substr(0, static_cast<std::size_t>(shown));  // value in 1e-6 units
    if (padded[static_cast<std::size_t>(shown)] >= '5')
        units = plus_one(units);
    if (units.size() < 7)
        units.insert(0, 7 - units.size(), '0');
    std::size_t first = units.find_first_not_of('0');
    // Leading zeros of the integer part beyond one go away.
    if (first == std::string::npos || first > units.size() - 7)
        first = units.size() - 7;
    units = units.substr(first);
    return sign + units.substr(0, units.size() - 6) + "." + units.substr(units.size() - 6);
}

// Returns the texts allowed for a finite v: the 17-digit string decided by the 18th digit, plus
// the other neighbour when |v| lies that close to an 18-digit halfway point.
std::vector<std::string> allowed_texts(double v)
{
    if (v == 0)
        return {"0.000000"};
    bool negative = std::signbit(v);
    ExactDecimal x = exact_decimal(v);
    std::string digits = x.digits + std::string(24, '0');
    std::string head = digits.substr(0, 17);
    std::string tail = digits.substr(17, 5);
    auto cut = [&](bool up) {
        std::string s = up ? plus_one(head) : head;
        long exp = x.exp;
        if (s.size() > 17) {
            s.resize(17);
            ++exp;
        }
        return reference_text(negative, s, exp);
    };
    std::vector<std::string> r{cut(tail[0] >= '5')};
    // Within 1e-5 units of the 17th digit of a halfway point: far inside one part in 10^21.
    if (tail == "50000" || tail == "49999")
        r.push_back(cut(tail[0] < '5'));
    return r;
}

// Checks one double against the reference.
void expect_matches_reference(double v)
{
    std::vector<std::string> want = allowed_texts(v);
    std::string got = text_of(v);
    bool ok = got == want[0] || (want.size() > 1 && got == want[1]);
    if (!ok)
        ADD_FAILURE() << "value " << std::hexfloat << v << " (bits " << std::hex
                      << std::bit_cast<std::uint64_t>(v) << "): got " << got << ", want "
                      << want[0];
}

// ---------------------------------------------------------------------------------------------

struct Case {
    double value;
    const char* text;
};

// Decimal numbers in the comments mean the double nearest to them.
const Case table[] = {
    {0x1p+0,                      "1.000000"},                          // 1
    {-0x1.6aaaaaaaaaaabp-1,       "-0.708333"},                         // -0.7083333333333334
    {0x1.921fb54442d18p+1,        "3.141593"},                          // pi
    {0x1p-7,                      "0.007813"},                          // 0.0078125, tie
    {-0x1p-7,                     "-0.007813"},                         // tie, negative
    {0x1p-1,                      "0.500000"},
    {0x1.f9ad85dfa871ap-4,        "0.123457"},                          // 0.1234565, just below a tie
    {0x1.ff4fd6d7e889cp-10,       "0.001951"},                          // 0.0019505, just below a tie
    {0x1.900000218def4p+6,        "100.000001"},                        // 100.0000005, just below a tie
    {0x1.3ffffef39085fp+3,        "9.999999"},                          // 9.9999995, below by more
    {0x1.00000431bde83p+1,        "2.000001"},                          // 2.0000004999999999
    {0x1.92a737110e453p-20,       "0.000001"},                          // 0.0000014999999999999999
    {0x1.92a737110e454p-20,       "0.000002"},                          // 0.0000015
    {0x1.ffffef39085f5p-1,        "1.000000"},                          // 0.9999995, new integer digit
    {0x1.e847fffffef39p+19,       "1000000.000000"},                    // 999999.9999995
    {0x1.0c6f7a0b5ed8dp-21,       "0.000000"},                          // 0.0000005
    {0x1.421f5f40d8376p-21,       "0.000001"},                          // 0.0000006, first shown digit
    {-0x1.421f5f40d8376p-21,      "-0.000001"},                         // -0.0000006
    {-0x1.ad7f29abcaf48p-22,      "-0.000000"},                         // -0.0000004
    {-0x1.12e0be826d695p-30,      "-0.000000"},                         // -1e-9 keeps its sign
    {0x1.0c6f7a0b5ed8dp-20,       "0.000001"},                          // 1e-6
    {-0x1.0c6f7a0b5ed8dp-20,      "-0.000001"},                         // -1e-6
    {0x1.2d687e3df217fp+20,       "1234567.890123"},                    // 1234567.8901234565
    {0x1.6fee0e1a9e065p+33,       "12345678901.234568"},                // 17 digits, six decimals
    {0x1.cbe991a14587ep+36,       "123456789012.345670"},               // the 6th decimal past the 17th digit
    {0x1.fffffffffffffp+51,       "4503599627370495.500000"},
    {0x1p+52,                     "4503599627370496.000000"},
    {0x1p+53,                     "9007199254740992.000000"},
    {0x1.1c37937e08000p+53,       "10000000000000000.000000"},          // 1e16
    {0x1p+57,                     "144115188075855870.000000"},         // 18th digit 2 dropped
    {0x1p+59,                     "576460752303423490.000000"},         // 18th digit 8 carries
    {0x1p+60,                     "1152921504606847000.000000"},
    {0x1p+63,                     "9223372036854775800.000000"},
    {0x1.52d02c7e14af6p+76,       "99999999999999992000000.000000"},    // 1e23
    {0x0.0000000000001p-1022,     "0.000000"},                          // smallest subnormal
    {-0x0.0000000000001p-1022,    "-0.000000"},
    {0x0.fffffffffffffp-1022,     "0.000000"},                          // largest subnormal
    {0x1p-1022,                   "0.000000"},                          // smallest normal
    {-0x1.fffffffffffffp-1022,    "-0.000000"},
};

TEST(FormatFixed6, MatchesTable)
{
    for (const Case& c : table)
        EXPECT_EQ(text_of(c.value), c.text) << std::hexfloat << c.value;
}

TEST(FormatFixed6, ZeroOfEitherSignShowsNoSign)
{
    EXPECT_EQ(text_of(0.0), "0.000000");
    EXPECT_EQ(text_of(-0.0), "0.000000");
}

TEST(FormatFixed6, LargestDoubleHasAll309IntegerDigits)
{
    std::string want = "17976931348623157" + std::string(292, '0') + ".000000";
    EXPECT_EQ(text_of(DBL_MAX), want);
    EXPECT_EQ(text_of(-DBL_MAX), "-" + want);
}

TEST(FormatFixed6, CarryOutOfSeventeenthDigitAddsIntegerDigit)
{
    // 9.99999999999999999769e97: seventeen 9s and an 18th digit of 7 become 1e98.
    EXPECT_EQ(text_of(0x1.7688bb5394c25p+325), "1" + std::string(98, '0') + ".000000");
}

TEST(FormatFixed6, TieAtEighteenthDigitMayGoEitherWay)
{
    // Exactly 123456789012.015625: 18 significant digits ending in 5.
    std::string got = text_of(0x1.cbe991a140400p+36);
    EXPECT_TRUE(got == "123456789012.015620" || got == "123456789012.015630") << got;
}

struct Special {
    std::uint64_t bits;
    const char* text;
};

const Special specials[] = {
    {0x7FF0000000000000u, "1.#INF00"},
    {0xFFF0000000000000u, "-1.#INF00"},
    {0xFFF8000000000000u, "-1.#IND00"},  // the NaN of an invalid operation
    {0x7FF8000000000000u, "1.#QNAN0"},   // same bits without the sign
    {0xFFF8000000000001u, "-1.#QNAN0"},
    {0x7FFFFFFFFFFFFFFFu, "1.#QNAN0"},
    {0xFFFC000000000000u, "-1.#QNAN0"},
    {0x7FF0000000000001u, "1.#SNAN0"},
    {0xFFF0000000000001u, "-1.#SNAN0"},
    {0x7FF7FFFFFFFFFFFFu, "1.#SNAN0"},
    {0xFFF4000000000000u, "-1.#SNAN0"},
};

TEST(FormatFixed6, InfinitiesAndNaNsByBitPattern)
{
    for (const Special& s : specials)
        EXPECT_EQ(text_of(from_bits(s.bits)), s.text) << std::hex << s.bits;
}

TEST(FormatFixed6, ReferenceAgreesWithTable)
{
    // Guards the reference itself before it judges the sweeps.
    for (const Case& c : table)
        EXPECT_EQ(allowed_texts(c.value)[0], c.text) << std::hexfloat << c.value;
    EXPECT_EQ(allowed_texts(-DBL_MAX)[0].size(), 317u);
}

// ---------------------------------------------------------------------------------------------
// Sweeps against the reference. Fixed seeds: a failure names the value, and reruns repeat it.

// How many doubles each sweep generator draws; the long-sweep build draws more.
constexpr int sweep_count = 25000 * test::long_run_scale;
// The seeds follow the count, so the long sweep draws other values than the default one.
constexpr std::uint64_t seed = sweep_count;

TEST(FormatFixed6Sweep, RandomBitPatternsOfEveryMagnitude)
{
    std::mt19937_64 rng(seed + 1);
    for (int i = 0; i < sweep_count; ++i) {
        double v = from_bits(rng());
        if (std::isfinite(v))
            expect_matches_reference(v);
    }
}

TEST(FormatFixed6Sweep, RandomValuesWhereDigitsShow)
{
    // Binary exponents from -24 to 100: from the sixth decimal up to beyond the 17th digit.
    std::mt19937_64 rng(seed + 2);
    for (int i = 0; i < sweep_count; ++i) {
        std::uint64_t frac = rng() >> 12;
        std::uint64_t biased = 1023 - 24 + rng() % 125;
        std::uint64_t sign = rng() & 1;
        expect_matches_reference(from_bits(sign << 63 | biased << 52 | frac));
    }
}

TEST(FormatFixed6Sweep, NearSixthDecimalTies)
{
    // The doubles around n + 0.5 millionths, where the cut to 17 digits decides the rounding.
    std::mt19937_64 rng(seed + 3);
    for (int i = 0; i < sweep_count / 8; ++i) {
        std::uint64_t scale = std::uint64_t{1} << (rng() % 44);
        double n = static_cast<double>(rng() % scale);
        double v = (n + 0.5) / 1e6;
        for (int step = 0; step < 4; ++step)
            v = std::nextafter(v, 0.0);
        for (int step = 0; step < 8; ++step) {
            expect_matches_reference(v);
            expect_matches_reference(-v);
            v = std::nextafter(v, INFINITY);
        }
    }
}

TEST(FormatFixed6Sweep, NearEighteenthDigitHalfwayPoints)
{
    // The doubles around 18-digit decimals ending in 5, of every decimal magnitude.
    std::mt19937_64 rng(seed + 4);
    for (int i = 0; i < sweep_count / 4; ++i) {
        std::uint64_t d17 = 10000000000000000u + rng() % 90000000000000000u;
        int exp10 = static_cast<int>(rng() % 630) - 340;  // 1e-323 to 1e307
        char text[64];
        std::snprintf(text, sizeof text, "%llu5e%d", static_cast<unsigned long long>(d17), exp10);
        double v = std::strtod(text, nullptr);
        v = std::nextafter(std::nextafter(v, 0.0), 0.0);
        for (int step = 0; step < 5; ++step) {
            expect_matches_reference(v);
            v = std::nextafter(v, INFINITY);
        }
    }
}

TEST(FormatFixed6Sweep, ShortBinaryFractions)
{
    // Few mantissa bits: exact decimal expansions that are short, so exact ties at the sixth
    // decimal and at the 18th digit occur.
    std::mt19937_64 rng(seed + 5);
    for (int i = 0; i < sweep_count; ++i) {
        unsigned bits = 1 + static_cast<unsigned>(rng() % 53);
        double m = static_cast<double>(rng() >> (64 - bits));
        int e = static_cast<int>(rng() % 140) - 70;
        expect_matches_reference(std::ldexp(m, e));
        expect_matches_reference(-std::ldexp(m + 1, e));
    }
}

TEST(FormatFixed6Sweep, SubnormalsAndExtremes)
{
    std::mt19937_64 rng(seed + 6);
    for (int i = 0; i < sweep_count / 4; ++i) {
        expect_matches_reference(from_bits(rng() >> 12));                          // subnormal
        expect_matches_reference(from_bits(0x7FE0000000000000u | rng() >> 12));  // top binade
        expect_matches_reference(from_bits(0x0010000000000000u | rng() >> 12));  // bottom binade
    }
}

}  // namespace
