// The six-decimal text of a double, cut to 17 significant digits and rounded to six decimals: values
// below 2^60 by a path in 64-bit integers, the rest by the exact formatter.
//
// The path in 64-bit integers: for 2^-24 <= |v| < 2^60 the first 18 significant digits are
// floor(|v| * 10^s) with 0 <= s <= 25: m * 5^s < 2^53 * 2^59 fits 128 bits, and the power of two
// of 10^s folds into the shift. Below 2^-24 (< 1e-7) nothing is shown; zero has no sign.
#include "console/text/format.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "arith/uint128.h"
#include "console/text/format_exact.h"
#include "console/text/format_fast.h"

namespace {

// Returns floor(p * 2^shift), for shift >= -127; the caller guarantees that it is below 2^64.
inline std::uint64_t floor_scaled(UInt128 p, int shift)
{
    if (shift >= 0)
        return p.lo << shift;  // the result fits 64 bits, so p.hi is 0
    int s = -shift;
    if (s >= 64)
        return p.hi >> (s - 64);
    return (p.lo >> s) | (p.hi << (64 - s));
}

constexpr std::uint64_t pow10_table[] = {
    1u,
    10u,
    100u,
    1000u,
    10000u,
    100000u,
    1000000u,
    10000000u,
    100000000u,
    1000000000u,
    10000000000u,
    100000000000u,
    1000000000000u,
    10000000000000u,
    100000000000000u,
    1000000000000000u,
    10000000000000000u,
    100000000000000000u,
    1000000000000000000u,
    10000000000000000000u,
};

// Returns 5^n for 0 <= n <= 27 (below 2^64).
constexpr std::uint64_t pow5(int n)
{
    std::uint64_t r = 1;
    for (int i = 0; i < n; ++i)
        r *= 5;
    return r;
}

constexpr std::uint64_t pow5_table[] = {
    pow5(0),  pow5(1),  pow5(2),  pow5(3),  pow5(4),  pow5(5),  pow5(6),  pow5(7),  pow5(8),
    pow5(9),  pow5(10), pow5(11), pow5(12), pow5(13), pow5(14), pow5(15), pow5(16), pow5(17),
    pow5(18), pow5(19), pow5(20), pow5(21), pow5(22), pow5(23), pow5(24), pow5(25),
};
static_assert(pow5_table[25] < (std::uint64_t{1} << 59));

// "00", "01", ... "99": two digits a step.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the two digits of n < 100 at p.
void put_pair(char* p, std::uint32_t n)
{
    std::memcpy(p, digit_pairs + 2 * n, 2);
}

// Writes the decimal digits of n (no leading zeros, "0" for 0) at p; returns the end.
char* put_integer(char* p, std::uint64_t n)
{
    // Digits are written from the last backwards, straight into place.
    int digits = 1;
    while (digits < 20 && n >= pow10_table[digits])
        ++digits;
    char* end = p + digits;
    char* q = end;
    while (n >= 100) {
        q -= 2;
        put_pair(q, static_cast<std::uint32_t>(n % 100));
        n /= 100;
    }
    if (n >= 10)
        put_pair(q - 2, static_cast<std::uint32_t>(n));
    else
        q[-1] = static_cast<char>('0' + n);
    return end;
}

// Writes n < 10^6 as exactly six digits at p.
void put_six(char* p, std::uint32_t n)
{
    put_pair(p, n / 10000);
    put_pair(p + 2, n / 100 % 100);
    put_pair(p + 4, n % 100);
}

// Writes the text of a value whose shown part is whole . six at p; returns its end.
char* put_fixed(char* p, bool negative, std::uint64_t whole, std::uint32_t six)
{
    if (negative)
        *p++ = '-';
    p = put_integer(p, whole);
    *p++ = '.';
    put_six(p, six);
    return p + 6;
}

// A division by 10^k as one wide product: m = ceil(2^(60 + l) / 10^k) and the shift l, where
// 2^(l - 1) < 10^k < 2^l.
struct Reciprocal {
    std::uint64_t m;
    int l;
};

// Returns the reciprocal of 10^k for 1 <= k <= 18, by long division one bit at a time.
constexpr Reciprocal reciprocal_of_pow10(int k)
{
    std::uint64_t d = pow10_table[k];
    int l = 0;
    while ((std::uint64_t{1} << l) < d)
        ++l;
    // 2^(60 + l) is a 1 followed by 60 + l zero bits; the 1 alone is below d.
    std::uint64_t rem = 1;
    std::uint64_t quot = 0;
    for (int i = 0; i < 60 + l; ++i) {
        rem <<= 1;
        quot <<= 1;
        if (rem >= d) {
            rem -= d;
            quot |= 1;
        }
    }
    return {quot + (rem != 0 ? 1 : 0), l};
}

constexpr Reciprocal pow10_reciprocals[] = {
    {0, 0},
    reciprocal_of_pow10(1),  reciprocal_of_pow10(2),  reciprocal_of_pow10(3),
    reciprocal_of_pow10(4),  reciprocal_of_pow10(5),  reciprocal_of_pow10(6),
    reciprocal_of_pow10(7),  reciprocal_of_pow10(8),  reciprocal_of_pow10(9),
    reciprocal_of_pow10(10), reciprocal_of_pow10(11), reciprocal_of_pow10(12),
    reciprocal_of_pow10(13), reciprocal_of_pow10(14), reciprocal_of_pow10(15),
    reciprocal_of_pow10(16), reciprocal_of_pow10(17), reciprocal_of_pow10(18),
};

// Writes the six-decimal text of v at p and returns its end when v is zero or finite with
// |v| < 2^60; returns nullptr, nothing written, for every other v.
char* put_fixed6_fast(char* out, double v)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    bool negative = (bits >> 63) != 0;
    unsigned biased = static_cast<unsigned>(bits >> 52) & 0x7FF;
    // 2^p <= |v| < 2^(p + 1) for a normal v.
    int p = static_cast<int>(biased) - 1023;
    if (p >= 60)
        return nullptr;  // infinities and NaNs too
    if (p < -24) {
        // Zero (no sign), subnormals and everything below 2^-24 < 1e-7: the first shown place,
        // 1e-6, lies two or more places past the first digit, so nothing is shown or rounded.
        return put_fixed(out, negative && (bits << 1) != 0, 0, 0);
    }
    std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    int e = p - 52;  // |v| = m * 2^e

