// The six-decimal text of a double: exact decimal digits of the binary value, cut to 17
// significant digits, then rounded to six decimals from that digit string. Values below 2^60
// take a path in 64-bit integers; the rest, and the tests' reference, a big natural number.
#include <bit>
#include <cstdint>
#include <cstring>

#include "console/big_natural.h"
#include "console/format_internal.h"
#include "console/output.h"
#include "console/wide.h"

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
void put(Fixed6& t, char c)
{
    t.buf[t.len++] = c;
}

// Lays out the shown digits with their sign: integer digits (at least one), ".", six decimals.
Fixed6 layout(bool negative, const ShownDigits& s)
{
    int shown = s.count;
    Fixed6 t{};
    if (negative)
        put(t, '-');
    auto digit = [&](int i) { return static_cast<char>('0' + (i < 17 ? s.d[i] : 0)); };
    if (shown < 0) {
        for (char c : std::string_view("0.000000"))
            put(t, c);
        return t;
    }
    if (s.exp > 0) {
        // shown = exp + 6: exp integer digits, then six decimals.
        for (int i = 0; i < s.exp; ++i)
            put(t, digit(i));
        put(t, '.');
        for (int i = s.exp; i < shown; ++i)
            put(t, digit(i));
        return t;
    }
    // exp <= 0 and shown = exp + 6 >= 0: -exp zeros after the point, then the shown digits.
    put(t, '0');
    put(t, '.');
    for (int i = 0; i < -s.exp; ++i)
        put(t, '0');
    for (int i = 0; i < shown; ++i)
        put(t, digit(i));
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
        put(t, '-');
    for (char c : body)
        put(t, c);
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

// ---------------------------------------------------------------------------------------------
// The path in 64-bit integers. For 2^-24 <= |v| < 2^60 the first 18 significant digits are
// floor(|v| * 10^s) with 0 <= s <= 25: m * 5^s < 2^53 * 2^59 fits 128 bits, and the power of two
// of 10^s folds into the shift. Below 2^-24 (< 1e-7) nothing is shown; zero has no sign.

namespace {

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

}  // namespace

namespace {

// Returns floor(p * 2^shift) for the 128-bit p; the caller guarantees that it is below 2^64 and
// that shift >= -127.
std::uint64_t shifted(Wide p, int shift)
{
    if (shift >= 0)
        return p.lo << shift;  // the result fits 64 bits, so p.hi is 0
    int s = -shift;
    if (s >= 64)
        return p.hi >> (s - 64);
    return (p.lo >> s) | (p.hi << (64 - s));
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

}  // namespace

std::uint64_t scaled_product_portable(std::uint64_t a, std::uint64_t b, int shift)
{
    return shifted(multiply_wide_portable(a, b), shift);
}

std::uint64_t scaled_product(std::uint64_t a, std::uint64_t b, int shift)
{
#if defined(__SIZEOF_INT128__)
    __extension__ using U128 = unsigned __int128;
    U128 p = static_cast<U128>(a) * b;
    return static_cast<std::uint64_t>(shift >= 0 ? p << shift : p >> -shift);
#else
    return shifted(multiply_wide_portable(a, b), shift);
#endif
}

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

std::uint64_t divide_by_pow10(std::uint64_t n, int k)
{
    // m * 10^k = 2^(60 + l) + e with 0 <= e < 10^k, so n * m / 2^(60 + l) exceeds n / 10^k by
    // n * e / (10^k * 2^(60 + l)) < 2^-l < 10^-k: not enough to reach the next integer, as the
    // fraction of n / 10^k is at most 1 - 10^-k.
    Reciprocal r = pow10_reciprocals[k];
    return multiply_wide(n, r.m).hi >> (r.l - 4);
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
