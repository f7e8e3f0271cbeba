// Owns the in-place scanners: an integer's and a real's text read straight from the pending input.
// Character classes are fixed ASCII bytes, whatever the locale.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/text/decimal.h"

// Exponent digits stop growing the exponent here: from 10^8 on, any number of at most
// max_real_text digits has long over- or underflowed, and the sum with the point's shift of at
// most max_real_text places stays far inside 32 bits.
inline constexpr std::int32_t exponent_cap = 100000000;

// Tells whether c is white space: a blank, tab, line feed, vertical tab, form feed or return.
inline bool is_space_char(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Tells whether c is a decimal digit.
inline bool is_digit_char(int c)
{
    return c >= '0' && c <= '9';
}

// Returns the digit's value for a digit, a number above 9 for any other byte. Unsigned, it
// widens to 64 bits at no cost, where a signed difference needs a sign extension per digit.
[[gnu::always_inline]] inline unsigned digit_value(unsigned char c)
{
    return static_cast<unsigned>(c) - unsigned{'0'};
}

// Takes eight digits at once: when the eight bytes at p are all digits, sets w to w * 10^8 plus
// their value (modulo 2^64) and returns true; otherwise returns false and leaves w alone.
[[gnu::always_inline]] inline bool take_eight_digits(const unsigned char* p, std::uint64_t& w)
{
    if constexpr (std::endian::native != std::endian::little)
        return false;  // the byte arithmetic below puts the first character in the lowest byte
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    // With '0' taken from every byte, all eight were digits exactly when no byte of v nor of
    // v + 0x76 in every byte reaches 0x80. The lowest byte that is no digit shows up either way:
    // below '0' it wraps to 0x80 or more (nothing borrows from it before), above '9' it is 0x0A
    // or more and adding 0x76 lifts it to 0x80 (the digits below it carry nothing into it).
    v -= 0x3030303030303030u;
    if (((v | (v + 0x7676767676767676u)) & 0x8080808080808080u) != 0)
        return false;
    // Byte k holds digit k, the first one lowest. Each even byte becomes the two-digit value of
    // its digit and the next; then the four pairs are weighted 10^6, 10^4, 10^2, 1 in two products.
    v = v * 10 + (v >> 8);
    constexpr std::uint64_t pairs = 0x000000FF000000FFu;
    std::uint64_t value = ((v & pairs) * (100 + (std::uint64_t{1000000} << 32)) +
                           ((v >> 16) & pairs) * (1 + (std::uint64_t{10000} << 32))) >> 32;
    w = w * 100000000u + value;
    return true;
}

// Takes the run of digits that starts at p, with n bytes pending from p: sets w to w * 10^count
// plus their value (modulo 2^64) and returns count, the digits in the run. The first eight go
// digit by digit, which is quickest for the short runs of typed answers; a longer run takes its
// next eight in one step and the rest digit by digit (only a run of more than short_digits digits,
// which the long scan takes anyway, could use a second step of eight).
[[gnu::always_inline]] inline std::size_t take_digit_run(const unsigned char* p, std::size_t n,
                                                         std::uint64_t& w)
{
    std::size_t i = 0;
    for (; i < 8; ++i) {
        unsigned v = digit_value(p[i]);
        if (v > 9)
            return i;
        w = w * 10 + v;
    }
    if (n - i >= 8 && take_eight_digits(p + i, w))
        i += 8;
    for (unsigned v; (v = digit_value(p[i])) <= 9; ++i)
        w = w * 10 + v;
    return i;
}

// A real's text scanned in place in the pending text: sign, value w * 10^q with w < 10^19, and
// the characters it takes.
struct ShortReal {
    bool negative = false;
    std::uint64_t w = 0;
    std::int32_t q = 0;
    std::size_t length = 0;
};

// Scans a real's text at p[0..n), where p[0] is not white space and p[n] is 0, by the same rules
// as scan_real. Returns true with r filled when a digit was taken, the character that ends the
// text lies inside p[0..n) (so no refill could extend it), the text has at most short_digits
// digits before its exponent and stays below the length limit; returns false otherwise, and the
// caller scans the stream character by character instead.
[[gnu::always_inline]] inline bool scan_short_real(const unsigned char* p, std::size_t n,
                                                   ShortReal& r)
{
    // Every loop stops at the 0 in p[n] at the latest.
    // The sign stays a branch, though random signs mispredict it: taken arithmetically, the
    // first character's load would join the chain from one answer's end to the next one's start.
    std::size_t i = 0;
    if (p[0] == '+' || p[0] == '-') {
        r.negative = p[0] == '-';
        ++i;
    }
    const std::size_t start = i;
    // Leading zeros add nothing to w; more than short_digits digits in all may have wrapped it
    // and are left to the long scan.
    std::uint64_t w = 0;
    i += take_digit_run(p + i, n - i, w);
    std::size_t digits = i - start;
    std::int32_t q = 0;
    if (p[i] == '.') {
        std::size_t fraction = take_digit_run(p + i + 1, n - i - 1, w);
        i += 1 + fraction;
        digits += fraction;
        q = -static_cast<std::int32_t>(fraction);
    }
    if (digits == 0 || digits > static_cast<std::size_t>(short_digits))
        return false;
    if (p[i] == 'e' || p[i] == 'E') {
        ++i;
        bool minus = false;
        if (p[i] == '+' || p[i] == '-') {
            minus = p[i] == '-';
            ++i;
        }
        std::int32_t e = 0;
        for (; is_digit_char(p[i]); ++i)
            if (e < exponent_cap)
                e = e * 10 + (p[i] - '0');
        q += minus ? -e : e;
    }
    // At the end of the pending text the number may go on in the next chunk; at the length limit
    // the scan stops without looking further.
    if (i >= n || i - start >= max_real_text)
        return false;
    r.w = w;
    r.q = q;
    r.length = i;
    return true;
}

// Returns the value of a real's text scanned in place.
[[gnu::always_inline]] inline double short_value(const ShortReal& r)
{
    // The product step is inlined here, for 17-digit texts; the rest of the conversion stays out
    // of line, as inlining all of it slows the typed answers down.
    double x;
    if (!exact_in_one_operation(r.negative, r.w, r.q, x) &&
        !short_decimal_product(r.negative, r.w, r.q, x))
        x = short_decimal_to_double(r.negative, r.w, r.q);
    return x;
}

// Scans white space and then a real's text in place, as scan_short_real does; returns the
// characters taken, 0 when the long scan must decide. Inlined into its users: out of line, the
// call saves registers and the scanned number goes through memory.
[[gnu::always_inline]] inline std::size_t scan_short_real_after_space(const unsigned char* p,
                                                                     std::size_t n, ShortReal& r)
{
    std::size_t i = 0;
    while (is_space_char(p[i]))
        ++i;
    if (i >= n || !scan_short_real(p + i, n - i, r))
        return 0;
    return i + r.length;
}

// Scans an integer's text at p[0..n), where p[n] is 0, by the same rules as read_int: white
// space, sign, digits. Returns the characters taken and sets v to the value modulo 2^32 when a
// digit was taken and the character after the digits lies inside p[0..n); returns 0 otherwise.
inline std::size_t scan_short_int(const unsigned char* p, std::size_t n, std::uint32_t& v)
{
    std::size_t i = 0;
    // Every loop stops at the 0 in p[n] at the latest.
    while (is_space_char(p[i]))
        ++i;
    bool minus = false;
    if (p[i] == '+' || p[i] == '-') {
        minus = p[i] == '-';
        ++i;
    }
    const std::size_t first = i;
    std::uint32_t u = 0;
    for (; is_digit_char(p[i]); ++i)
        u = u * 10u + static_cast<std::uint32_t>(p[i] - '0');
    if (i == first || i >= n)
        return 0;
    v = minus ? 0u - u : u;
    return i;
}

