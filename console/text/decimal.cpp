// Decimal to double, correctly rounded: an exact single-operation path for short numbers with
// small exponents, one 64 x 64-bit product for the other numbers of up to 19 digits whose
// rounding it can prove, and otherwise exact integer arithmetic on a fixed-size big natural number.
#include "console/text/decimal.h"

#include <bit>
#include <cstddef>

#include "console/text/big_natural.h"

namespace {

// The largest value held is 5^673 * 2^63 < 2^1627 (the divisor of the smallest exponent, aligned
// for a 64-bit quotient), 51 limbs, and shift_left needs one spare limb above; the digits alone
// stay below 10^349 < 2^1160.
using Big = BigNat<53>;

constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t infinity_bits = 0x7FF0000000000000u;

// Returns the integer the digits form; the caller guarantees count <= max_real_text.
Big digits_value(const std::uint8_t* digit, int count)
{
    Big n{};
    for (int i = 0; i < count;) {
        std::uint32_t group = 0;
        std::uint32_t scale = 1;
        for (int j = 0; j < 9 && i < count; ++j, ++i) {
            group = group * 10 + digit[i];
            scale *= 10;
        }
        multiply_add(n, scale, group);
    }
    return n;
}

// Returns the number of significant bits of n.
int bit_length(const Big& n)
{
    if (n.len == 0)
        return 0;
    return static_cast<int>(32 * (n.len - 1)) + std::bit_width(n.limb[n.len - 1]);
}

// Halves n, dropping the lowest bit.
void shift_right_1(Big& n)
{
    for (std::size_t i = 0; i < n.len; ++i) {
        std::uint32_t next = i + 1 < n.len ? n.limb[i + 1] : 0;
        n.limb[i] = (n.limb[i] >> 1) | (next << 31);
    }
    if (n.len > 0 && n.limb[n.len - 1] == 0)
        --n.len;
}

// Tells whether a >= b.
bool at_least(const Big& a, const Big& b)
{
    if (a.len != b.len)
        return a.len > b.len;
    for (std::size_t i = a.len; i-- > 0;)
        if (a.limb[i] != b.limb[i])
            return a.limb[i] > b.limb[i];
    return true;
}

// Subtracts b from a; the caller guarantees a >= b.
void subtract(Big& a, const Big& b)
{
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < a.len; ++i) {
        std::uint64_t bi = (i < b.len ? std::uint64_t{b.limb[i]} : 0) + borrow;
        borrow = std::uint64_t{a.limb[i]} < bi ? 1 : 0;
        a.limb[i] = static_cast<std::uint32_t>(std::uint64_t{a.limb[i]} - bi);
    }
    while (a.len > 0 && a.limb[a.len - 1] == 0)
        --a.len;
}

// Returns bits [from, from + 64) of n.
std::uint64_t bits_at(const Big& n, int from)
{
    std::uint64_t r = 0;
    for (int k = 63; k >= 0; --k) {
        int b = from + k;
        std::size_t w = static_cast<std::size_t>(b) / 32;
        std::uint64_t bit = w < n.len ? (n.limb[w] >> (b % 32)) & 1u : 0;
        r = (r << 1) | bit;
    }
    return r;
}

// Tells whether any of the lowest count bits of n is set.
bool any_below(const Big& n, int count)
{
    std::size_t words = static_cast<std::size_t>(count) / 32;
    for (std::size_t i = 0; i < words && i < n.len; ++i)
        if (n.limb[i] != 0)
            return true;
    unsigned bits = static_cast<unsigned>(count) % 32;
    return bits != 0 && words < n.len && (n.limb[words] & ((std::uint32_t{1} << bits) - 1)) != 0;
}

// A binary approximation of a positive number: (q + f) * 2^e with 0 <= f < 1, where f > 0
// exactly when sticky is set. Whenever sticky is set q has at least 63 bits, enough to round.
struct Scaled {
    std::uint64_t q;
    bool sticky;
    int e;
};

// Returns the bits of the double nearest to s, ties to even.
std::uint64_t rounded_bits(const Scaled& s)
{
    int len = std::bit_width(s.q);
    int e2 = len - 1 + s.e;  // 2^e2 <= value < 2^(e2 + 1)
    if (e2 > 1023)
        return infinity_bits;
    // Keep 53 bits for a normal result; a subnormal keeps what lies at or above 2^-1074.
    int drop = e2 >= -1022 ? len - 53 : -1074 - s.e;
    std::uint64_t mant;
    if (drop <= 0) {
        // Exact: the caller sets sticky only with 63 or more bits, so nothing is lost here.
        mant = s.q << -drop;
    } else if (drop > 64) {
        // Below 2^-1075 with room to spare: zero.
        return 0;
    } else {
        mant = drop == 64 ? 0 : s.q >> drop;
        std::uint64_t half = std::uint64_t{1} << (drop - 1);
        std::uint64_t rest = drop == 64 ? s.q : s.q & ((half << 1) - 1);
        // A tie only when nothing at all lies beyond the dropped bits.
        bool up = rest > half || (rest == half && (s.sticky || (mant & 1) != 0));
        if (up)
            ++mant;
    }
    if (e2 < -1022)
        return mant;  // a carry into bit 52 makes it the smallest normal, as encoded
    if (mant == std::uint64_t{1} << 53) {
        mant >>= 1;
        ++e2;
        if (e2 > 1023)
            return infinity_bits;
    }
    return normal_double_bits(e2, mant);
}

