// Owns the decimal number the real reader builds and its correctly rounded conversion to double.
#pragma once

#include <bit>
#include <cstdint>

#include "console/text/decimal_pow5.h"
#include "arith/uint128.h"

// The most characters the real reader takes after the sign: digits, point and exponent together.
inline constexpr int max_real_text = 349;

// A decimal number: the integer its digits form, times 10^exponent.
struct Decimal {
    bool negative = false;
    // Significant digits (values 0..9), most significant first; the first is not 0.
    std::uint8_t digit[max_real_text] = {};
    int count = 0;  // 0 when every digit of the text was 0
    std::int32_t exponent = 0;
};

// Returns the double nearest to d, ties to even: a signed zero when every digit is 0, infinity
// with d's sign when the rounded magnitude reaches 2^1024, subnormals and zero below 2^-1022.
// The caller guarantees d.count <= max_real_text.
double decimal_to_double(const Decimal& d);

// The most significant digits a short number has: its digits form an integer below 10^19 < 2^64.
inline constexpr int short_digits = 19;

// 10^0 .. 10^22, every one exactly a double.
inline constexpr double exact_pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Converts w * 10^q with the sign given when w (at most 2^53) and 10^|q| (|q| <= 22) are both
// exact doubles: the one multiplication or division then rounds the exact value once, correctly.
// Stores the double in x and returns true; returns false, x untouched, otherwise.
inline bool exact_in_one_operation(bool negative, std::uint64_t w, std::int32_t q, double& x)
{
    if (w > (std::uint64_t{1} << 53) || q < -22 || q > 22)
        return false;
    double y = static_cast<double>(w);
    y = q >= 0 ? y * exact_pow10[q] : y / exact_pow10[-q];
    x = negative ? -y : y;
    return true;
}

// Returns the double nearest to w * 10^q with the sign given, as decimal_to_double does for the
// same number; w < 10^19.
double short_decimal_to_double(bool negative, std::uint64_t w, std::int32_t q);

// Returns the bits of the normal double mant * 2^(e2 - 52), for 2^52 <= mant < 2^53 and
// -1022 <= e2 <= 1023.
inline std::uint64_t normal_double_bits(int e2, std::uint64_t mant)
{
    return (static_cast<std::uint64_t>(e2 + 1023) << 52) | (mant & ((std::uint64_t{1} << 52) - 1));
}

// The conversion of a short number by one 64 x 64-bit product, w times the first 64 bits of
// 5^q, for w < 10^19. Stores the nearest double to w * 10^q with the sign given in x and
// returns true when it can prove the rounding; returns false, x untouched, when the exact path
// must decide (zero, near a halfway point, outside the normal doubles). Inline, so that the
// readers take a 17-digit answer without a call.
inline bool short_decimal_product(bool negative, std::uint64_t w, std::int32_t q, double& x)
{
    if (w == 0 || q < pow5_min || q > pow5_max)
        return false;
    std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;

    // w * 10^q = wn * 5^q * 2^(q - lz) with wn = w * 2^lz in [2^63, 2^64). With 5^q * 2^t =
    // top + f, 0 <= f < 1, the exact wn * 5^q * 2^t lies in [p, p + 2^64) for p = wn * top.
    int lz = std::countl_zero(w);
    std::uint64_t wn = w << lz;
    int t = 63 - ((q * 152170) >> 16);  // 63 - floor(log2 5^q)
    UInt128 p = multiply_64x64(wn, pow5_top_bits[q - pow5_min]);
    // Now p.hi >= 2^62: its top 53 bits are the mantissa, the d bits below them decide the rounding.
    int upper = static_cast<int>(p.hi >> 63);
    int d = 10 + upper;
    std::uint64_t half = std::uint64_t{1} << (d - 1);
    std::uint64_t rest = p.hi & ((half << 1) - 1);
    std::uint64_t mant = p.hi >> d;
    // The exact dropped part, in units of p.hi's last bit, lies in [rest + p.lo / 2^64,
    // rest + p.lo / 2^64 + 1): with rest + 1 = half, or rest = half and p.lo = 0, it could be a
    // tie or on either side, and the exact path decides; otherwise it rounds up exactly when
    // rest + (p.lo != 0) > half. Random digits round up or down at random, so that choice is
    // arithmetic, not a branch: the top bit of half - rest - (p.lo != 0) in 64 bits.
    std::uint64_t tail = p.lo != 0 ? 1 : 0;
    if (rest + 1 == half || (rest == half && tail == 0))
        return false;
    mant += (half - rest - tail) >> 63;
    int e2 = 52 + d + 64 + q - lz - t;  // the value is mant * 2^(e2 - 52)
    if (mant == std::uint64_t{1} << 53) {
        mant >>= 1;
        ++e2;
    }
    if (e2 < -1022 || e2 > 1023)
        return false;  // subnormal, zero or infinity: the exact path rounds those
    x = std::bit_cast<double>(sign | normal_double_bits(e2, mant));
    return true;
}

// The conversion of a short number in one step: exact double arithmetic when w and 10^|q| are
// exact doubles, else short_decimal_product. Stores the nearest double to w * 10^q in x and
// returns true when it can prove the rounding; returns false, x untouched, when the exact path
// must decide.
bool short_decimal_fast(bool negative, std::uint64_t w, std::int32_t q, double& x);

// The exact path alone, for every number: big natural numbers wherever one double operation
// cannot be exact.
double decimal_to_double_exact(const Decimal& d);
