// The readers' fast paths against their exact ones: the one-step conversion of short numbers
// against the big-number conversion, and the scan in place in the pending text against the scan
// character by character across refills.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <gmp.h>
#include <limits>
#include <random>
#include <string>

#include "console/text/decimal.h"
#include "console/text/decimal_pow5.h"
#include "console/text/read.h"
#include "tests/support/decimal_text.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// How many random numbers each sweep draws; the long build draws more, from other seeds.
constexpr int sweep_count = 100000 * test::long_run_scale;
constexpr std::uint64_t seed = 100000 * test::long_run_scale;

using test::bits;

using test::decimal_of;

// Checks that the one-step conversion, when it decides, gives the exact path's double, and that
// the whole short conversion always does; returns whether the one step decided.
bool short_agrees(bool negative, std::uint64_t w, int q)
{
    double exact = decimal_to_double_exact(decimal_of(negative, w, q));
    double fast = 0.25;
    bool decided = short_decimal_fast(negative, w, q, fast);
    if (decided) {
        EXPECT_EQ(bits(fast), bits(exact)) << (negative ? "-" : "") << w << "e" << q;
    }
    EXPECT_EQ(bits(short_decimal_to_double(negative, w, q)), bits(exact)) << w << "e" << q;
    return decided;
}

// Returns a random w of the given number of digits (1 to 19).
std::uint64_t random_digits(std::mt19937_64& rng, int digits)
{
    std::uint64_t lo = 1;
    for (int i = 1; i < digits; ++i)
        lo *= 10;
    std::uint64_t span = digits == 19 ? 10000000000000000000u - lo : lo * 9;
    return lo + rng() % span;
}

TEST(ShortDecimal, PowerTableHoldsTheTopBitsOfEachPowerOfFive)
{
    mpz_t p, n, top;
    mpz_inits(p, n, top, nullptr);
    for (int q = pow5_min; q <= pow5_max; ++q) {
        // floor(5^q * 2^k) for a k that leaves 64 bits: for q < 0, 2^k / 5^-q.
        mpz_ui_pow_ui(p, 5, static_cast<unsigned long>(q < 0 ? -q : q));
        if (q >= 0) {
            std::size_t len = mpz_sizeinbase(p, 2);
            if (len >= 64)
                mpz_fdiv_q_2exp(top, p, len - 64);
            else
                mpz_mul_2exp(top, p, 64 - len);
        } else {
            std::size_t len = mpz_sizeinbase(p, 2);
            mpz_set_ui(n, 1);
            mpz_mul_2exp(n, n, len + 63);
            mpz_fdiv_q(top, n, p);  // in (2^63, 2^64) since 2^(len-1) < 5^-q < 2^len
        }
        ASSERT_EQ(mpz_sizeinbase(top, 2), 64u) << q;
        std::uint64_t want = (std::uint64_t{mpz_getlimbn(top, 1)} << 32) | mpz_getlimbn(top, 0);
        if (sizeof(mp_limb_t) == 8)
            want = mpz_getlimbn(top, 0);
        EXPECT_EQ(pow5_top_bits[q - pow5_min], want) << q;
    }
    mpz_clears(p, n, top, nullptr);
}

TEST(ShortDecimal, OneStepMatchesExactOnShortNumbersWithSmallExponents)
{
    std::mt19937_64 rng(seed + 1);
    for (int i = 0; i < sweep_count; ++i) {
        int digits = 1 + static_cast<int>(rng() % 19);
        int q = static_cast<int>(rng() % 61) - 30;
        short_agrees(rng() & 1, random_digits(rng, digits), q);
    }
}

TEST(ShortDecimal, OneStepMatchesExactOverTheWholeExponentRange)
{
    std::mt19937_64 rng(seed + 2);
    for (int i = 0; i < sweep_count; ++i) {
        int digits = 1 + static_cast<int>(rng() % 19);
        int q = static_cast<int>(rng() % 700) - 360;
        short_agrees(rng() & 1, random_digits(rng, digits), q);
    }
}

