// Owns the real reader's decimal number and its conversion to the nearest double.
#pragma once

#include <cstdint>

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

// The conversion of a short number in one step: exact double arithmetic when w and 10^|q| are
// exact doubles, else w times the first 64 bits of 5^q. Stores the nearest double to w * 10^q in
// x and returns true when it can prove the rounding; returns false, x untouched, when the exact
// path must decide (near a halfway point, outside the normal doubles).
bool short_decimal_fast(bool negative, std::uint64_t w, std::int32_t q, double& x);

// The exact path alone, for every number: big natural numbers wherever one double operation
// cannot be exact.
double decimal_to_double_exact(const Decimal& d);
