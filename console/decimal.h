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