TEST(ShortDecimal, OneStepMatchesExactAtItsBounds)
{
    const std::uint64_t two53 = std::uint64_t{1} << 53;
    const std::uint64_t ws[] = {1, 9, two53 - 1, two53, two53 + 1, two53 + 2, 9999999999999999999u,
                                1000000000000000000u, 18446744073709551u, 4503599627370497u};
    const int qs[] = {-22, -23, 22, 23, 0, -1, 1, pow5_min - 1, pow5_min, pow5_min + 1,
                      pow5_max - 1, pow5_max, pow5_max + 1, -307, -308, -324, -325, -326, -340,
                      -343, 289, 290, 291, 292};
    for (std::uint64_t w : ws)
        for (int q : qs)
            for (bool negative : {false, true})
                short_agrees(negative, w, q);
}

TEST(ShortDecimal, OneStepDecidesTheCommonForms)
{
    // Short answers of a few digits convert in one step, whatever their exponent.
    const char* texts[] = {"1", "-2.5", "0.05", "3.141592653589793", "1e5", "123456.789e-3",
                           "1.7976931348623157e308", "2.2250738585072014e-308", "0.1", "6.02214076e23"};
    for (const char* t : texts) {
        Decimal d = decimal_of(t);
        std::uint64_t w = 0;
        for (int i = 0; i < d.count; ++i)
            w = w * 10 + d.digit[i];
        double x = 0;
        EXPECT_TRUE(short_decimal_fast(d.negative, w, d.exponent, x)) << t;
        EXPECT_EQ(bits(x), bits(decimal_to_double_exact(d))) << t;
    }
}

TEST(ShortDecimal, OneStepMatchesExactNearHalfwayPoints)
{
    // Decimal texts of the midpoint between two doubles, cut to 19 digits and stepped by one
    // unit of the 19th digit either way: the one step must defer or be right.
    std::mt19937_64 rng(seed + 3);
    for (int i = 0; i < sweep_count / 10; ++i) {
        double x = test::from_bits((rng() & 0x000FFFFFFFFFFFFFu) | ((1 + rng() % 2045) << 52));
        double next = std::nextafter(x, INFINITY);
        char text[64];
        std::snprintf(text, sizeof text, "%.18e", x / 2 + next / 2);  // 19 significant digits
        Decimal d = decimal_of(text);
        std::uint64_t w = 0;
        for (int j = 0; j < d.count; ++j)
            w = w * 10 + d.digit[j];
        for (int step = -1; step <= 1; ++step)
            short_agrees(false, w + static_cast<std::uint64_t>(step), d.exponent);
    }
    // Exact halfway points between doubles that have short decimal forms.
    for (std::uint64_t w = (std::uint64_t{1} << 53) + 1; w < (std::uint64_t{1} << 53) + 200; w += 2)
        for (int q = -3; q <= 3; ++q)
            short_agrees(false, w, q);
}

// ---------------------------------------------------------------------------------------------
// The scan in place against the scan across refills: the same text delivered in one piece and
// cut into reads at every place must give the same results, values and pending text.

struct Outcome {
    int result;
    std::uint64_t value;
    std::string pending;

    bool operator==(const Outcome&) const = default;
};

// Reads text with read_real (or read_int) from reads of at most piece bytes.
Outcome read_in_pieces(const std::string& text, std::size_t piece, bool real)
{
    test::ScriptSource src = test::text_source(text);
    src.max_read = piece;
    InStream in(&src, false);
    Outcome o{};
    if (real) {
        double x = 0.125;
        o.result = read_real(in, x);
        o.value = bits(x);
    } else {
        std::int32_t k = 77;
        o.result = read_int(in, k);
        o.value = static_cast<std::uint32_t>(k);
    }
    o.pending = test::drain(in);
    return o;
}

