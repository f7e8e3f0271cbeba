// The constants and tables of cr_exp and cr_sin recomputed from their definitions with MPFR: each
// entry must equal the committed one bit for bit. A failure names the entry and the value its
// definition gives, as the header spells it, so these tests are also the tables' generators.
#include "crmath/exp/cr_exp_tables.h"
#include "crmath/sin/cr_sin_tables.h"
#include "crmath/vector/kernel_tables.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using test::bits;
using test::hex;

// An MPFR number of a given precision, cleared on leaving scope.
struct Big {
    mpfr_t v;
    explicit Big(mpfr_prec_t prec) { mpfr_init2(v, prec); }
    Big(const Big&) = delete;
    Big& operator=(const Big&) = delete;
    ~Big() { mpfr_clear(v); }
};

// Returns v rounded to nearest to a double.
double nearest(const mpfr_t v)
{
    return mpfr_get_d(v, MPFR_RNDN);
}

// Returns v rounded to `significant` bits in the direction rnd, as a double (exact: significant
// is below 53 and v in the normal range).
double rounded_to_bits(const mpfr_t v, mpfr_prec_t significant, mpfr_rnd_t rnd)
{
    Big r(significant);
    mpfr_set(r.v, v, rnd);
    return mpfr_get_d(r.v, MPFR_RNDN);
}

// Sets rest = v - d, exactly (rest's precision holds it).
void minus(mpfr_t rest, const mpfr_t v, double d)
{
    mpfr_sub_d(rest, v, d, MPFR_RNDN);
}

// Expects want and got to be the same double, naming the entry.
void expect_same(const std::string& what, double got, double want)
{
    EXPECT_EQ(bits(got), bits(want)) << what << " is " << hex(got) << ", its definition gives " << hex(want);
}

// Sets words[0..n) to the first 32 n bits of frac(v), 32 per word, most significant first
// (truncated); v >= 0 is consumed.
void fraction_words(mpfr_t v, std::uint32_t* words, int n)
{
    Big whole(mpfr_get_prec(v));
    mpfr_frac(v, v, MPFR_RNDN);
    for (int i = 0; i < n; ++i) {
        mpfr_mul_2ui(v, v, 32, MPFR_RNDN);
        mpfr_floor(whole.v, v);
        words[i] = static_cast<std::uint32_t>(mpfr_get_ui(whole.v, MPFR_RNDN));
        mpfr_sub(v, v, whole.v, MPFR_RNDN);
    }
}

constexpr mpfr_prec_t kPrec = 4000;

TEST(ExpTables, ReductionConstantsFollowFromLn2)
{
    using namespace cr_exp_tables;
    Big ln2_256(kPrec);
    mpfr_const_log2(ln2_256.v, MPFR_RNDN);
    mpfr_div_ui(ln2_256.v, ln2_256.v, 256, MPFR_RNDN);
    Big inv(kPrec);
    mpfr_ui_div(inv.v, 1, ln2_256.v, MPFR_RNDN);
    expect_same("kInv", kInv, nearest(inv.v));
    // kL1: ln2 / 256 to 34 significant bits; kL2: the rest rounded.
    double l1 = rounded_to_bits(ln2_256.v, 34, MPFR_RNDN);
    expect_same("kL1", kL1, l1);
    Big rest(kPrec);
    minus(rest.v, ln2_256.v, l1);
    expect_same("kL2", kL2, nearest(rest.v));
    // ln2 / 256 = kL1 + kL2 within 2^-97.29.
    mpfr_sub_d(rest.v, rest.v, kL2, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(rest.v, MPFR_RNDN)), std::exp2(-97.29));
}

// The polynomial is a minimax choice (not recomputed here): its stated bound is checked instead,
// |exp(d) - (1 + d + d^2 c(d))| <= 3.33e-22 on |d| <= D = (ln2 / 512) (1 + 2^-32.9), at evenly
// spaced points and at both ends.
TEST(ExpTables, PolynomialKeepsItsBound)
{
    using namespace cr_exp_tables;
    constexpr int kPoints = 20000;
    const double end = std::log(2.0) / 512 * (1 + std::exp2(-32.9));
    Big d(300), e(300), c(300), err(300);
    double worst = 0;
    for (int i = -kPoints; i <= kPoints; ++i) {
        mpfr_set_d(d.v, end * i / kPoints, MPFR_RNDN);
        mpfr_exp(e.v, d.v, MPFR_RNDN);
        // c(d) by Horner, exactly at this precision.
        mpfr_set_d(c.v, kC3, MPFR_RNDN);
        for (double coefficient : {kC2, kC1, kC0}) {
            mpfr_mul(c.v, c.v, d.v, MPFR_RNDN);
            mpfr_add_d(c.v, c.v, coefficient, MPFR_RNDN);
        }
        mpfr_mul(c.v, c.v, d.v, MPFR_RNDN);
        mpfr_mul(c.v, c.v, d.v, MPFR_RNDN);
        mpfr_add(c.v, c.v, d.v, MPFR_RNDN);
        mpfr_add_ui(c.v, c.v, 1, MPFR_RNDN);
        mpfr_sub(err.v, e.v, c.v, MPFR_RNDN);
        worst = std::fmax(worst, std::fabs(mpfr_get_d(err.v, MPFR_RNDN)));
    }
    EXPECT_LE(worst, 3.33e-22);
}

