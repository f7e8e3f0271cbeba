// The readers of the dialogue's answers: the integer and the real conversion over the input stream.
// Character classes are fixed ASCII bytes, whatever the locale.
#include "console/text/read.h"

#include "console/text/decimal.h"
#include "console/text/scan.h"

namespace {

// The scan stopped at the length limit, without looking at the character after it.
constexpr int limit_reached = -2;

// Consumes white space and returns the first other character, or -1 at end of input.
int skip_space(InStream& in)
{
    int c;
    do
        c = in.get();
    while (is_space_char(c));
    return c;
}

// A real's text as scanned: the number, whether it had a digit, and the character that is looked
// at next (-1 at end of input, limit_reached when the length limit stopped the scan).
struct RealScan {
    Decimal number;
    bool any_digit = false;
    int taken = 0;  // characters after the sign, against max_real_text
    int c = -1;
};

// Counts the current character as taken and looks at the next one, unless that was the last
// character the length limit allows.
void advance(InStream& in, RealScan& s)
{
    ++s.taken;
    s.c = s.taken < max_real_text ? in.get() : limit_reached;
}

// Takes a run of mantissa digits; each one after the point moves the point one place.
void take_digits(InStream& in, RealScan& s, bool fraction)
{
    while (is_digit_char(s.c)) {
        auto v = static_cast<std::uint8_t>(s.c - '0');
        // Leading zeros are not significant; every taken digit is a taken character, so the
        // digits fit the array.
        if (s.number.count > 0 || v != 0)
            s.number.digit[s.number.count++] = v;
        if (fraction)
            --s.number.exponent;
        s.any_digit = true;
        advance(in, s);
    }
}

// Returns the exponent's value from its digits onwards, saturated at exponent_cap.
std::int32_t exponent_digits(InStream& in, RealScan& s)
{
    std::int32_t e = 0;
    while (is_digit_char(s.c)) {
        if (e < exponent_cap)
            e = e * 10 + (s.c - '0');
        advance(in, s);
    }
    return e;
}

// Scans a real's text: white space, sign, digits, point, digits, and an exponent after a digit.
RealScan scan_real(InStream& in)
{
    RealScan s;
    s.c = skip_space(in);
    if (s.c == '+' || s.c == '-') {
        s.number.negative = s.c == '-';
        s.c = in.get();
    }
    take_digits(in, s, false);
    if (s.c == '.') {
        advance(in, s);
        take_digits(in, s, true);
    }
    // The letter and the exponent's sign stay taken even when no digit follows them.
    if (s.any_digit && (s.c == 'e' || s.c == 'E')) {
        advance(in, s);
        bool minus = false;
        if (s.c == '+' || s.c == '-') {
            minus = s.c == '-';
            advance(in, s);
        }
        std::int32_t e = exponent_digits(in, s);
        s.number.exponent += minus ? -e : e;
    }
    return s;
}

// read_real when the pending text does not hold the whole number: white space character by
// character (refilling), then in place once more, then the long scan.
[[gnu::noinline]] int read_real_long(InStream& in, double& x)
{
    int c = skip_space(in);
    if (c < 0)
        return -1;
    in.unget(c);
    ShortReal r;
    if (scan_short_real(in.pending(), in.pending_size(), r)) {
        in.consume(r.length);
        x = short_decimal_to_double(r.negative, r.w, r.q);
        return 1;
    }
    RealScan s = scan_real(in);
    if (s.c >= 0)
        in.unget(s.c);
    if (!s.any_digit)
        return s.c == -1 ? -1 : 0;
    x = decimal_to_double(s.number);
    return 1;
}

}  // namespace

// White space character by character (refilling), then in place once more, then the digits
// character by character.
int read_int_long(InStream& in, std::int32_t& k)
{
    int c = skip_space(in);
    if (c < 0)
        return -1;
    in.unget(c);
    std::uint32_t fast = 0;
    if (std::size_t length = scan_short_int(in.pending(), in.pending_size(), fast)) {
        in.consume(length);
        k = static_cast<std::int32_t>(fast);
        return 1;
    }
    c = in.get();
    bool minus = false;
    if (c == '+' || c == '-') {
        minus = c == '-';
        c = in.get();
    }
    // Any number of digits, wrapping modulo 2^32.
    std::uint32_t v = 0;
    bool any = false;
    for (; is_digit_char(c); c = in.get()) {
        v = v * 10u + static_cast<std::uint32_t>(c - '0');
        any = true;
    }
    if (c >= 0)
        in.unget(c);
    if (!any)
        return c < 0 ? -1 : 0;
    k = static_cast<std::int32_t>(minus ? 0u - v : v);
    return 1;
}

// Both readers (read_int inline in the header) first try the pending text in place: the common
// answer and the character after it are already there. Nothing is consumed unless that succeeds.

int read_real(InStream& in, double& x)
{
    ShortReal r;
    if (std::size_t length = scan_short_real_after_space(in.pending(), in.pending_size(), r)) {
        in.consume(length);
        x = short_value(r);
        return 1;
    }
    return read_real_long(in, x);
}