// Checks that every cut of text into reads gives what one piece gives.
void same_for_every_cut(const std::string& text, bool real)
{
    Outcome whole = read_in_pieces(text, 1 << 20, real);
    for (std::size_t piece = 1; piece <= text.size(); ++piece)
        EXPECT_EQ(read_in_pieces(text, piece, real), whole)
            << testing::PrintToString(text) << " in reads of " << piece;
}

TEST(ReadFast, ScanInPlaceMatchesScanAcrossRefills)
{
    const std::string digits349(349, '1');
    const char* texts[] = {
        "1.5\n", "  -2.25e1 x", "+.5e-3\n", "5.\n", "1e\n", "1e+x\n", "1e5e3\n", "1.2.3\n",
        "1,5\n", "0x1p3\n", ".\n", "-\n", ". 5\n", ".e5\n", "e5\n", "+-5\n", "1e309\n", "-0\n",
        "12", "-", "1234567890123456789\n", "12345678901234567890\n", "0.1234567890123456789\n",
        "00000000000000000000001.5\n", "9007199254740993\n", "1e-400\n", "4.9e-324\n",
        "1e99999999999\n", "-0.000000000000000000000000000001e-2\n", "\t\v\f\r \n7 ",
        // Exponents of eight and nine digits, either side of where the exponent stops growing.
        "1e00000308\n", "1e000000308\n", "1e-00000324\n", "2e-000000323\n", "1e99999999\n",
        "1e-99999999\n", "0e999999999\n", "1.5e12345678\n", "1.5e-123456789\n",
    };
    for (const char* t : texts) {
        same_for_every_cut(t, true);
        same_for_every_cut(t, false);
    }
    // The length limit, with the number ending just before, at and after it.
    for (const std::string& t : {digits349.substr(1) + "\n", digits349 + "\n", digits349 + "1\n",
                                 std::string("0.") + std::string(346, '0') + "1\n", std::string("1") + std::string(346, '0') + "e5\n"})
        same_for_every_cut(t, true);
}

TEST(ReadFast, DigitRunsOfEveryLengthEndAtAnyByte)
{
    // The scan in place takes eight digits one by one, the next eight in one step and the rest
    // one by one again: runs of every length up to 26 digits, before and after the point, ended
    // by the bytes next to the digits ("/" and ":"), by bytes whose high nibble turns to 3 on
    // adding 6 (0x2A, 0xFA..0xFF), by bytes that look like digits in their low seven bits or that
    // "0" taken away leaves just below or at 0x80 (0xB0..0xB9, 0xAF, 0x7F, 0xCF), by others (0x80,
    // 0x1F) and by a 0 byte, which also ends the pending text; digits follow the end.
    const std::string ends[] = {"/", ":", "*", ".", "e", " ", "\n", std::string(1, '\0'), "\x80",
                                "\xFA", "\xFF", "\x1F", "\xB0", "\xB9", "\xAF", "\x7F", "\xCF"};
    for (int run = 0; run <= 26; ++run) {
        std::string digits;
        for (int j = 0; j < run; ++j)
            digits += static_cast<char>('1' + j % 9);
        for (const std::string& end : ends) {
            for (const std::string& text : {digits + end + "9876543\n", "4." + digits + end + "98765\n",
                                            "-" + digits + "." + digits + end + "7\n"}) {
                same_for_every_cut(text, true);
                same_for_every_cut(text, false);
            }
        }
    }
}

TEST(ReadFast, DigitsLeftBehindTheTextByAnEarlierChunkAreNotRead)
{
    // A long chunk followed by a short one leaves the long one's digits past the short one's end:
    // a number at that end must wait for the next chunk, not take them.
    test::ScriptSource src = test::text_source("1234567890123456 1.5");
    src.max_read = 17;
    InStream in(&src, false);
    double x = 0;
    ASSERT_EQ(read_real(in, x), 1);
    EXPECT_EQ(x, 1234567890123456.0);
    ASSERT_EQ(read_real(in, x), 1);
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(read_real(in, x), -1);
}