// Returns digits * 10^e as a 64-bit scaled approximation; the caller guarantees
// 10^(count + e) <= 10^309 and e >= -673, so every number fits the big natural number.
Scaled scaled_value(const std::uint8_t* digit, int count, int e)
{
    Big n = digits_value(digit, count);
    if (e >= 0) {
        // digits * 10^e = (digits * 5^e) * 2^e, an integer below 10^309 < 2^1027.
        multiply_pow5(n, e);
        int len = bit_length(n);
        if (len <= 64)
            return {bits_at(n, 0), false, e};
        return {bits_at(n, len - 64), any_below(n, len - 64), e + len - 64};
    }
    // digits * 10^-m = digits / 5^m * 2^-m. Align the two so that the quotient has 63 or 64 bits:
    // with len(n) = len(b) + 63, 2^62 <= n / b < 2^64.
    int m = -e;
    Big b{};
    b.limb[0] = 1;
    b.len = 1;
    multiply_pow5(b, m);
    int shift = bit_length(b) + 63 - bit_length(n);
    if (shift >= 0)
        shift_left(n, shift);
    else
        shift_left(b, -shift);
    // Restoring division, one quotient bit per step; t = b * 2^i, and n < 2t holds before step i.
    Big t = b;
    shift_left(t, 63);
    std::uint64_t q = 0;
    for (int i = 63; i >= 0; --i) {
        if (at_least(n, t)) {
            subtract(n, t);
            q |= std::uint64_t{1} << i;
        }
        if (i > 0)
            shift_right_1(t);
    }
    // Now n is the remainder: q = floor(digits * 2^shift / 5^m) with shift's sign folded in.
    return {q, n.len != 0, -m - shift};
}

}  // namespace

double decimal_to_double_exact(const Decimal& d)
{
    std::uint64_t sign = d.negative ? sign_bit : 0;
    int count = d.count;
    // Trailing zeros go into the exponent; the exponent, once wide, only decides over/underflow.
    std::int64_t e = d.exponent;
    while (count > 0 && d.digit[count - 1] == 0) {
        --count;
        ++e;
    }
    if (count == 0)
        return std::bit_cast<double>(sign);
    // The value lies in [10^(count - 1 + e), 10^(count + e)).
    if (count - 1 + e >= 309)
        return std::bit_cast<double>(sign | infinity_bits);  // at least 10^309 > 2^1024
    if (count + e <= -325)
        return std::bit_cast<double>(sign);  // below 10^-325 < 2^-1075: rounds to zero

    // Digits below 10^15 < 2^53 are an exact double.
    if (count <= 15) {
        std::uint64_t v = 0;
        for (int i = 0; i < count; ++i)
            v = v * 10 + d.digit[i];
        double x;
        if (exact_in_one_operation(d.negative, v, static_cast<std::int32_t>(e), x))
            return x;
    }
    std::uint64_t bits = rounded_bits(scaled_value(d.digit, count, static_cast<int>(e)));
    return std::bit_cast<double>(sign | bits);
}

bool short_decimal_fast(bool negative, std::uint64_t w, std::int32_t q, double& x)
{
    if (w == 0) {
        x = std::bit_cast<double>(negative ? sign_bit : 0);
        return true;
    }
    return exact_in_one_operation(negative, w, q, x) || short_decimal_product(negative, w, q, x);
}

double short_decimal_to_double(bool negative, std::uint64_t w, std::int32_t q)
{
    double x;
    if (short_decimal_fast(negative, w, q, x))
        return x;
    Decimal d;
    d.negative = negative;
    d.exponent = q;
    std::uint8_t reversed[short_digits];
    int n = 0;
    for (; w != 0; w /= 10)
        reversed[n++] = static_cast<std::uint8_t>(w % 10);
    for (int i = 0; i < n; ++i)
        d.digit[i] = reversed[n - 1 - i];
    d.count = n;
    return decimal_to_double_exact(d);
}

double decimal_to_double(const Decimal& d)
{
    if (d.count > short_digits)
        return decimal_to_double_exact(d);
    std::uint64_t w = 0;
    for (int i = 0; i < d.count; ++i)
        w = w * 10 + d.digit[i];
    return short_decimal_to_double(d.negative, w, d.exponent);
}
