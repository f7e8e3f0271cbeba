// The exact six-decimal text of any double: exact decimal digits of the binary value by big
// natural numbers, cut to 17 significant digits, then rounded to six decimals from that digit string.
#include "console/text/format_exact.h"

#include <bit>
#include <cstdint>
#include <string_view>

#include "console/text/big_natural.h"

namespace {

// The largest integer formed is (2^53 - 1) * 5^1074 < 2^2547 (the mantissa of the
// smallest-exponent binade scaled to an integer), so 80 limbs suffice.
using Big = BigNat<80>;

// The same integer in base 10^9, least significant chunk first: at most 767 decimal digits,
// so 86 chunks.
struct DecimalChunks {
    std::uint32_t chunk[86];
    std::size_t len;  // chunks in use; the top one is non-zero
};

// The first 18 significant digits of an exact decimal value, not rounded, with its decimal
// exponent: value = 0.d[0] d[1] ... x 10^exp, d[0] != 0.
struct Leading18 {
    std::uint8_t d[18];
    int exp;
};

// The 17-digit string the text is rounded from, trailing zeros allowed: value = 0.d[0] d[1] ...
// x 10^exp.
struct DigitString {
    std::uint8_t d[17];
    int exp;
};

// The digits the text shows after rounding to six decimals: d[0..count-1], each place past the
// 17th being 0, with the exponent of the first; count < 0 when none is shown (the value shows
// as zero). Digits past the shown ones are cleared.
struct ShownDigits {
    std::uint8_t d[17];
    int exp;
    int count;
};

constexpr std::uint32_t chunk_base = 1000000000;

// Returns m * 2^shift, or m * 5^-shift when shift is negative; the caller guarantees
// 0 < m < 2^53 and -1074 <= shift <= 971.
Big scaled_mantissa(std::uint64_t m, int shift)
{
    Big n{};
    n.limb[0] = static_cast<std::uint32_t>(m);
    n.limb[1] = static_cast<std::uint32_t>(m >> 32);
    n.len = n.limb[1] != 0 ? 2 : 1;
    if (shift >= 0)
        shift_left(n, shift);
    else
        multiply_pow5(n, -shift);
    return n;
}

// Converts n (non-zero) to base 10^9; n is consumed.
DecimalChunks decimal_chunks(Big& n)
{
    DecimalChunks c{};
    while (n.len > 0)
        c.chunk[c.len++] = divide_small(n, chunk_base);
    return c;
}

// Returns the first 18 significant digits of m * 2^e exactly, cut off, not rounded; the caller
// guarantees 0 < m < 2^53 and -1074 <= e <= 971.
Leading18 leading_digits(std::uint64_t m, int e)
{
    // m * 2^e is the integer m * 2^e, or the integer m * 5^-e divided by 10^-e.
    Big n = scaled_mantissa(m, e);
    DecimalChunks c = decimal_chunks(n);

    Leading18 r{};
    std::uint32_t top = c.chunk[c.len - 1];
    int top_digits = 0;
    std::uint8_t top_text[9];
    for (; top != 0; top /= 10)
        top_text[top_digits++] = static_cast<std::uint8_t>(top % 10);
    std::size_t got = 0;
    for (int i = top_digits; i-- > 0;)
        r.d[got++] = top_text[i];
    // Lower chunks have nine digits each, leading zeros included; past the last one, zeros.
    for (std::size_t ci = c.len - 1; ci-- > 0 && got < 18;) {
        std::uint32_t v = c.chunk[ci];
        std::uint32_t scale = chunk_base / 10;
        for (int i = 0; i < 9 && got < 18; ++i, scale /= 10)
            r.d[got++] = static_cast<std::uint8_t>(v / scale % 10);
    }
    int digits = top_digits + 9 * static_cast<int>(c.len - 1);
    r.exp = e >= 0 ? digits : digits + e;
    return r;
}

// Adds one unit in place last of d[0..last], carrying leftwards; returns true when the carry runs
// out past d[0] (every digit was 9 and is now 0, or last < 0).
bool add_unit(std::uint8_t* d, int last)
{
    int i = last;
    for (; i >= 0 && d[i] == 9; --i)
        d[i] = 0;
    if (i < 0)
        return true;
    ++d[i];
    return false;
}

// Rounds the 18 leading digits to 17, deciding by the 18th digit alone.
DigitString seventeen_digits(const Leading18& x)
{
    DigitString s{};
    for (int i = 0; i < 17; ++i)
        s.d[i] = x.d[i];
    s.exp = x.exp;
    if (x.d[17] >= 5 && add_unit(s.d, 16)) {
        // 99...9 became 100...0: one digit more in front.
        s.d[0] = 1;
        ++s.exp;
    }
    return s;
}

// Rounds the digit string to six decimals, halves away from zero, deciding by the one digit
// after the last shown place.
ShownDigits six_decimals(const DigitString& x)
{
    ShownDigits s{};
    s.exp = x.exp;
    int n = x.exp + 6;
    s.count = n;
    if (n < 0)
        return s;
    for (int i = 0; i < 17; ++i)
        s.d[i] = x.d[i];
    // A rounding digit past the 17th is 0: nothing to round, and every shown digit is in place.
    if (n >= 17)
        return s;
    bool up = s.d[n] >= 5;
    for (int i = n; i < 17; ++i)
        s.d[i] = 0;
    if (up && add_unit(s.d, n - 1)) {
        // Either every shown digit was 9, or none was shown: a leading 1 appears.
        s.d[0] = 1;
        ++s.exp;
        ++s.count;
    }
    return s;
}

// Appends c to the text.
void append(Fixed6& t, char c)
{
    t.buf[t.len++] = c;
}

// Lays out the shown digits with their sign: integer digits (at least one), ".", six decimals.
Fixed6 layout(bool negative, const ShownDigits& s)
{
    int shown = s.count;
    Fixed6 t{};
    if (negative)
        append(t, '-');
    auto digit = [&](int i) { return static_cast<char>('0' + (i < 17 ? s.d[i] : 0)); };
    if (shown < 0) {
        for (char c : std::string_view("0.000000"))
            append(t, c);
        return t;
    }
    if (s.exp > 0) {
        // shown = exp + 6: exp integer digits, then six decimals.
        for (int i = 0; i < s.exp; ++i)
            append(t, digit(i));
        append(t, '.');
        for (int i = s.exp; i < shown; ++i)
            append(t, digit(i));
        return t;
    }
    // exp <= 0 and shown = exp + 6 >= 0: -exp zeros after the point, then the shown digits.
    append(t, '0');
    append(t, '.');
    for (int i = 0; i < -s.exp; ++i)
        append(t, '0');
    for (int i = 0; i < shown; ++i)
        append(t, digit(i));
    return t;
}

// Returns the text of an infinity or NaN, told apart by its bit pattern.
Fixed6 special_text(std::uint64_t bits)
{
    constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
    constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 51;
    constexpr std::uint64_t mantissa_mask = (std::uint64_t{1} << 52) - 1;
    bool negative = (bits & sign_bit) != 0;
    std::string_view body;
    if ((bits & mantissa_mask) == 0)
        body = "1.#INF00";
    else if (bits == 0xFFF8000000000000u)
        body = "1.#IND00";  // the NaN of an invalid operation: shown with its "-"
    else if ((bits & quiet_bit) != 0)
        body = "1.#QNAN0";
    else
        body = "1.#SNAN0";
    Fixed6 t{};
    if (negative)
        append(t, '-');
    for (char c : body)
        append(t, c);
    return t;
}

}  // namespace

Fixed6 format_fixed6_exact(double v)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    bool negative = (bits >> 63) != 0;
    unsigned biased = static_cast<unsigned>(bits >> 52) & 0x7FF;
    std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF)
        return special_text(bits);
    if (biased == 0 && frac == 0)
        return layout(false, ShownDigits{{}, 0, -1});

    // |v| = m * 2^e exactly, 0 < m < 2^53.
    std::uint64_t m = biased == 0 ? frac : frac | (std::uint64_t{1} << 52);
    int e = (biased == 0 ? 1 : static_cast<int>(biased)) - 1075;

    return layout(negative, six_decimals(seventeen_digits(leading_digits(m, e))));
}