TEST(ReadFast, ScanInPlaceMatchesAcrossRefillsOnRandomTexts)
{
    std::mt19937_64 rng(seed + 4);
    const char alphabet[] = "0123456789012345678901234567890123456789..eE+- \n x";
    for (int i = 0; i < sweep_count / 100; ++i) {
        std::string text;
        std::size_t len = 1 + rng() % 30;
        for (std::size_t j = 0; j < len; ++j)
            text += alphabet[rng() % (sizeof alphabet - 1)];
        same_for_every_cut(text, rng() & 1);
    }
}

TEST(ReadFast, NineteenAndTwentyDigitTextsMatchExact)
{
    // Texts at the edge of the short form: 19 significant digits decide in one step or defer,
    // 20 take the long scan; both must give the exact path's double.
    std::mt19937_64 rng(seed + 5);
    for (int i = 0; i < sweep_count / 10; ++i) {
        for (int digits : {18, 19, 20, 21}) {
            std::string text;
            for (int j = 0; j < digits; ++j)
                text += static_cast<char>('0' + (j == 0 ? 1 + rng() % 9 : rng() % 10));
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(1 + rng() % static_cast<std::uint64_t>(digits)), '.');
            text += 'e';
            text += std::to_string(static_cast<int>(rng() % 80) - 40);
            Outcome o = read_in_pieces(text + "\n", 1 << 20, true);
            ASSERT_EQ(o.result, 1) << text;
            EXPECT_EQ(o.value, bits(decimal_to_double_exact(decimal_of(text)))) << text;
        }
    }
}

TEST(ReadFast, ReaderTakesTheProductStepAtItsBounds)
{
    // The reader converts in place by the exact operation, then by the product step, then by the
    // exact path: zeros and numbers just outside the exact operation, at the ends of the power
    // table, at the ends of the normal doubles and at halfway points, with either sign.
    const char* texts[] = {
        "0e23", "0e-23", "0.0e308", "0e-342", "0e309", "0e-343", "00000000000000000e100",
        "9007199254740992", "9007199254740993", "9007199254740994", "9.007199254740993e15",
        "1e22", "1e23", "1e-22", "1e-23", "12345678901234567e-5", "1e308", "1e309", "1e-342",
        "1e-343", "1234567890123456789e-361", "1234567890123456789e-362",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9406564584124654e-324",
        "2.4703282292062327e-324", "2.4703282292062328e-324", "8.9999999999999999e15",
        "1.0000000000000001e23", "7.2057594037927933e16", "1.0000000000000000555e0",
    };
    for (const char* t : texts) {
        for (const std::string& text : {std::string(t), std::string("-") + t, std::string("+") + t}) {
            Outcome o = read_in_pieces(text + "\n", 1 << 20, true);
            ASSERT_EQ(o.result, 1) << text;
            EXPECT_EQ(o.value, bits(decimal_to_double_exact(decimal_of(text)))) << text;
            same_for_every_cut(text + " ", true);
        }
    }
}

TEST(ReadFast, IntegersOfEveryLengthWrapAsTheLongScanDoes)
{
    std::mt19937_64 rng(seed + 6);
    for (int i = 0; i < sweep_count / 10; ++i) {
        int digits = 1 + static_cast<int>(rng() % 25);
        std::string text = rng() % 3 == 0 ? "-" : "";
        std::uint32_t want = 0;
        for (int j = 0; j < digits; ++j) {
            auto d = static_cast<unsigned>(rng() % 10);
            text += static_cast<char>('0' + d);
            want = want * 10u + d;
        }
        if (text[0] == '-')
            want = 0u - want;
        Outcome o = read_in_pieces(text + " ", 1 << 20, false);
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.value, want) << text;
        EXPECT_EQ(o.pending, " #");
    }
}

}  // namespace
