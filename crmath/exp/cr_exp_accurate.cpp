#include "crmath/exp/cr_exp_internal.h"
#include "crmath/exp/cr_exp_tables.h"
#include "crmath/fixed_point.h"
#include "crmath/float_bits.h"

#include <cmath>
#include <cstdint>

// The accurate path of cr_exp: exp(x) in 224-bit fixed point, rounded once. Its error (below
// 2^-205 relative) is far below the distance of any exp(x) to a rounding boundary: the hardest
// known arguments need about 2^-113 relative, and exp(x) of a nonzero double is never a midpoint.

namespace {

using float_bits::bits_of;
using float_bits::pow2;

// Returns v * 2^e exactly; needs v an integer below 2^54, |e| <= 1100 and the product a double.
double scale_exact(double v, int e)
{
    int e1 = e / 2;
    return v * pow2(e1) * pow2(e - e1);
}

// Unsigned fixed point with 32-bit limbs, value = sum w[i] * 2^(32 * (i - 7)),
// so w[7] is the integer part and w[0..6] are 224 fraction bits. Every operation truncates.

constexpr int kLimbs = 8;
constexpr int kFracLimbs = 7;

using Fixed = fixed_point::Limbs<kLimbs>;  // add, sub, div_small, is_zero: fixed_point.h

// Returns a * b truncated to 224 fraction bits; needs a * b < 2^32.
constexpr auto mul = fixed_point::mul<kFracLimbs, kLimbs>;

// Returns ln 2 truncated to 224 fraction bits.
constexpr Fixed ln2_fixed()
{
    Fixed r = {};
    for (int i = 0; i < kFracLimbs; ++i)
        r.w[i] = cr_exp_tables::kLn2Fraction[i];
    return r;
}

constexpr Fixed kLn2 = ln2_fixed();

// Returns |x| exactly; needs 2^-54 <= |x| < 2^10, whose bits all lie between 2^9 and 2^-106.
Fixed fixed_from_abs(double x)
{
    std::uint64_t b = bits_of(x) & 0x7fffffffffffffff;
    std::uint64_t m = (b & 0x000fffffffffffff) | 0x0010000000000000;
    int pos = static_cast<int>(b >> 52) - 1075 + 32 * kFracLimbs;  // weight of m's lowest bit
    int i = pos / 32;
    int s = pos % 32;
    std::uint64_t low = m << s;
    std::uint64_t high = s == 0 ? 0 : m >> (64 - s);
    Fixed r = {};
    r.w[i] = static_cast<std::uint32_t>(low);
    r.w[i + 1] = static_cast<std::uint32_t>(low >> 32);
    r.w[i + 2] = static_cast<std::uint32_t>(high);  // i <= 5 for |x| < 2^10
    return r;
}

// Returns a * m; needs the product below 2^32.
Fixed mul_small(const Fixed& a, std::uint32_t m)
{
    Fixed r;
    std::uint64_t carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
        std::uint64_t cur = static_cast<std::uint64_t>(a.w[i]) * m + carry;
        r.w[i] = static_cast<std::uint32_t>(cur);
        carry = cur >> 32;
    }
    return r;
}

// Returns a / 256 truncated.
Fixed div256(const Fixed& a)
{
    Fixed r;
    for (int i = 0; i < kLimbs; ++i) {
        std::uint32_t next = i + 1 < kLimbs ? a.w[i + 1] : 0;
        r.w[i] = (a.w[i] >> 8) | (next << 24);
    }
    return r;
}

// Returns whether a < b.
bool less(const Fixed& a, const Fixed& b)
{
    for (int i = kLimbs - 1; i >= 0; --i) {
        if (a.w[i] != b.w[i]) {
            return a.w[i] < b.w[i];
        }
    }
    return false;
}

