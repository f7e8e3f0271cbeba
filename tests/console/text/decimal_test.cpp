#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mpfr.h>
#include <random>
#include <string>

#include "console/text/read.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// The long-sweep build multiplies the number of random texts.
constexpr int sweep = test::long_run_scale;

using test::bits;
using test::plus_one;

// Returns what read_real stores for text followed by a line end; the read must succeed and take
// the whole text.
double read_text(const std::string& text)
{
    test::ScriptSource src = test::text_source(text + "\n");
    InStream in(&src, false);
    double x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(read_real(in, x), 1) << text;
    EXPECT_EQ(in.get(), '\n') << text;
    return x;
}

// Returns the double the C library makes of text: correctly rounded in the "C" locale, which a
// test program keeps, having never called setlocale.
double reference(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// Checks text against the reference and returns whether they agree.
bool agrees(const std::string& text)
{
    double got = read_text(text);
    double want = reference(text);
    EXPECT_EQ(bits(got), bits(want)) << text << "\n got " << got << " want " << want;
    return bits(got) == bits(want);
}

struct Case {
    std::string text;
    double value;
};

TEST(ReadRealValue, RoundsHardCasesToNearest)
{
    // 2^1024 - 2^970, halfway between the largest double and 2^1024.
    const std::string top_half =
        "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901"
        "79775872070963302864166928879109465555478519404026306574886715058206819089020007083836762"
        "73854845817711531764475730270069855571366959622842914819860834936475292719074168444365510"
        "704342711559699508093042880177904174497792";
    std::string below_top_half = top_half;
    below_top_half.back() = '1';
    const Case cases[] = {
        {"0.1",                                            0x1.999999999999ap-4},
        {"1e23",                                           0x1.52d02c7e14af6p+76},
        {"1e22",                                           0x1.0f0cf064dd592p+73},
        {"1e-22",                                          0x1.e392010175ee6p-74},
        {"123456789012345678901234567890",                 0x1.8ee90ff6c373ep+96},
        {"9007199254740993",                               0x1p+53},  // tie, to even
        {"9007199254740995",                               0x1.0000000000002p+53},
        {"9007199254740993.0000000000000000000000000000001", 0x1.0000000000001p+53},
        {"1.00000000000000011102230246251565404236316680908203125", 0x1p+0},
        {"1.00000000000000011102230246251565404236316680908203124", 0x1p+0},
        {"1.00000000000000011102230246251565404236316680908203126", 0x1.0000000000001p+0},
        {"2.2250738585072011e-308",                        0x0.fffffffffffffp-1022},
        {"2.2250738585072012e-308",                        0x1p-1022},
        {"2.225073858507201136057409796709131975934819546351645648e-308", 0x0.fffffffffffffp-1022},
        {"4.9406564584124654e-324",                        0x0.0000000000001p-1022},
        {"2.4703282292062328e-324",                        0x0.0000000000001p-1022},
        {"2.4703282292062327e-324",                        0.0},
        {"1e-320",                                         0x0.00000000007e8p-1022},
        {"4.35097e-322",                                   0x0.0000000000058p-1022},
        {"1.7976931348623157e308",                         0x1.fffffffffffffp+1023},
        {"1.7976931348623158e308",                         0x1.fffffffffffffp+1023},
        {top_half,                                         inf},  // tie, to even: 2^1024
        {below_top_half,                                   0x1.fffffffffffffp+1023},
        {"8.98846567431158e307",                           0x1p+1023},
        {"3.0517578125e-05",                               0x1p-15},
        {"0." + std::string(330, '0') + "1e330",           0x1.999999999999ap-4},
        {"1" + std::string(300, '0') + "e-300",            1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bits(read_text(c.text)), bits(c.value)) << c.text;
}

// Returns a random text of the accepted form: up to 330 digits with or without a point, and an
// exponent that puts the value anywhere from below the subnormals to beyond the largest double.
std::string random_text(std::mt19937_64& rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int shape = pick(0, 9);
    int count = shape < 6 ? pick(1, 20) : shape < 8 ? pick(21, 60) : pick(61, 330);
    std::string digits;
    int zeros = pick(0, 3) == 0 ? pick(1, 5) : 0;
    for (int i = 0; i < count; ++i)
        digits += static_cast<char>('0' + (i < zeros ? 0 : pick(0, 9)));
    // Runs of 9s and 0s at the end make values close to a power of ten or a short number.
    if (pick(0, 3) == 0)
        for (int i = pick(1, count); i < count; ++i)
            digits[static_cast<std::size_t>(i)] = pick(0, 1) ? '9' : '0';
    int point = pick(-1, count);
    std::string text = point < 0 ? digits
                                 : digits.substr(0, static_cast<std::size_t>(point)) + "." +
                                       digits.substr(static_cast<std::size_t>(point));
    int magnitude = pick(-345, 311);
    int e = magnitude - (point < 0 ? count : point);
    text += pick(0, 1) ? 'e' : 'E';
    if (e < 0)
        text += '-';
    else if (pick(0, 1))
        text += '+';
    text += std::string(static_cast<std::size_t>(pick(0, 3) == 0 ? pick(1, 3) : 0), '0');
    text += std::to_string(e < 0 ? -e : e);
    return text;
}

// Returns the exact decimal digits of the midpoint between x and the next double above it, and
// in *exp10 its exponent: midpoint = 0.digits * 10^exp10.
std::string midpoint_digits(double x, long* exp10)
{
    int e2;
    std::frexp(x, &e2);  // x = f * 2^e2, 0.5 <= f < 1
    long ulp_exp = (e2 - 1 < -1022 ? -1022 : e2 - 1) - 52;
    mpfr_t m, half_ulp;
    mpfr_init2(m, 64);
    mpfr_init2(half_ulp, 64);
    mpfr_set_d(m, x, MPFR_RNDN);
    mpfr_set_ui_2exp(half_ulp, 1, ulp_exp - 1, MPFR_RNDN);
    mpfr_add(m, m, half_ulp, MPFR_RNDN);  // exact: at most 55 significant bits
    mpfr_exp_t e;
    char* s = mpfr_get_str(nullptr, &e, 10, 800, m, MPFR_RNDN);  // exact: at most 770 digits
    std::string digits(s);
    mpfr_free_str(s);
    mpfr_clear(m);
    mpfr_clear(half_ulp);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    *exp10 = e;
    return digits;
}

TEST(ReadRealValue, MatchesReferenceOnRandomTexts)
{
    std::mt19937_64 rng(20261215);
    int bad = 0;
    for (int i = 0; i < 100000 * sweep && bad < 20; ++i) {
        std::string text = random_text(rng);
        ASSERT_LE(text.size(), 349u);
        bad += !agrees(text);
    }
}

TEST(ReadRealValue, MatchesReferenceNearHalfway)
{
    std::mt19937_64 rng(1075);
    int bad = 0;
    for (int i = 0; i < 20000 * sweep && bad < 20; ++i) {
        // Every exponent equally likely, subnormals and the largest binade included.
        std::uint64_t b = (rng() & 0x000FFFFFFFFFFFFFu) | ((rng() % 2047) << 52);
        double x = std::bit_cast<double>(b);
        if (x == 0)
            continue;
        long exp10;
        std::string digits = midpoint_digits(x, &exp10);
        std::size_t keep =
            std::uniform_int_distribution<std::size_t>(17, 330)(rng);
        if (keep > digits.size())
            keep = digits.size();
        std::string cut = digits.substr(0, keep);
        const std::string texts[] = {
            "0." + cut + "e" + std::to_string(exp10),            // at or just below the midpoint
            "0." + plus_one(cut) + "e" + std::to_string(exp10),  // just above it
            "." + cut + "0001E" + std::to_string(exp10),
        };
        for (const std::string& t : texts)
            if (t.size() <= 349)
                bad += !agrees(t);
    }
}

TEST(ReadRealValue, ReadsBackPrintedDoubles)
{
    std::mt19937_64 rng(53);
    int bad = 0;
    for (int i = 0; i < 30000 * sweep && bad < 20; ++i) {
        double x = std::bit_cast<double>((rng() & 0x800FFFFFFFFFFFFFu) | ((rng() % 2047) << 52));
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", x);
        double got = read_text(buf);
        EXPECT_EQ(bits(got), bits(x)) << buf;
        bad += bits(got) != bits(x);
    }
}

}  // namespace
