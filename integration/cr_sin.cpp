#include "integration/cr_sin_internal.h"
#include "integration/cr_sin_tables.h"
#include "integration/double_double.h"
#include "integration/fixed_point.h"
#include "integration/float_bits.h"
#include "integration/integration.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

// sin(x) correctly rounded to nearest in two stages. The fast path reduces |x| to
// k pi/2048 + r with |r| <= pi/4096, evaluates S cos r + C sin r in double-double from a table
// of sin(j pi/2048) and short polynomials, and keeps its result when the error bound cannot move
// it across a rounding boundary. The accurate path redoes everything in 256-bit fixed point with
// an exact reduction and Taylor series, and rounds from there.

namespace {

using dd::DD;
using float_bits::bits_of;
using float_bits::double_of;
namespace tab = cr_sin_tables;

constexpr std::uint64_t kSignBit = 0x8000000000000000u;

// ---------------------------------------------------------------------------------------------
// Exact reduction: the bits of x * 2^s * 2/pi.

// Returns bits pos..pos+31 of the little-endian integer p[0..n-1], reading zeros outside it.
std::uint32_t bits_at(const std::uint32_t* p, int n, int pos)
{
    int q = pos >> 5;  // floor division, negative positions included
    int sh = pos & 31;
    std::uint64_t lo = (q >= 0 && q < n) ? p[q] : 0;
    std::uint64_t hi = (q + 1 >= 0 && q + 1 < n) ? p[q + 1] : 0;
    return static_cast<std::uint32_t>(((hi << 32) | lo) >> sh);
}

// Fills out[0] with the integer part modulo 2^int_bits and out[1..NF] (most significant first)
// with the first 32 NF fraction bits of ax * 2^s * 2/pi, for a normal finite ax > 0, from L words
// of 2/pi. Only F = 32 (j0 + L) - e fraction bits of the product are there, and
// F > 32 L - int_bits - 32 whatever the exponent, so the words left out cost less than 2^(53 - F).
template <int L, int NF>
void reduce(double ax, int s, int int_bits, std::uint32_t (&out)[NF + 1])
{
    std::uint64_t b = bits_of(ax);
    std::uint64_t m = (b & 0x000fffffffffffffu) | 0x0010000000000000u;
    int e = static_cast<int>(b >> 52) - 1075 + s;  // ax * 2^s = m * 2^e
    // Words before j0 multiply m * 2^e into multiples of 2^int_bits: they cannot matter.
    int j0 = e - int_bits >= 0 ? (e - int_bits) >> 5 : 0;
    const std::uint32_t mw[2] = {static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(m >> 32)};
    std::uint32_t p[L + 2] = {};
    for (int h = 0; h < 2; ++h) {
        std::uint64_t carry = 0;
        for (int i = 0; i < L; ++i) {
            std::uint64_t t = static_cast<std::uint64_t>(tab::two_over_pi[j0 + L - 1 - i]) * mw[h] +
                              p[i + h] + carry;
            p[i + h] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        p[L + h] = static_cast<std::uint32_t>(carry);
    }
    // p * 2^-f is the product of m * 2^e with the chosen words.
    int f = 32 * (j0 + L) - e;
    out[0] = bits_at(p, L + 2, f) & ((1u << int_bits) - 1);
    for (int i = 1; i <= NF; ++i)
        out[i] = bits_at(p, L + 2, f - 32 * i);
}

// ---------------------------------------------------------------------------------------------
// Fast path.

// The reduced argument: x = k pi/2048 + r with r = b - m3 - m4, |r| <= pi/4096 (1 + 2^-20),
// |m3| <= 2^-26 and |m4| <= 2^-51. b is a multiple of 2^-64, or m3 = 0, so that b minus the
// multiple of 2^-36 nearest to b - m3 is exact. shifter is 1.5 2^16, whose addition rounds to
// that multiple, or 0 when k = 0, m3 = m4 = 0 and r is kept whole. err bounds the absolute
// error of the reduction and of the low parts that the head of r leaves (below 2^-36.9).
struct Reduction {
    std::uint32_t k;
    double b;
    double m3;
    double m4;
    double shifter;
    double err;
};

// Returns the reduction of 0 < ax <= 2^20 by Cody and Waite's method with pi/2048 in four
// pieces. kd < 2^30 and pi1..pi3 have 23 bits, so kd pi1..pi3 are exact; ax - kd pi1 is exact
// (the two are within a factor 2), and so is its difference with kd pi2: all three are
// multiples of min(ulp(ax), 2^-56), which is at least 2^-64 when k > 0, and the result is below
// both 2^53 times that and ax. Errors when k > 0: pi1 + .. + pi4 - pi/2048 (< 2^-135 kd), the
// rounding of kd pi4 (< 2^-134.4 kd), and the roundings of the low parts of r, which are below
// 2^-36.9 (< 2^-87); none when k = 0, where r = ax is kept whole.
[[gnu::always_inline]] inline Reduction reduce_cody_waite(double ax)
{
    constexpr double kShifter = 0x1.8p52;  // adding it rounds to an integer, kept in the low bits
    double t = ax * tab::inv_pi_2048 + kShifter;
    double kd = t - kShifter;
    auto k = static_cast<std::uint32_t>(bits_of(t));
    double b = (ax - kd * tab::pi1) - kd * tab::pi2;
    double nonzero = std::min(kd, 1.0);
    return {k, b, kd * tab::pi3, kd * tab::pi4, nonzero * 0x1.8p16, nonzero * 0x1p-86};
}

// Returns the reduction of 2^20 < ax < inf from six words of 2/pi (the fraction is good to
// 2^-95 of pi/2048 before its conversion: F > 192 - 12 - 32) and the double-double pi/2048.
[[gnu::noinline]] Reduction reduce_payne_hanek(double ax)
{
    std::uint32_t w[5];
    reduce<6, 4>(ax, 10, 12, w);  // ax * 2048/pi = ax * 2^10 * 2/pi, kept modulo 4096
    // The fraction as a signed 128-bit number in [-1/2, 1/2): its top bit set rounds k up.
    std::uint32_t k = w[0] + (w[1] >> 31);
    auto i1 = static_cast<std::int64_t>((static_cast<std::uint64_t>(w[1]) << 32) | w[2]);
    std::uint64_t i2 = (static_cast<std::uint64_t>(w[3]) << 32) | w[4];
    double uh = static_cast<double>(i1 >> 11) * 0x1p-53;  // exact: 53 bits
    double ul = static_cast<double>(i1 & 0x7ff) * 0x1p-64 + static_cast<double>(i2 >> 11) * 0x1p-117;
    DD u = dd::fast_two_sum(uh, ul);
    // Now u = frac(ax 2048/pi) to within 2^-94.9 (reduction, truncation, rounding of ul).
    DD r = dd::two_prod_fast(u.hi, tab::pi_2048_hi);
    double rl = r.lo + (u.hi * tab::pi_2048_lo + u.lo * tab::pi_2048_hi);
    DD rr = dd::fast_two_sum(r.hi, rl);
    // 2^-94.9 pi/2048 < 2^-104.2, products and sums below 2^-100 |r| < 2^-110, and the roundings
    // of the low parts of r (< 2^-87).
    return {k & 4095u, rr.hi, 0.0, -rr.lo, 0x1.8p16, 0x1p-86};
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
// subtracted exactly. The series use rr = fl(b - fl(m3 + m4)), within 2^-53 |r| + 2^-79 of r.
// Error bound, relative to R = |sin|, where either S = 0 and C = +-1 (R >= 0.99 |r|), or
// R >= sin(pi/4096) = 2^-10.35 and |S| <= 2 R:
// - S r1^2/2 <= 2^-21.7 |S| from fl(S1 + S2) and one product: 2^-73.7 |S| <= 2^-72.7 R;
// - C (sin r - r) is about r^3/6 <= 2^-23.3 R (both cases); rr for r and 7.4 more roundings:
//   10.4 2^-53 2^-23.3 = 2^-72.9 R; the r^7/5040 left out, 2^-74.4 R;
// - S e1^2/2, left out: 2^-75 |S| <= 2^-74 R;
// - roundings of the low sum, whose terms are below 2^-27 |S| + 2^-33.6 + 2^-36.9: 2^-76 R;
// - table: 2^-80 (|S| + |r|) <= 2^-78.4 R; the r^8/8! of cos left out: 2^-91 R;
// - the roundings of e1 (below 2^-89 absolute) count in the Reduction's err.
// Sum below 2^-71.26 R.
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
    double c1 = double_of(bits_of(tab::sin_table[ic][0]) ^ cflip);
    double c2 = double_of(bits_of(tab::sin_table[ic][1]) ^ cflip);

    // Adding 1.5 2^16 rounds to a multiple of 2^-36; |r| < 2^-10 leaves 26 bits, so c1 r1 and
    // r1^2 are exact, and so is b - r1.
    double c = r.b - r.m3;
    double r1 = (c + r.shifter) - r.shifter;
    double e1 = ((r.b - r1) - r.m3) - r.m4;
    double rr = r.b - (r.m3 + r.m4);
    double r11 = r1 * r1;
    double sh = s1 + s2;
    double ch = c1 + c2;
    // |s1| >= sin(pi/2048) (1 - 2^-27) > |c1 r1| unless s1 = 0; |a.hi| >= |s1|/2 > |sh| r11/2.
    DD a = dd::fast_two_sum(s1, c1 * r1);
    DD y = dd::fast_two_sum(a.hi, -((0.5 * sh) * r11));

    double z = rr * rr;
    double zz = z * z;
    // sin r - r = r^3 (-1/6 + r^2/120) + O(r^7)
    double ps = (rr * z) * (-0x1.5555555555555p-3 + z * 0x1.1111111111111p-7);
    // cos r - 1 + r^2/2 = r^4 (1/24 - r^2/720) + O(r^8)
    double pc = zz * (0x1.5555555555555p-5 + z * -0x1.6c16c16c16c17p-10);
    // S2 + C2 r + (C1 - S r1) e1: the rest of S (1 - r^2/2) + C r but S e1^2/2.
    double other = (s2 + c2 * rr) + (c1 - sh * r1) * e1;
    double lo = (other + (a.lo + y.lo)) + (sh * pc + ch * ps);
    return {y.hi, lo};
}

// The fast path's result for |x| and the sign to give it: sin|x| = hi + lo within err.
struct Approx {
    double hi;
    double lo;
    double err;
    std::uint64_t sign;
};

// Returns sin(x) = x + lo for 2^-26 <= |x| < 2^-11, with err bounding lo's error.
// lo = x^3 (-1/6 + x^2/120) with 5 roundings: 5 2^-53 x^3/6 <= 2^-75.3 |x|; the x^7/5040 left
// out, 2^-78.3 |x|; so err = 2^-74 |x| is safe.
[[gnu::always_inline]] inline Approx small_approx(double x)
{
    double z = x * x;
    double lo = (x * z) * (-0x1.5555555555555p-3 + z * 0x1.1111111111111p-7);
    return {x, lo, 0x1p-74 * std::abs(x), 0};
}

// The ranges of |x| with their own fast path.
enum class Range { kSmall, kMedium, kLarge };

// Returns the fast path's approximation of sin(x) for finite x with 2^-26 <= |x|: by the odd
// series alone when kSmall (|x| < 2^-11), with the reduction by Payne and Hanek's method when
// kLarge (|x| > 2^20), by Cody and Waite's otherwise.
template <Range kRange>
[[gnu::always_inline]] inline Approx fast_approx(double x)
{
    if constexpr (kRange == Range::kSmall) {
        return small_approx(x);
    } else {
        double ax = std::abs(x);
        Reduction r = kRange == Range::kLarge ? reduce_payne_hanek(ax) : reduce_cody_waite(ax);
        std::uint64_t flip = 0;
        DD y = sin_from_table(r.k, r, &flip);
        // |sin'| <= 1, so the reduction error passes through unchanged.
        double err = 0x1.4p-71 * std::abs(y.hi) + r.err;
        return {y.hi, y.lo, err, (bits_of(x) & kSignBit) ^ flip};
    }
}

// Returns v with its sign bit flipped where sign has it set.
inline double with_sign(double v, std::uint64_t sign)
{
    return double_of(bits_of(v) ^ sign);
}

double accurate_signed(double x);

// Returns sin(x) correctly rounded, for finite x with 2^-26 <= |x| in kRange: the fast result
// when the rounding test proves it right, the accurate path's otherwise.
template <Range kRange>
[[gnu::always_inline]] inline double sin_checked(double x)
{
    Approx a = fast_approx<kRange>(x);
    // Rounding to nearest is monotone: if both ends of the interval round alike, so does sin x.
    double lo_end = a.hi + (a.lo - a.err);
    double hi_end = a.hi + (a.lo + a.err);
    if (lo_end == hi_end)
        return with_sign(lo_end, a.sign);
    return accurate_signed(x);
}

// Returns sin(x) correctly rounded for finite |x| > 2^20; kept out of line so that the common
// path carries no call but the rare one to the accurate path.
[[gnu::noinline]] double sin_large(double x)
{
    return sin_checked<Range::kLarge>(x);
}

// ---------------------------------------------------------------------------------------------
// Accurate path: 256-bit fixed point.

constexpr int kWords = 8;

// A fraction in [0, 1): the sum of w[i] 2^(32 i - 256), least significant word first.
using Fixed = fixed_point::Limbs<kWords>;  // add, sub, div_small, is_zero: fixed_point.h

// Returns a * b truncated to 256 bits.
constexpr auto mul = fixed_point::mul<kWords, kWords>;

// Returns sin(t) for 0 <= t < 1 by its Taylor series, each term from the last one; every term
// errs by at most 2 units of 2^-256 plus a sixth of its predecessor's error and of t^2's.
Fixed sin_series(const Fixed& t)
{
    Fixed t2 = mul(t, t);
    Fixed term = t;
    Fixed sum = t;
    for (std::uint32_t n = 2;; n += 2) {
        term = div_small(mul(term, t2), n * (n + 1));
        if (is_zero(term))
            break;
        sum = (n / 2) % 2 == 1 ? sub(sum, term) : add(sum, term);
    }
    return sum;
}

// Returns cos(t) for 0 < t < 1 by its Taylor series; the leading 1 is the wrap-around of the
// first subtraction from 0, since the sum lies in (0, 1).
Fixed cos_series(const Fixed& t)
{
    Fixed t2 = mul(t, t);
    Fixed term = div_small(t2, 2);
    Fixed sum = sub(Fixed{}, term);
    for (std::uint32_t n = 2;; n += 2) {
        term = div_small(mul(term, t2), (n + 1) * (n + 2));
        if (is_zero(term))
            break;
        sum = (n / 2) % 2 == 1 ? add(sum, term) : sub(sum, term);
    }
    return sum;
}

// Returns the value of carry + v (carry 0 or 1) rounded to the nearest double, ties to even.
double round_fixed(const Fixed& v, std::uint32_t carry)
{
    if (carry != 0)
        return 1.0;
    int top = kWords - 1;
    while (top >= 0 && v.w[top] == 0)
        --top;
    if (top < 0)
        return 0.0;
    int lead = 32 * top + 31 - std::countl_zero(v.w[top]);  // position of the leading one
    int low = lead - 63;                                     // the 64-bit window is lead..low
    std::uint64_t win = (static_cast<std::uint64_t>(bits_at(v.w, kWords, low + 32)) << 32) |
                        bits_at(v.w, kWords, low);
    bool sticky = (win & 0x3ff) != 0;
    for (int i = 0; i < kWords && 32 * i < low; ++i) {
        std::uint32_t below = 32 * (i + 1) <= low ? v.w[i] : (v.w[i] & ((1u << (low - 32 * i)) - 1));
        sticky = sticky || below != 0;
    }
    std::uint64_t mant = win >> 11;
    bool round = ((win >> 10) & 1) != 0;
    if (round && (sticky || (mant & 1) != 0))
        ++mant;  // 2^53 stays exact
    return std::ldexp(static_cast<double>(mant), lead - 52 - 256);
}

// Returns sin(ax) correctly rounded for finite ax >= 2^-26.
//
// ax 2/pi = 4n + q + f is exact to 2^-297 from twelve words of 2/pi (F > 384 - 2 - 32), then
// truncated to 256 bits; theta = (f or f - 1) pi/2 has |theta| <= pi/4, and sin ax is +-sin theta
// or +-cos theta. Errors in units of 2^-256: theta within 4, t^2 within 8, each series term
// within 5, the sum within 200; so the result lies within E = 512 units of v. As |sin ax| >= 2^-63
// for every double (the closest approach of a double to a multiple of pi/2 is about 2^-61), that
// is a relative error below 2^-184, far below the 2^-126 that the hardest known cases need.
[[gnu::noinline]] double accurate_positive(double ax, bool* negative)
{
    std::uint32_t out[kWords + 1];
    reduce<12, kWords>(ax, 0, 2, out);
    std::uint32_t q = out[0];
    Fixed f;
    for (int i = 0; i < kWords; ++i)
        f.w[i] = out[kWords - i];
    bool back = (f.w[kWords - 1] >> 31) != 0;  // f >= 1/2: step to the next quarter turn
    if (back) {
        q = (q + 1) & 3u;
        f = sub(Fixed{}, f);
    }
    Fixed c;
    for (int i = 0; i < kWords; ++i)
        c.w[i] = tab::half_pi_minus_one[kWords - 1 - i];
    Fixed theta = add(f, mul(f, c));
    bool use_cos = (q & 1u) != 0;
    Fixed v = use_cos ? cos_series(theta) : sin_series(theta);
    *negative = ((q & 2u) != 0) != (back && !use_cos);

    // v is within E of the true value, a relative error below 2^-184, and the hardest known
    // arguments put sin within 2^-126 (relative) of a rounding boundary, no closer: v rounds
    // like the true value, so its rounding needs no check.
    return round_fixed(v, 0);
}

// Returns sin(x) correctly rounded by the accurate path, for finite x with 2^-26 <= |x|.
[[gnu::noinline]] double accurate_signed(double x)
{
    bool negative = false;
    double y = accurate_positive(std::abs(x), &negative);
    return (negative != std::signbit(x)) ? -y : y;
}

}  // namespace

namespace cr_sin_internal {

Fast fast_sin(double x)
{
    double ax = std::abs(x);
    Approx a = ax < 0x1p-11  ? fast_approx<Range::kSmall>(x)
               : ax <= 0x1p20 ? fast_approx<Range::kMedium>(x)
                              : fast_approx<Range::kLarge>(x);
    double lo_end = a.hi + (a.lo - a.err);
    double hi_end = a.hi + (a.lo + a.err);
    return {with_sign(a.hi, a.sign), with_sign(a.lo, a.sign), a.err, lo_end == hi_end, with_sign(lo_end, a.sign)};
}

double accurate_sin(double x)
{
    return accurate_signed(x);
}

}  // namespace cr_sin_internal

double cr_sin(double x)
{
    std::uint64_t ab = bits_of(x) & ~kSignBit;
    // |x| < 2^-26: sin x = x (1 - d) with 0 <= d < x^2/6 < 2^-54.5, less than half the gap below
    // x even when x is a power of two; so sin x rounds to x, subnormals and zeros included.
    if (ab < 0x3e50000000000000u)
        return x;
    if (ab < 0x3f40000000000000u)  // |x| < 2^-11
        return sin_checked<Range::kSmall>(x);
    if (ab <= 0x4130000000000000u)  // |x| <= 2^20
        return sin_checked<Range::kMedium>(x);
    if (ab >= 0x7ff0000000000000u)
        return x - x;  // NaN for an infinity, NaN stays NaN
    return sin_large(x);
}