    // e10 = floor(p * log10(2)) + 1 (exact for |p| far beyond this range), so that
    // 10^(e10 - 1) <= |v| < 10^(e10 + 1) and d = floor(|v| * 10^(18 - e10)) has 18 or 19 digits.
    int e10 = ((p * 78913) >> 18) + 1;
    int s = 18 - e10;  // 0 <= s <= 25
    std::uint64_t d = scaled_product(m, pow5_table[s], e + s);
    if (d >= pow10_table[18]) {
        d /= 10;  // the floor of a floor: still the exact leading digits
        ++e10;
    }
    // Now d holds the first 18 significant digits, cut off, and |v| = 0.ddd... x 10^e10.
    std::uint64_t d17 = d / 10 + (d % 10 >= 5 ? 1 : 0);
    if (d17 == pow10_table[17]) {
        d17 = pow10_table[16];
        ++e10;
    }
    // Now d17 holds the 17-digit string: the value shown is d17 x 10^(e10 - 17).
    std::uint64_t whole;
    std::uint32_t six;
    if (e10 >= 11) {
        // The sixth decimal lies at or past the 17th digit: nothing to round.
        int q = 17 - e10;  // -2 <= q <= 6
        if (q >= 0) {
            whole = d17 / pow10_table[q];
            six = static_cast<std::uint32_t>(d17 % pow10_table[q] * pow10_table[6 - q]);
        } else {
            whole = d17 * pow10_table[-q];
            six = 0;
        }
    } else {
        // Units of 1e-6, rounded by the one digit after them, halves up: floor(d17 / 10^q) units
        // of 1e-7, plus 5, divided by 10, which is one division of d17 + 5 * 10^q < 2^60.
        int q = 10 - e10;  // 0 <= q <= 17
        std::uint64_t units = divide_by_pow10(d17 + 5 * pow10_table[q], q + 1);
        whole = units / 1000000;
        six = static_cast<std::uint32_t>(units % 1000000);
    }
    return put_fixed(out, negative, whole, six);
}

}  // namespace

std::uint64_t scaled_product_portable(std::uint64_t a, std::uint64_t b, int shift)
{
    return floor_scaled(multiply_64x64_portable(a, b), shift);
}

std::uint64_t scaled_product(std::uint64_t a, std::uint64_t b, int shift)
{
    return floor_scaled(multiply_64x64(a, b), shift);
}

std::uint64_t divide_by_pow10(std::uint64_t n, int k)
{
    // m * 10^k = 2^(60 + l) + e with 0 <= e < 10^k, so n * m / 2^(60 + l) exceeds n / 10^k by
    // n * e / (10^k * 2^(60 + l)) < 2^-l < 10^-k: not enough to reach the next integer, as the
    // fraction of n / 10^k is at most 1 - 10^-k.
    Reciprocal r = pow10_reciprocals[k];
    return multiply_64x64(n, r.m).hi >> (r.l - 4);
}

bool format_fixed6_fast(double v, Fixed6& out)
{
    char* end = put_fixed6_fast(out.buf, v);
    if (end == nullptr)
        return false;
    out.len = static_cast<std::size_t>(end - out.buf);
    return true;
}

char* put_fixed6(char* p, double v)
{
    if (char* end = put_fixed6_fast(p, v))
        return end;
    Fixed6 t = format_fixed6_exact(v);
    std::memcpy(p, t.buf, t.len);
    return p + t.len;
}

Fixed6 format_fixed6(double v)
{
    Fixed6 t;
    if (!format_fixed6_fast(v, t))
        t = format_fixed6_exact(v);
    return t;
}
