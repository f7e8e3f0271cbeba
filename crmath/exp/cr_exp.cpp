#include "crmath/exp/cr_exp_internal.h"
#include "crmath/exp/cr_exp_tables.h"
#include "crmath/double_double.h"
#include "crmath/float_bits.h"
#include "crmath/target.h"
#include "crmath/crmath.h"

#include <cmath>
#include <cstdint>
#include <limits>

// exp(x) = 2^e * 2^(j/256) * exp(d), rounded once to the nearest double.
//
// The fast path evaluates that product in double-double arithmetic with a known error bound and
// keeps its result when the whole error interval rounds to one double. The rare rest goes to an
// accurate path in 224-bit fixed point (cr_exp_accurate.cpp).

namespace {

using float_bits::bits_of;
using float_bits::double_of;
using float_bits::pow2;
using cr_exp_tables::kExp2;

// Arguments outside the fast range: NaN, |x| < 2^-54 and |x| >= 708 (see cr_exp).
constexpr std::uint64_t kTinyBits = 0x3c90000000000000;       // 2^-54
constexpr std::uint64_t kMainEndBits = 0x4086200000000000;    // 708
// The thresholds, checked with MPFR: exp(x) > 2^1024 (+inf) from kOverflowFrom up, while its
// predecessor gives 0x1.fffffffffff2ap+1023; exp(x) < 2^-1075 (+0) from kZeroUpTo down, while its
// successor gives 2^-1074; exp(x) >= 2^-1022 (normal) from kNormalFrom up.
constexpr double kOverflowFrom = 0x1.62e42fefa39fp+9;
constexpr double kZeroUpTo = -0x1.74910d52d3052p+9;
constexpr double kNormalFrom = -0x1.6232bdd7abcd2p+9;

// ---------------------------------------------------------------------------------------------
// Fast path (the accurate path is in cr_exp_accurate.cpp).

using cr_exp_internal::ExpApprox;

// Bound on |h + l - exp(x) / 2^e| of exp_approx (derived in exp_parts).
constexpr double kApproxErr = 2.28e-21;

// Bound for the rounding tests, kFastErr: kApproxErr plus 2^-75 for the rounding of tz +- the
// bound (see round_both_ends): 2.3065e-21 < 0x1.6p-69 = 2.329e-21.
using cr_exp_tables::kFastErr;
static_assert(kApproxErr + 0x1p-75 < kFastErr);

// The fast path's helpers are forced inline: inside the function built for fused multiply-adds,
// std::fma would otherwise become a slow library call. mul_add fused only shrinks the errors below.
using target::mul_add;

// exp(x) / 2^e ~ h + t u + tz, the fast path's approximation before its last multiply-add, which
// the rounding test performs itself.
struct Parts {
    double h;
    double t;
    double u;
    double tz;
    std::int32_t e;
};

// Returns the parts of exp(x) / 2^e for 2^-54 <= |x| < 745.2. Branch-free. The bounds below hold
// with and without fused multiply-adds. Other arguments (infinities, NaN, huge) run through it
// without traps or reads outside the table, and the callers discard the result.
template <bool kFused>
[[gnu::always_inline]] inline Parts exp_parts(double x)
{
    // ln2 / 256 = kL1 + kL2 within 2^-97.29; kL1 has 34 significant bits, so k * kL1 is exact
    // for |k| < 2^19 (cr_exp_tables.h).
    using namespace cr_exp_tables;

    // 1. k = nearest integer to x * 256 / ln 2 as computed, |k| < 2^18.1, read from the low bits
    //    of the shifted sum; x = k ln2 / 256 + d with |d| <= D = (ln2 / 512) (1 + 2^-32.9)
    //    < 0.00135381 < 2^-9.528 (the product is off by < 2^-33.9).
    double shifted = mul_add<kFused>(x, kInv, kShifter);
    double kd = shifted - kShifter;
    // bits(shifted) = bits(kShifter) + k as 64-bit integers, a negative k borrowing from the
    // ones of kShifter's exponent: bits 8 to 39 hold e = k >> 8 in two's complement.
    std::uint64_t kb = bits_of(shifted);
    std::uint32_t j = static_cast<std::uint32_t>(kb) & 255;
    std::int32_t e = static_cast<std::int32_t>(static_cast<std::uint32_t>(kb >> 8));

    // 2. d = d1 + g: rh = x - k * kL1 is exact (Cody-Waite: for k != 0 both are multiples of
    //    2^-62 and the difference is below 2^-9); d1 = rh rounded to a multiple of 2^-32 has at
    //    most 23 significant bits and rh - d1 is exact; g = rh - d1 - k * kL2, below 1.76e-8
    //    (2^-33 + 275300 kL2), is off by at most 2 * 2^-78 plus k times the truncation of ln2
    //    (2^-79.2): < 2^-76.4. dh = rh - k * kL2, rounded on its own (on the multiply-add unit
    //    when fused), is within 2^-63 + 2^-77 < 2^-62.99 of d.
    double rh = mul_add<kFused>(-kd, kL1, x);
    double d1 = (rh + kSplitter) - kSplitter;
    double g = mul_add<kFused>(-kd, kL2, rh - d1);
    double dh = mul_add<kFused>(-kd, kL2, rh);

    // 3. exp(d) = 1 + d + d^2 c(d) + a with c(d) = c0 + c1 d + c2 d^2 + c3 d^3, the minimax
    //    choice for the weighted error (Remez, then rounded and checked with mpmath at 250 bits
    //    on 40001 points with derivative bounds): |a| <= 3.33e-22 for |d| <= D. Estrin's scheme,
    //    the shortest dependency chain, pays off here. c lies in [0.49977, 0.50023]; p01 and c
    //    round by 2^-54 each, p23 (1/24 + ..) by 2^-58, times d2 <= D^2 = 1.8328e-6; d2 rounds by
    //    2^-53 relative, c(dh) < 0.50023 times that; unfused, c1 dh (< 2.26e-4) and d2 p23
    //    (< 7.7e-8) add 2^-53 of themselves: |d2 c - dh^2 c(dh)| <= 3.054e-22. Evaluating at dh
    //    instead of d adds (2 D 0.50023 + D^2 / 6) 2^-62.99 < 1.48e-22.
    double d2 = dh * dh;
    double p01 = mul_add<kFused>(dh, kC1, kC0);
    double p23 = mul_add<kFused>(dh, kC3, kC2);
    double c = mul_add<kFused>(d2, p23, p01);

    // 4. exp(x) / 2^e = (th + tl)(1 + d1 + u') with u' = d - d1 + d^2 c(d) + a. u = g + d2 c
    //    (|u| < 9.35e-7 < 2^-20, rounding by 2^-74, unfused twice) is within
    //    1.0e-23 + 1.48e-22 + 3.054e-22 + 5.3e-23 = 5.17e-22 (unfused 5.70e-22) of u' - a.
    //    th has 21 bits and d1 23, so th * d1 is exact, a multiple of 2^-52 below 2^-8.5, and so
    //    is h = th + th * d1 in [0.998, 1.998]. Then h + t u + tz with t = th + tl rounded (by
    //    2^-53, times |u|: 1.04e-22) and tz = tl (1 + d1) rounded (|tl| < 4.76e-7 < 2^-21, so
    //    by 2^-75 = 2.65e-23) is within th + tl <= 1.99460 times (5.70e-22 + 3.33e-22), plus
    //    1.04e-22 + 2.65e-23, plus the table's 2^-75 (2.65e-23) times exp(d): 1.957e-21 of
    //    exp(x) / 2^e. Rounding l = t u + tz (|l| < 2.34e-6 < 2^-18) adds 2^-72, unfused
    //    2^-73 more: 2.274e-21 < kApproxErr.
    double th = kExp2.hi[j];
    double tl = kExp2.lo[j];
    double h = mul_add<kFused>(th, d1, th);
    double u = mul_add<kFused>(d2, c, g);
    double tz = mul_add<kFused>(tl, d1, tl);
    return {h, th + tl, u, tz, e};
}

// Returns exp(x) / 2^e ~ h + l, where |h + l - exp(x) / 2^e| <= kApproxErr (see exp_parts).
template <bool kFused>
[[gnu::always_inline]] inline ExpApprox exp_approx(double x)
{
    Parts p = exp_parts<kFused>(x);
    return {p.h, mul_add<kFused>(p.t, p.u, p.tz), p.e};
}

// Returns h + l+ rounded, l+ = t u + (tz + kFastErr) rounded, with differ nonzero unless the
// same with -kFastErr gives the same double. l+ lies at least kApproxErr above l (rounding
// tz + kFastErr moves by 2^-75 at most, |tz| < 2^-21), so a zero differ proves the rounding of
// exp(x) / 2^e. Adding the bound to tz shortens the dependency chain by two operations; the
// doubles are compared as integers, which measured faster than a floating-point comparison.
template <bool kFused>
[[gnu::always_inline]] inline double round_both_ends(const Parts& p, std::uint64_t& differ)
{
    double up = p.h + mul_add<kFused>(p.t, p.u, p.tz + kFastErr);
    double down = p.h + mul_add<kFused>(p.t, p.u, p.tz - kFastErr);
    differ = bits_of(up) ^ bits_of(down);
    return up;
}

// Returns v * 2^e for v in [1/2, 2] by adding e to the exponent bits; needs the product normal.
[[gnu::always_inline]] inline double with_exponent(double v, std::int32_t e)
{
    return float_bits::add_bits(v, static_cast<std::uint64_t>(static_cast<std::int64_t>(e)) << 52);
}

// Rounds p to a normal double when its whole error interval rounds to one value; needs
// exp(x) >= 2^-1022 and finite after rounding, so that adding e to the exponent is exact.
template <bool kFused>
[[gnu::always_inline]] inline bool round_normal(const Parts& p, double& y)
{
    std::uint64_t differ;
    double up = round_both_ends<kFused>(p, differ);
    if (differ != 0) {
        return false;
    }
    y = with_exponent(up, p.e);
    return true;
}

// Rounds a to the subnormal quantum 2^-1074 when its whole error interval rounds to one value;
// needs exp(x) < 2^-1022, so e <= -1022.
bool round_subnormal(const ExpApprox& a, double& y)
{
    // In units of 2^e the quantum is qt = 2^(-1074-e); doubles in [c, 2c) with c = 2^52 qt are
    // spaced qt. Gives up for qt > 2 (exp(x) < 2^-1074.9) and for h >= c, both rare.
    if (a.e < -1075) {
        return false;
    }
    double c = pow2(-1022 - a.e);
    double qt = c * 0x1p-52;
    // h + l = hn + ln exactly with |ln| <= ulp(hn) / 2, which is at most qt / 4 when hn < c.
    dd::DD n = dd::fast_two_sum(a.h, a.l);
    if (n.hi >= c) {
        return false;
    }
    // base = hn rounded to a multiple of qt, hn = base + s.lo with |s.lo| <= qt / 2, so the value
    // rounds to base or to its neighbour on the side of s.lo. The midpoint m = base +- qt / 2 on
    // that side gives g = hn - m exactly (g and s.lo are multiples of ulp(hn) >= 2^-53 and
    // |g| <= qt / 2 <= 1).
    dd::DD s = dd::two_sum(c, n.hi);
    double base = s.hi - c;
    // The side is a coin toss for the branch predictor: the signs are set by bit masks instead.
    std::uint64_t below = s.lo >= 0 ? 0 : 1;
    double half = double_of(bits_of(0.5 * qt) | (below << 63));  // +-qt / 2 toward that side
    double g = s.lo - half;
    double z = g + n.lo;
    // |z - (g + ln)| <= 2^-52 |z|, so |z| > 2 kFastErr puts the true value on the side of z.
    if (!(std::fabs(z) > 2 * kFastErr)) {
        return false;
    }
    // Beyond the midpoint (z of half's sign) the value rounds to the neighbour.
    std::uint64_t beyond = (z > 0) == (below == 0) ? ~std::uint64_t{0} : 0;
    double step = double_of(bits_of(2 * half) & beyond);
    // The result is m * 2^-1074 with the integer m = (base + step) * 2^(e + 1074) <= 2^52; its
    // bits are m itself, taken from m + 2^52 without a subnormal multiplication (slow on x86).
    double m = (base + step) * pow2(a.e + 1074);
    y = double_of(bits_of(m + 0x1p52) - bits_of(0x1p52));
    return true;
}

// Returns exp(x) of the arguments outside the main range when decided without the accurate path.
bool exp_outside(double x, double& y)
{
    if (x != x) {
        y = x + x;
        return true;
    }
    if ((bits_of(x) & 0x7fffffffffffffff) < kTinyBits) {
        // |exp(x) - 1 - x| < 2^-109, while 1 + x lies at least 2^-107 from the nearest midpoint
        // 1 +- 2^-54, so exp(x) rounds like 1 + x: to 1.
        y = 1.0 + x;
        return true;
    }
    if (x >= kOverflowFrom) {
        y = std::numeric_limits<double>::infinity();
        return true;
    }
    if (x <= kZeroUpTo) {
        y = 0.0;
        return true;
    }
    if (x >= kNormalFrom) {
        return round_normal<false>(exp_parts<false>(x), y);
    }
    return round_subnormal(exp_approx<false>(x), y);
}

// Returns whether |x| lies outside [2^-54, 708) (infinities and NaN included), in one unsigned
// comparison.
[[gnu::always_inline]] inline bool outside_main_range(double x)
{
    return ((bits_of(x) & 0x7fffffffffffffff) - kTinyBits) >= kMainEndBits - kTinyBits;
}

// Returns whether the fast path decides exp(x), with the value in y.
template <bool kFused>
[[gnu::always_inline]] inline bool exp_fast(double x, double& y)
{
    if (outside_main_range(x)) {
        return exp_outside(x, y);
    }
    return round_normal<kFused>(exp_parts<kFused>(x), y);
}

// Returns exp(x) correctly rounded where the main fast path leaves it: x outside the main range
// or an undecided rounding.
[[gnu::noinline]] double exp_rest(double x)
{
    double y;
    if (outside_main_range(x) && exp_outside(x, y)) {
        return y;
    }
    return cr_exp_internal::accurate(x);
}

// Returns exp(x) correctly rounded, by the fast path where it decides. The range test comes after
// the approximation, which runs on every argument (see exp_approx): testing first made the fast
// path slower.
template <bool kFused>
[[gnu::always_inline]] inline double exp_rounded(double x)
{
    // Far below the range exp(x) is +0: wide integration ranges of the integrands meet these
    // arguments by the million, and the approximation would be wasted on them.
    if (x <= kZeroUpTo) [[unlikely]]
        return 0.0;
    Parts p = exp_parts<kFused>(x);
    std::uint64_t differ;
    double up = round_both_ends<kFused>(p, differ);
    if (differ != 0 || outside_main_range(x)) [[unlikely]] {
        return exp_rest(x);
    }
    return with_exponent(up, p.e);
}

// Fused multiply-adds shorten the fast path; where the build does not assume them,
// x86 builds with GCC or Clang pick them at run time when the processor has them. Both versions
// return the same correctly rounded bits.
using target::kFusedBuild;

#if defined(SIMPSON_TARGET_FMA_DISPATCH)
SIMPSON_SSE_CALL [[gnu::target("fma")]] double exp_rounded_fma(double x)
{
    return exp_rounded<true>(x);
}

[[gnu::target("fma")]] ExpApprox exp_approx_fma(double x)
{
    return exp_approx<true>(x);
}

[[gnu::target("fma")]] bool exp_fast_fma(double x, double& y)
{
    return exp_fast<true>(x, y);
}

SIMPSON_SSE_CALL double exp_rounded_plain(double x)
{
    return exp_rounded<false>(x);
}

// The version of cr_exp for this processor.
using Version = target::FmaChoice<exp_rounded_fma, exp_rounded_plain>;
#endif

}  // namespace

namespace cr_exp_internal {

bool fused_available()
{
    return target::fused_available();
}

ExpApprox approx(double x, bool fused)
{
#if defined(SIMPSON_TARGET_FMA_DISPATCH)
    if (fused) {
        return exp_approx_fma(x);
    }
#endif
    return fused ? exp_approx<kFusedBuild>(x) : exp_approx<false>(x);
}

double approx_error_bound()
{
    return kApproxErr;
}

bool fast_path_decides(double x)
{
    double y;
#if defined(SIMPSON_TARGET_FMA_DISPATCH)
    if (target::fma()) {
        return exp_fast_fma(x, y);
    }
#endif
    return exp_fast<kFusedBuild>(x, y);
}

double without_fma(double x)
{
    return exp_rounded<false>(x);
}

}  // namespace cr_exp_internal

double cr_exp_entry(double x)
{
#if defined(SIMPSON_TARGET_FMA_DISPATCH)
    return Version::call(x);
#else
    return exp_rounded<kFusedBuild>(x);
#endif
}
