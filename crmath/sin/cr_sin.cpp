#include "arith/uint128.h"
#include "crmath/sin/cr_sin_internal.h"
#include "crmath/sin/cr_sin_tables.h"
#include "crmath/double_double.h"
#include "crmath/float_bits.h"
#include "crmath/target.h"
#include "crmath/crmath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// sin(x) correctly rounded to nearest in two stages. The fast path reduces |x| to
// k pi/2048 + r with |r| <= pi/4096 (by pi/2048 in five pieces up to 2^27, from a window of the
// bits of 2/pi above), evaluates S cos r + C sin r in double-double from a table of
// sin(j pi/2048) and short polynomials, and keeps its result when the error bound cannot move it
// across a rounding boundary. The accurate path redoes everything in 256-bit fixed point with an
// exact reduction and Taylor series, and rounds from there (cr_sin_accurate.cpp).

namespace {

using dd::DD;
using float_bits::bits_of;
using float_bits::double_of;
namespace tab = cr_sin_tables;

constexpr std::uint64_t kSignBit = 0x8000000000000000u;

// Where the fast path uses mul_add, the product is exact or the error bounds count a rounding
// that fusing only removes.
using target::mul_add;

// ---------------------------------------------------------------------------------------------
// Fast path.

// The reduced argument: x = k pi/2048 + r with r = b - m3 - m4, |r| <= pi/4096 (1 + 2^-14),
// |m3| <= 2^-20, |m4| <= 2^-36 and fl(m3 + m4) within 2^-73 of m3 + m4. b is a multiple of
// 2^-64, or m3 = m4 = 0, so that b - r1 is exact for the multiple r1 of 2^-36 nearest to
// fl(b - fl(m3 + m4)). shifter is 1.5 2^16, whose addition rounds to that multiple, or 0 when
// k = 0, m3 = m4 = 0 and r is kept whole. err bounds the absolute error of the reduction and of
// the low parts that the head of r leaves (e1 = r - r1, below 2^-36.9).
struct Reduction {
    std::uint32_t k;
    double b;
    double m3;
    double m4;
    double shifter;
    double err;
};

// Returns the reduction of 2^-11 <= ax <= 2^27 by Cody and Waite's method with pi/2048 in five
// pieces. kd < 2^37 (2^27 2048/pi < 2^36.4) and c1..c4 have 16 bits, so kd c1..c4 are exact;
// kd is within 1/2 + 2^-15.8 of ax 2048/pi (inv_pi_2048 and the product rounded), so
// |r| <= pi/4096 (1 + 2^-14). When k > 0, the three differences that make b are exact: they are
// multiples of g = min(ulp(ax), 2^-25), min(ulp(ax), 2^-41) and min(ulp(ax), 2^-57), and below
// 2^53 g, which exceeds ax and is at least 2^-10: ax - kd c1 is below ax, the next one below
// 2^-3.9 (below 2^-10.3 when ulp(ax) < 2^-41, as then kd < 2^21.4), and b below 2^-10.3.
// m3 = kd c4 is a multiple of 2^-73 below 2^-20, so b - r1 (below 2^-19.9) and (b - r1) - m3
// (below 2^-37 + |m4| + 2^-62 < 2^-35.4) are exact; m4 = kd c5 < 2^-36 is rounded (2^-89).
// Errors when k > 0: c1 + .. + c5 - pi/2048 (< 2^-127.3 kd < 2^-90), the rounding of m4
// (2^-89) and the one rounding of e1 in sin_from_table (2^-90): below 2^-88. None when k = 0,
// where r = ax is kept whole.
template <bool kFused>
[[gnu::always_inline]] inline Reduction reduce_cody_waite(double ax)
{
    constexpr double kShifter = 0x1.8p52;  // adding it rounds to an integer, kept in the low bits
    double t = mul_add<kFused>(ax, tab::inv_pi_2048, kShifter);
    double kd = t - kShifter;
    auto k = static_cast<std::uint32_t>(bits_of(t));
    // The products are exact: fused or not, the same b.
    double b = mul_add<kFused>(-kd, tab::pi_2048_c3,
                               mul_add<kFused>(-kd, tab::pi_2048_c2, mul_add<kFused>(-kd, tab::pi_2048_c1, ax)));
    double nonzero = std::min(kd, 1.0);
    return {k, b, kd * tab::pi_2048_c4, kd * tab::pi_2048_c5, nonzero * 0x1.8p16, nonzero * 0x1p-86};
}

// The bits of 2/pi after the binary point in 64-bit words, most significant first, behind one
// word of zeros: bit i of 2/pi (i >= 1, the first after the point) sits at bit 63 + i counting
// from the top of word 0. Lets a window start up to 63 bits before the binary point.
struct TwoOverPi64 {
    std::uint64_t w[25];
};

constexpr TwoOverPi64 make_two_over_pi64()
{
    TwoOverPi64 t{};
    for (int i = 0; i < 24; ++i)
        t.w[i + 1] = (static_cast<std::uint64_t>(tab::two_over_pi[2 * i]) << 32) | tab::two_over_pi[2 * i + 1];
    return t;
}

constexpr TwoOverPi64 kTwoOverPi64 = make_two_over_pi64();

// Returns the 64 bits of the table starting pos bits from the top of word 0, for pos <= 1087.
[[gnu::always_inline]] inline std::uint64_t window_word(int pos)
{
    const std::uint64_t* t = kTwoOverPi64.w + (pos >> 6);
    int sh = pos & 63;
    return (t[0] << sh) | ((t[1] >> 1) >> (63 - sh));  // no shift by 64 when sh = 0
}

// Returns the reduction of 2^27 < ax < inf by Payne and Hanek's method with a 192-bit window of
// 2/pi chosen by the exponent: three 64 x 64-bit products, whatever the size of ax.
//
// With ax = m 2^e (m an integer of 53 bits, e >= -32), ax 2048/pi = sum over i >= 1 of
// m t_i 2^(e + 10 - i) for the bits t_i of 2/pi; the terms with i <= e - 2 are multiples of 4096
// and drop out. The window W holds bits s = e - 1 .. s + 191 (zeros before the binary point), so
// m W 2^-180 is ax 2048/pi modulo 4096 up to the bits past the window, below
// m 2^(e + 11 - s - 192) = 2^-127: the position of the result's binary point is the same for
// every exponent. (The window would serve any ax > 2^20: e >= -32.)
template <bool kFused>
[[gnu::always_inline]] inline Reduction reduce_payne_hanek(double ax)
{
    std::uint64_t bits = bits_of(ax);
    std::uint64_t m = (bits & 0x000fffffffffffffu) | 0x0010000000000000u;
    int e = static_cast<int>(bits >> 52) - 1075;  // ax = m 2^e, -32 <= e <= 971
    int pos = e + 62;                              // bit s = e - 1 of 2/pi: 30 <= pos <= 1033
    std::uint64_t w0 = window_word(pos);
    std::uint64_t w1 = window_word(pos + 64);
    std::uint64_t w2 = window_word(pos + 128);
    // m W modulo 2^192 (the rest are multiples of 4096 once scaled), without the low 64 bits of
    // m w2 (below 2^-116 once scaled): top 2^64 + mid.
    UInt128 p1 = multiply_64x64(m, w1);
    std::uint64_t h2 = multiply_64x64(m, w2).hi;
    std::uint64_t mid = p1.lo + h2;
    std::uint64_t top = m * w0 + p1.hi + (mid < h2 ? 1u : 0u);
    // Now (top 2^64 + mid) 2^-116 = ax 2048/pi modulo 4096 to within 2^-115.9: the integer part
    // is top's upper 12 bits, the fraction the rest.

    // The fraction rounded to the nearest integer: the fraction's leading bit rounds k up and
    // makes the signed u = f 2^-64 + mid 2^-116 lie in [-1/2, 1/2).
    std::uint64_t half = (top >> 51) & 1u;
    auto k = static_cast<std::uint32_t>(((top >> 52) + half) & 4095u);
    auto f = static_cast<std::int64_t>(top << 12);
    // u = u1 + u2 + u3, each converted exactly: u1 a multiple of 2^-27 with |u1| <= 1/2 (26 bits
    // but for 2^26 itself), 0 <= u2 < 2^-27 (37 bits), 0 <= u3 < 2^-52 (53 bits, the 11 bits of
    // mid below them truncated: 2^-105).
    double u1 = static_cast<double>(f >> 37) * 0x1p-27;
    double u2 = static_cast<double>(f & 0x1fffffffff) * 0x1p-64;
    double u3 = static_cast<double>(static_cast<std::int64_t>(mid >> 11)) * 0x1p-105;
    // Now u1 + u2 + u3 is within 2^-104.8 of the rounded fraction.

    // r = u pi/2048 = b - m3 - m4. b = u1 p1 is exact (26 + 27 bits) and a multiple of 2^-63.
    // m3 holds u1 p2 (below 2^-40.9) and u2 pi_hi (below 2^-36.3), each rounded (2^-94 and
    // 2^-90), and their sum rounded (2^-90); m4 holds u3 pi_hi (below 2^-61.3, rounding 2^-114).
    // Left out: u1 (pi/2048 - p1 - p2) < 2^-96.6 and u2 (pi/2048 - pi_hi) < 2^-90.8.
    double b = u1 * tab::pi_2048_p1;
    double m3 = -mul_add<kFused>(u1, tab::pi_2048_p2, u2 * tab::pi_2048_hi);
    double m4 = -(u3 * tab::pi_2048_hi);
    // Now b - m3 - m4 is within 2^-88.6 of the reduced argument (the fraction's 2^-104.8 pi/2048
    // adds 2^-114.1), |m3| < 2^-36.2, |m4| < 2^-61; with the two roundings of e1 that
    // sin_from_table makes (below 2^-90 each: (b - r1) - m3 and e1 lie below 2^-36.9), the error
    // is below 2^-87.8 < 2^-86.
    return {k, b, m3, m4, 0x1.8p16, 0x1p-86};
}

// Returns sin(k pi/2048 + r) as a double-double, up to the sign flip for k mod 4096 >= 2048
// that flip_sign receives, for r as a Reduction gives it. The relative error is below 2^-71.26
// (so within 1.25 2^-71 |hi|), not counting the errors in the Reduction's err.
//
// S = sin(k pi/2048) and C = cos(k pi/2048) come from the quarter table by symmetry as a
// 27-bit head and a tail, within 2^-80 relative. With r1 a multiple of 2^-36 next to r (26 bits;
// r1 = r when k = 0, where C1 = 1) and e1 = r - r1 (|e1| < 2^-36.9),
//   sin = S cos r + C sin r = S1 + C1 r1 - S r1^2/2 + (low terms):
// the first two leading terms are exact and summed exactly, the third rounded once and
// subtracted exactly. The series use rr = fl(b - fl(m3 + m4)), within 2^-53 |r| + 2^-73 of r.
// Error bound, relative to R = |sin|, where either S = 0 and C = +-1 (R >= 0.99 |r|), or
// R >= sin(pi/4096) = 2^-10.35 and |S| <= 2 R:
// - S r1^2/2 <= 2^-21.7 |S| from fl(S1 + S2) and one product: 2^-73.7 |S| <= 2^-72.7 R;
// - C (sin r - r) is about r^3/6 <= 2^-23.3 R (both cases); rr for r and 7.4 more roundings:
//   10.4 2^-53 2^-23.3 = 2^-72.9 R; the r^7/5040 left out, 2^-74.4 R; the 2^-73 of rr, at
//   most r^2/2 times it through the series, 2^-84.3 R;
// - S e1^2/2, left out: 2^-75 |S| <= 2^-74 R;
// - roundings of the low sum, whose terms are below 2^-27 |S| + 2^-33.6 + 2^-36.9: 2^-76 R;
// - table: 2^-80 (|S| + |r|) <= 2^-78.4 R; the r^8/8! of cos left out: 2^-91 R;
// - the roundings of e1 (below 2^-89 absolute) count in the Reduction's err.
// Sum below 2^-71.26 R.
template <bool kFused>
[[gnu::always_inline]] inline DD sin_from_table(std::uint32_t k, const Reduction& r, std::uint64_t* flip_sign)
{
    std::uint32_t j = k & 1023u;
    std::uint32_t q = (k >> 10) & 3u;
    *flip_sign = static_cast<std::uint64_t>(q >> 1) << 63;  // sin(a + pi) = -sin(a)
    // For q = 0: S = T[j], C = T[1024 - j]; for q = 1: S = T[1024 - j], C = -T[j].
    std::uint32_t is = j + (q & 1u) * (1024u - 2u * j);
    std::uint32_t ic = 1024u - is;
    std::uint64_t cflip = static_cast<std::uint64_t>(q & 1u) << 63;
    double s1 = tab::sin_table[is][0];
    double s2 = tab::sin_table[is][1];
    double c1 = float_bits::xor_bits(tab::sin_table[ic][0], cflip);
    double c2 = float_bits::xor_bits(tab::sin_table[ic][1], cflip);

    // Adding 1.5 2^16 rounds to a multiple of 2^-36; |r| < 2^-10 leaves 26 bits, so c1 r1 and
    // r1^2 are exact, and so is b - r1.
    double rr = r.b - (r.m3 + r.m4);
    double r1 = (rr + r.shifter) - r.shifter;
    double e1 = ((r.b - r1) - r.m3) - r.m4;
    double r11 = r1 * r1;
    double sh = s1 + s2;
    double ch = c1 + c2;
    // |s1| >= sin(pi/2048) (1 - 2^-27) > |c1 r1| unless s1 = 0; |a.hi| >= |s1|/2 > |sh| r11/2.
    DD a = dd::fast_two_sum(s1, c1 * r1);
    DD y = dd::fast_two_sum(a.hi, -((0.5 * sh) * r11));

    double z = rr * rr;
    double zz = z * z;
    // sin r - r = r^3 (-1/6 + r^2/120) + O(r^7)
    double ps = (rr * z) * mul_add<kFused>(z, 0x1.1111111111111p-7, -0x1.5555555555555p-3);
    // cos r - 1 + r^2/2 = r^4 (1/24 - r^2/720) + O(r^8)
    double pc = zz * mul_add<kFused>(z, -0x1.6c16c16c16c17p-10, 0x1.5555555555555p-5);
    // S2 + C2 r + (C1 - S r1) e1: the rest of S (1 - r^2/2) + C r but S e1^2/2.
    double other = mul_add<kFused>(mul_add<kFused>(-sh, r1, c1), e1, mul_add<kFused>(c2, rr, s2));
    double lo = (other + (a.lo + y.lo)) + mul_add<kFused>(sh, pc, ch * ps);
    return {y.hi, lo};
}

// The fast path's result for |x| and the sign to give it: sin|x| = hi + lo within err.
struct SinApprox {
    double hi;
    double lo;
    double err;
    std::uint64_t sign;
};

// Returns sin(x) = x + lo for 2^-26 <= |x| < 2^-11, with err bounding lo's error.
// lo = x^3 (-1/6 + x^2/120) with 5 roundings: 5 2^-53 x^3/6 <= 2^-75.3 |x|; the x^7/5040 left
// out, 2^-78.3 |x|; so err = 2^-74 |x| is safe.
template <bool kFused>
[[gnu::always_inline]] inline SinApprox small_approx(double x)
{
    double z = x * x;
    double lo = (x * z) * mul_add<kFused>(z, 0x1.1111111111111p-7, -0x1.5555555555555p-3);
    return {x, lo, 0x1p-74 * std::abs(x), 0};
}

// The ranges of |x| with their own fast path.
enum class Range { kSmall, kMedium, kLarge };

// Returns the fast path's approximation of sin(x) for finite x with 2^-26 <= |x|: by the odd
// series alone when kSmall (|x| < 2^-11), with the reduction by Payne and Hanek's method when
// kLarge (|x| > 2^27), by Cody and Waite's otherwise.
template <Range kRange, bool kFused>
[[gnu::always_inline]] inline SinApprox fast_approx(double x)
{
    if constexpr (kRange == Range::kSmall) {
        return small_approx<kFused>(x);
    } else {
        double ax = std::abs(x);
        Reduction r = kRange == Range::kLarge ? reduce_payne_hanek<kFused>(ax) : reduce_cody_waite<kFused>(ax);
        std::uint64_t flip = 0;
        DD y = sin_from_table<kFused>(r.k, r, &flip);
        // |sin'| <= 1, so the reduction error passes through unchanged.
        double err = 0x1.4p-71 * std::abs(y.hi) + r.err;
        return {y.hi, y.lo, err, (bits_of(x) & kSignBit) ^ flip};
    }
}

// Returns v with its sign bit flipped where sign has it set.
inline double with_sign(double v, std::uint64_t sign)
{
    return float_bits::xor_bits(v, sign);
}


// Returns sin(x) correctly rounded, for finite x with 2^-26 <= |x| in kRange: the fast result
// when the rounding test proves it right, the accurate path's otherwise.
template <Range kRange, bool kFused>
[[gnu::always_inline]] inline double sin_checked(double x)
{
    SinApprox a = fast_approx<kRange, kFused>(x);
    // Rounding to nearest is monotone: if both ends of the interval round alike, so does sin x.
    double lo_end = a.hi + (a.lo - a.err);
    double hi_end = a.hi + (a.lo + a.err);
    if (lo_end == hi_end)
        return with_sign(lo_end, a.sign);
    return cr_sin_internal::accurate_sin(x);
}

// Fused multiply-adds shorten the fast path; where the build does not assume them,
// x86 builds with GCC or Clang pick them at run time when the processor has them. Both versions
// return the same correctly rounded bits.
using target::kFusedBuild;

// Returns sin(x) correctly rounded for finite |x| > 2^27; kept out of line so that the common
// path carries no call but the rare one to the accurate path.
template <bool kFused>
[[gnu::noinline]] double sin_large_out_of_line(double x)
{
    return sin_checked<Range::kLarge, kFused>(x);
}

#if defined(SIMPSON_TARGET_FMA_DISPATCH)
[[gnu::noinline]] [[gnu::target("fma")]] double sin_large_fma(double x)
{
    return sin_checked<Range::kLarge, true>(x);
}
#endif

template <bool kFused>
[[gnu::always_inline]] inline double sin_large(double x)
{
#if defined(SIMPSON_TARGET_FMA_DISPATCH)
    if constexpr (kFused)
        return sin_large_fma(x);
    else
        return sin_large_out_of_line<false>(x);
#else
    return sin_large_out_of_line<kFused>(x);
#endif
}

template <bool kFused>
[[gnu::always_inline]] inline double sin_rounded(double x)
{
    std::uint64_t ab = bits_of(x) & ~kSignBit;
    // |x| < 2^-26: sin x = x (1 - d) with 0 <= d < x^2/6 < 2^-54.5, less than half the gap below
    // x even when x is a power of two; so sin x rounds to x, subnormals and zeros included.
    if (ab < 0x3e50000000000000u)
        return x;
    if (ab < 0x3f40000000000000u)  // |x| < 2^-11
        return sin_checked<Range::kSmall, kFused>(x);
    if (ab <= 0x41a0000000000000u)  // |x| <= 2^27
        return sin_checked<Range::kMedium, kFused>(x);
    // An infinity gives the NaN of an invalid operation as x86 makes it (x - x there), whatever
    // the processor: an ARM one would make a NaN without the sign bit. A NaN stays NaN.
    if (ab == 0x7ff0000000000000u)
        return double_of(0xfff8000000000000u);
    if (ab > 0x7ff0000000000000u)
        return x - x;
    return sin_large<kFused>(x);
}

#if defined(SIMPSON_TARGET_FMA_DISPATCH)
SIMPSON_SSE_CALL [[gnu::target("fma")]] double sin_rounded_fma(double x)
{
    return sin_rounded<true>(x);
}

[[gnu::target("fma")]] SinApprox sin_approx_fma(double x, double ax)
{
    return ax < 0x1p-11   ? fast_approx<Range::kSmall, true>(x)
           : ax <= 0x1p27 ? fast_approx<Range::kMedium, true>(x)
                          : fast_approx<Range::kLarge, true>(x);
}

SIMPSON_SSE_CALL double sin_rounded_plain(double x)
{
    return sin_rounded<false>(x);
}

// The version of cr_sin for this processor.
using Version = target::FmaChoice<sin_rounded_fma, sin_rounded_plain>;
#endif

// Returns the fast path's approximation of sin(x), with fused multiply-adds when fused (and the
// processor has them), for finite x with 2^-26 <= |x|.
SinApprox sin_approx(double x, bool fused)
{
    double ax = std::abs(x);
#if defined(SIMPSON_TARGET_FMA_DISPATCH)
    if (fused && target::fma())
        return sin_approx_fma(x, ax);
#endif
    if (fused && kFusedBuild)
        return ax < 0x1p-11   ? fast_approx<Range::kSmall, kFusedBuild>(x)
               : ax <= 0x1p27 ? fast_approx<Range::kMedium, kFusedBuild>(x)
                              : fast_approx<Range::kLarge, kFusedBuild>(x);
    return ax < 0x1p-11   ? fast_approx<Range::kSmall, false>(x)
           : ax <= 0x1p27 ? fast_approx<Range::kMedium, false>(x)
                          : fast_approx<Range::kLarge, false>(x);
}

}  // namespace

namespace cr_sin_internal {

bool fused_available()
{
    return target::fused_available();
}

Fast fast_sin(double x, bool fused)
{
    SinApprox a = sin_approx(x, fused);
    double lo_end = a.hi + (a.lo - a.err);
    double hi_end = a.hi + (a.lo + a.err);
    return {with_sign(a.hi, a.sign), with_sign(a.lo, a.sign), a.err, lo_end == hi_end, with_sign(lo_end, a.sign)};
}

Fast fast_sin(double x)
{
    return fast_sin(x, fused_available());
}

double without_fma(double x)
{
    return sin_rounded<false>(x);
}

}  // namespace cr_sin_internal

double cr_sin_entry(double x)
{
#if defined(SIMPSON_TARGET_FMA_DISPATCH)
    return Version::call(x);
#else
    return sin_rounded<kFusedBuild>(x);
#endif
}
