#include "crmath/sin/cr_sin_internal.h"
#include "crmath/sin/cr_sin_tables.h"
#include "crmath/fixed_point.h"
#include "crmath/float_bits.h"

#include <bit>
#include <cmath>
#include <cstdint>

// The accurate path of cr_sin: the exact reduction of x by 2/pi and Taylor series in 256-bit
// fixed point, rounded from there. It runs on the arguments the fast path (cr_sin.cpp) leaves
// undecided.

namespace {

using float_bits::bits_of;
namespace tab = cr_sin_tables;

// ---------------------------------------------------------------------------------------------
// Exact reduction: the bits of x * 2/pi.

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
// with the first 32 NF fraction bits of ax * 2/pi, for a normal finite ax > 0, from L words
// of 2/pi. Only F = 32 (j0 + L) - e fraction bits of the product are there, and
// F > 32 L - int_bits - 32 whatever the exponent, so the words left out cost less than 2^(53 - F).
template <int L, int NF>
void reduce(double ax, int int_bits, std::uint32_t (&out)[NF + 1])
{
    std::uint64_t b = bits_of(ax);
    std::uint64_t m = (b & 0x000fffffffffffffu) | 0x0010000000000000u;
    int e = static_cast<int>(b >> 52) - 1075;  // ax = m * 2^e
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
// Accurate path: 256-bit fixed point.

constexpr int kWords = 8;

// A fraction in [0, 1): the sum of w[i] 2^(32 i - 256), least significant word first.
using Fixed = fixed_point::Limbs<kWords>;  // add, sub, div_small: fixed_point.h

// Returns a * b truncated to 256 bits.
constexpr auto mul = fixed_point::mul<kWords, kWords>;

// The Taylor coefficients below 1: sin_c[k] = 1/(2k + 1)! and cos_c[k] = 1/(2k)! for 1 <= k <=
// kTerms, each from the one before by one division, starting from 1/2 (exact); a division
// truncates by less than a unit of 2^-256 and divides the error it receives, so each is within 4/3
// of a unit. For t <= pi/4 (1 + 2^-20), kTerms leaves out terms below 2^-266: from t^57/57! on
// for the sine and from t^56/56! on for the cosine.
constexpr int kTerms = 27;

struct Coefficients {
    Fixed sin_c[kTerms + 1];
    Fixed cos_c[kTerms + 1];
};

constexpr Coefficients make_coefficients()
{
    Coefficients c{};
    Fixed half{};
    half.w[kWords - 1] = 0x80000000u;
    c.cos_c[1] = half;
    c.sin_c[1] = fixed_point::div_small(half, 3);
    for (std::uint32_t k = 2; k <= kTerms; ++k) {
        c.cos_c[k] = fixed_point::div_small(c.sin_c[k - 1], 2 * k);
        c.sin_c[k] = fixed_point::div_small(c.cos_c[k], 2 * k + 1);
    }
    return c;
}

constexpr Coefficients kCoefficients = make_coefficients();

// Returns the Horner sum c[1] - t2 (c[2] - t2 (c[3] - ..)) of coefficients that fall with k, for
// 0 <= t2 < 1: every partial sum lies in [0, c[k]] (c[k] > c[k + 1] > t2 c[k + 1]), so no
// subtraction wraps. Errors in units of 2^-256: each step adds its coefficient's 4/3, the
// product's truncation (1) and t2's error times a partial sum below 1/2, and carries the error
// before it times t2 < 1: below kTerms (7/3 + e/2) for t2 within e.
Fixed horner(const Fixed (&c)[kTerms + 1], const Fixed& t2)
{
    Fixed sum = c[kTerms];
    for (int k = kTerms - 1; k >= 1; --k)
        sum = sub(c[k], mul(t2, sum));
    return sum;
}

// Returns sin(t) for 0 <= t <= pi/4 (1 + 2^-20) as t - t t2 P, P the Horner sum of 1/3! - t2/5! +
// ..: with t within 4 units and t2 = t^2 within 8, P is within 27 (7/3 + 4) < 172, t2 P within
// 172 + 8/6 + 1 and t t2 P within 175 + 4/6 + 1, so sin t within 181 units of the true value.
Fixed sin_series(const Fixed& t)
{
    Fixed t2 = mul(t, t);
    return sub(t, mul(t, mul(t2, horner(kCoefficients.sin_c, t2))));
}

// Returns cos(t) for 0 < t <= pi/4 (1 + 2^-20) as 1 - t2 Q, Q the Horner sum of 1/2! - t2/4! + ..,
// the leading 1 the wrap-around of the subtraction from 0, since the result lies in (0, 1): with
// t2 within 8 units, Q within 172 and t2 Q within 172 + 8/2 + 1, cos t within 177.
Fixed cos_series(const Fixed& t)
{
    Fixed t2 = mul(t, t);
    return sub(Fixed{}, mul(t2, horner(kCoefficients.cos_c, t2)));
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
// or +-cos theta. Errors in units of 2^-256: theta within 4, t^2 within 8, the series' sums
// within 181 (see sin_series and cos_series); so the result lies within E = 512 units of v. As
// |sin ax| >= 2^-63 for every double (the closest approach of a double to a multiple of pi/2 is
// about 2^-61), that is a relative error below 2^-184, far below the 2^-126 that the hardest known
// cases need.
[[gnu::noinline]] double accurate_positive(double ax, bool* negative)
{
    std::uint32_t out[kWords + 1];
    reduce<12, kWords>(ax, 2, out);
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

}  // namespace

double cr_sin_internal::accurate_sin(double x)
{
    bool negative = false;
    double y = accurate_positive(std::abs(x), &negative);
    return (negative != std::signbit(x)) ? -y : y;
}