// 2^(j/256) = hi + lo: hi rounded to 21 significant bits, lo the rest rounded to nearest.
TEST(ExpTables, PowersOfTwoAreTheirDefinition)
{
    using cr_exp_tables::kExp2;
    using cr_exp_tables::kExp2Table;
    Big v(600), rest(600);
    for (unsigned j = 0; j < 256; ++j) {
        mpfr_set_ui(v.v, j, MPFR_RNDN);
        mpfr_div_ui(v.v, v.v, 256, MPFR_RNDN);
        mpfr_exp2(v.v, v.v, MPFR_RNDN);
        double hi = rounded_to_bits(v.v, 21, MPFR_RNDN);
        minus(rest.v, v.v, hi);
        double lo = nearest(rest.v);
        std::string at = "kExp2Table[" + std::to_string(j) + "]";
        expect_same(at + ".hi", kExp2Table[j].hi, hi);
        expect_same(at + ".lo", kExp2Table[j].lo, lo);
        expect_same("kExp2.hi[" + std::to_string(j) + "]", kExp2.hi[j], hi);
        expect_same("kExp2.lo[" + std::to_string(j) + "]", kExp2.lo[j], lo);
    }
}

TEST(ExpTables, WordsOfLn2AreItsBits)
{
    Big v(kPrec);
    mpfr_const_log2(v.v, MPFR_RNDN);
    std::uint32_t words[7];
    fraction_words(v.v, words, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(cr_exp_tables::kLn2Fraction[6 - i], words[i]) << "kLn2Fraction[" << 6 - i << "]";
}

TEST(SinTables, WordsOfTwoOverPiAreItsBits)
{
    Big v(kPrec);
    mpfr_const_pi(v.v, MPFR_RNDN);
    mpfr_ui_div(v.v, 2, v.v, MPFR_RNDN);
    std::uint32_t words[48];
    fraction_words(v.v, words, 48);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(cr_sin_tables::two_over_pi[i], words[i]) << "two_over_pi[" << i << "]";
}

TEST(SinTables, WordsOfHalfPiMinusOneAreItsBits)
{
    Big v(kPrec);
    mpfr_const_pi(v.v, MPFR_RNDN);
    mpfr_div_2ui(v.v, v.v, 1, MPFR_RNDN);
    mpfr_sub_ui(v.v, v.v, 1, MPFR_RNDN);
    std::uint32_t words[9];
    fraction_words(v.v, words, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(cr_sin_tables::half_pi_minus_one[i], words[i]) << "half_pi_minus_one[" << i << "]";
}

// The pieces of pi/2048 are its leading chunks truncated, the last one rounded.
TEST(SinTables, PiOver2048SplitsIntoItsPieces)
{
    using namespace cr_sin_tables;
    Big pi(kPrec), v(kPrec), chunk(kPrec);
    mpfr_const_pi(pi.v, MPFR_RNDN);
    mpfr_div_ui(pi.v, pi.v, 2048, MPFR_RNDN);

    // c1..c4: truncated to multiples of 2^-25, 2^-41, 2^-57, 2^-73; c5 the rest rounded.
    mpfr_set(v.v, pi.v, MPFR_RNDN);
    const double pieces[4] = {pi_2048_c1, pi_2048_c2, pi_2048_c3, pi_2048_c4};
    const unsigned quanta[4] = {25, 41, 57, 73};
    for (int i = 0; i < 4; ++i) {
        mpfr_mul_2ui(chunk.v, v.v, quanta[i], MPFR_RNDN);
        mpfr_floor(chunk.v, chunk.v);
        mpfr_div_2ui(chunk.v, chunk.v, quanta[i], MPFR_RNDN);
        double c = mpfr_get_d(chunk.v, MPFR_RNDN);
        expect_same("pi_2048_c" + std::to_string(i + 1), pieces[i], c);
        minus(v.v, v.v, c);
    }
    expect_same("pi_2048_c5", pi_2048_c5, nearest(v.v));

    // p1: 27 significant bits truncated; p2 the rest rounded.
    double p1 = rounded_to_bits(pi.v, 27, MPFR_RNDZ);
    expect_same("pi_2048_p1", pi_2048_p1, p1);
    minus(v.v, pi.v, p1);
    expect_same("pi_2048_p2", pi_2048_p2, nearest(v.v));

    expect_same("pi_2048_hi", pi_2048_hi, nearest(pi.v));
    mpfr_ui_div(v.v, 1, pi.v, MPFR_RNDN);
    expect_same("inv_pi_2048", inv_pi_2048, nearest(v.v));
}

// sin(j pi/2048) = head + tail: the head rounded to 27 significant bits, the tail the rest rounded.
TEST(SinTables, SineTableIsItsDefinition)
{
    Big pi(700), v(700), rest(700);
    mpfr_const_pi(pi.v, MPFR_RNDN);
    for (unsigned j = 0; j <= 1024; ++j) {
        mpfr_mul_ui(v.v, pi.v, j, MPFR_RNDN);
        mpfr_div_ui(v.v, v.v, 2048, MPFR_RNDN);
        mpfr_sin(v.v, v.v, MPFR_RNDN);
        double head = rounded_to_bits(v.v, 27, MPFR_RNDN);
        minus(rest.v, v.v, head);
        std::string at = "sin_table[" + std::to_string(j) + "]";
        expect_same(at + "[0]", cr_sin_tables::sin_table[j][0], head);
        expect_same(at + "[1]", cr_sin_tables::sin_table[j][1], nearest(rest.v));
    }
}

// The vector sine's tables: sin(k pi/16) and cos(k pi/16) for k < 16 as hi + lo, both rounded to
// nearest; its reduction by pi/16 = c1 + c2 and 16/pi, rounded to nearest; the cosine series'
// coefficients 2^(m+2)/(2m+4)!.
TEST(VectorTables, SineTablesAndConstantsAreTheirDefinition)
{
    using namespace vector_tables;
    Big pi(kPrec), v(kPrec), rest(kPrec);
    mpfr_const_pi(pi.v, MPFR_RNDN);
    for (unsigned k = 0; k < 16; ++k) {
        for (bool cosine : {false, true}) {
            mpfr_mul_ui(v.v, pi.v, k, MPFR_RNDN);
            mpfr_div_ui(v.v, v.v, 16, MPFR_RNDN);
            if (cosine)
                mpfr_cos(v.v, v.v, MPFR_RNDN);
            else
                mpfr_sin(v.v, v.v, MPFR_RNDN);
            if (cosine && k == 8)
                mpfr_set_zero(v.v, 1);  // cos(pi/2) is +0 exactly, which the rounded pi misses
            double hi = nearest(v.v);
            minus(rest.v, v.v, hi);
            std::string name = cosine ? "kSinPi16C" : "kSinPi16S";
            std::string at = "[";
            at += std::to_string(k);
            at += "]";
            expect_same(name + "h" + at, (cosine ? kSinPi16Ch : kSinPi16Sh)[k], hi);
            expect_same(name + "l" + at, (cosine ? kSinPi16Cl : kSinPi16Sl)[k], nearest(rest.v));
        }
    }
    mpfr_ui_div(v.v, 16, pi.v, MPFR_RNDN);
    expect_same("kSinInvPi16", kSinInvPi16, nearest(v.v));
    mpfr_div_ui(v.v, pi.v, 16, MPFR_RNDN);
    double c1 = nearest(v.v);
    expect_same("kSinPi16C1", kSinPi16C1, c1);
    minus(rest.v, v.v, c1);
    expect_same("kSinPi16C2", kSinPi16C2, nearest(rest.v));
    const double cosine[4] = {kCosB0, kCosB1, kCosB2, kCosB3};
    for (unsigned m = 0; m < 4; ++m) {
        mpfr_fac_ui(v.v, 2 * m + 4, MPFR_RNDN);
        mpfr_ui_div(v.v, 1, v.v, MPFR_RNDN);
        mpfr_mul_2ui(v.v, v.v, m + 2, MPFR_RNDN);
        expect_same("kCosB" + std::to_string(m), cosine[m], nearest(v.v));
    }
}

// The AVX-512 exp's tables: 2^(a/16) and 2^(b/256) for a, b < 16 as heads rounded to multiples of
// 2^-16 and tails (value - head) / head rounded to nearest.
TEST(VectorTables, PowersOfTwoSplitIntoHeadsAndRelativeTails)
{
    using namespace vector_tables;
    Big v(600), t(600);
    for (unsigned denominator : {16u, 256u}) {
        bool coarse = denominator == 16;
        for (unsigned i = 0; i < 16; ++i) {
            mpfr_set_ui(v.v, i, MPFR_RNDN);
            mpfr_div_ui(v.v, v.v, denominator, MPFR_RNDN);
            mpfr_exp2(v.v, v.v, MPFR_RNDN);
            double head = rounded_to_bits(v.v, 17, MPFR_RNDN);  // in [1, 2): multiples of 2^-16
            minus(t.v, v.v, head);
            mpfr_div_d(t.v, t.v, head, MPFR_RNDN);
            std::string name = coarse ? "kExp2Coarse" : "kExp2Fine";
            std::string at = "[";
            at += std::to_string(i);
            at += "]";
            expect_same(name + "Head" + at, (coarse ? kExp2CoarseHead : kExp2FineHead)[i], head);
            expect_same(name + "Tail" + at, (coarse ? kExp2CoarseTail : kExp2FineTail)[i], nearest(t.v));
        }
    }
}

}  // namespace