// Returns exp(s) for |s| = a <= 2^-9.5 with the sign given by negative, from its Taylor series.
// Each term t_m = t_(m-1) * a / m is truncated twice (error < 2 * 2^-224, and an earlier error
// shrinks by a / m < 2^-9.5 per step), so every term is within 2.01 * 2^-224 of a^m / m!; the
// series stops at the first term that truncates to zero (after about 20), after which the true
// terms sum to less than 2^-224. With at most 40 terms the result is within 2^-217 of exp(s).
Fixed exp_small(const Fixed& a, bool negative)
{
    Fixed pos = {};
    pos.w[kFracLimbs] = 1;
    Fixed neg = {};
    Fixed term = pos;
    for (std::uint32_t m = 1; m <= 40; ++m) {
        term = div_small(mul(term, a), m);
        if (is_zero(term)) {
            break;
        }
        if (negative && (m & 1) != 0) {
            neg = add(neg, term);
        } else {
            pos = add(pos, term);
        }
    }
    return sub(pos, neg);
}

// Rounds y * 2^n to the nearest double, at the subnormal quantum 2^-1074 where the result is
// below 2^-1022; needs 1/2 <= y < 2, y * 2^n > 2^-1075 and below the overflow threshold.
// A midpoint (all dropped bits exactly 100...0) never occurs: the caller's error is far below the
// distance of exp(x) to any midpoint, so the sticky bits below the round bit decide.
double round_fixed(const Fixed& y, int n)
{
    std::uint64_t top = (static_cast<std::uint64_t>(y.w[7]) << 63) |
                        (static_cast<std::uint64_t>(y.w[6]) << 31) | (y.w[5] >> 1);
    bool sticky = (y.w[5] & 1) != 0;
    for (int i = 0; i < 5; ++i) {
        sticky = sticky || y.w[i] != 0;
    }
    // top holds y in units of 2^-63; p is the exponent of the quantum in units of y.
    int lead = y.w[7] != 0 ? 0 : -1;
    int p = lead - 52;
    if (p < -1074 - n) {
        p = -1074 - n;
    }
    int dropped = p + 63;  // between 10 and 64
    std::uint64_t m;
    std::uint64_t rest;
    std::uint64_t half;
    if (dropped >= 64) {
        m = 0;
        rest = top;
        half = std::uint64_t{1} << 63;
    } else {
        m = top >> dropped;
        rest = top & ((std::uint64_t{1} << dropped) - 1);
        half = std::uint64_t{1} << (dropped - 1);
    }
    if (rest > half || (rest == half && sticky)) {
        ++m;
    }
    return scale_exact(static_cast<double>(m), p + n);
}

// Returns exp(x) correctly rounded; needs 2^-54 <= |x| and -0x1.74910d52d3052p+9 < x <
// 0x1.62e42fefa39fp+9 (the arguments whose exp is neither +0 nor +inf).
// x = n ln2 + r with |r| <= ln2 / 2 + 2^-40, computed exactly but for n times the truncation of
// ln 2 (|n| <= 1075, so below 2^-213.9); exp(r) = exp(r / 256)^256, where the 8 squarings
// multiply the relative error of exp(r / 256) (below 2^-216.9, the shift included) by 256 and
// add below 2^-222.5 each (so below 2^-214 in all): the result is within 2^-208 relative of
// exp(x), against the 2^-113 that the hardest known arguments need (2^-158 for |x| < 2^-30).
double exp_accurate(double x)
{
    constexpr double kInvLn2 = 0x1.71547652b82fep+0;  // 1 / ln 2 rounded to nearest
    int n = static_cast<int>(std::floor(x * kInvLn2 + 0.5));
    std::uint32_t un = static_cast<std::uint32_t>(n < 0 ? -n : n);
    Fixed ax = fixed_from_abs(x);
    Fixed an = mul_small(kLn2, un);
    // r = x - n ln 2: x and n have the same sign, so |r| = | |x| - |n| ln 2 |.
    bool x_above = !less(ax, an);
    Fixed ar = x_above ? sub(ax, an) : sub(an, ax);
    bool r_negative = (x < 0) == x_above;
    Fixed y = exp_small(div256(ar), r_negative);
    for (int i = 0; i < 8; ++i) {
        y = mul(y, y);
    }
    return round_fixed(y, n);
}

}  // namespace

namespace cr_exp_internal {

double accurate(double x)
{
    return exp_accurate(x);
}

}  // namespace cr_exp_internal
