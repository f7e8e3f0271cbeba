// The readers of the dialogue's answers: the integer and the real conversion over the input stream.
// Character classes are fixed ASCII bytes, whatever the locale.
#include <bit>
#include <cstring>

#include "console/decimal.h"
#include "console/input.h"

namespace {

// The scan stopped at the length limit, without looking at the character after it.
constexpr int limit_reached = -2;

// Exponent digits stop growing the exponent here: from 10^8 on, any number of at most
// max_real_text digits has long over- or underflowed, and the sum with the point's shift of at
// most max_real_text places stays far inside 32 bits.
constexpr std::int32_t exponent_cap = 100000000;

bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// Returns the digit's value for a digit, a number above 9 for any other byte. Unsigned, it
// widens to 64 bits at no cost, where a signed difference needs a sign extension per digit.
[[gnu::always_inline]] inline unsigned digit_value(unsigned char c)
{
    return static_cast<unsigned>(c) - unsigned{'0'};
}

// Consumes white space and returns the first other character, or -1 at end of input.
int skip_space(InStream& in)
{
    int c;
    do
        c = in.get();
    while (is_space(c));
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
    while (is_digit(s.c)) {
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
    while (is_digit(s.c)) {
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
// next eight in one step and the rest digit by digit. Only a run of more than short_digits digits
// could use a second step of eight, and the long scan takes those anyway: trying one after every
// full step cost about 0.8 ns a 17-digit text. Taking a fraction's first eight digits in one step,
// or the value of a full first eight from one step instead of the digit chain, measured no faster
// on 17-digit texts, and slower on typed answers.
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
    // first character's load joins the chain from one answer's end to the next one's start, which
    // measured about 1.3 ns slower on answers with an exponent, for 2 ns gained on 17-digit texts.
    // Taking a sign or a first digit alike from a table and going on from p[1] either way only
    // moves the mispredicted branch to where the first run of digits ends.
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
        for (; is_digit(p[i]); ++i)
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
    // A 17-digit text waits here for the conversion's dependency chain (count of leading zeros,
    // shift, 64 x 64-bit product, rounding): a stand-in chain of the same length cost as much,
    // the same work without the chain about 5 ns less. Working out both roundings side by side
    // to shorten it added work and measured slower. The product step is inlined here (about 2 ns
    // a 17-digit text); inlining the whole of short_decimal_fast instead made typed answers 3 ns
    // slower.
    double x;
    if (!exact_in_one_operation(r.negative, r.w, r.q, x) &&
        !short_decimal_product(r.negative, r.w, r.q, x))
        x = short_decimal_to_double(r.negative, r.w, r.q);
    return x;
}

// Scans white space and then a real's text in place, as scan_short_real does; returns the
// characters taken, 0 when the long scan must decide. Inlined into both users: out of line, the
// call saved six registers and the scanned number went through memory, which cost more than the
// digits of a typed answer.
[[gnu::always_inline]] inline std::size_t scan_short_real_after_space(const unsigned char* p,
                                                                     std::size_t n, ShortReal& r)
{
    std::size_t i = 0;
    while (is_space(p[i]))
        ++i;
    if (i >= n || !scan_short_real(p + i, n - i, r))
        return 0;
    return i + r.length;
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
    for (; is_digit(c); c = in.get()) {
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

namespace {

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

// read_int and read_real take their answers in place exactly when scan_short_int and
// scan_short_real_after_space succeed on the pending text, and then consume what these scanned;
// the same scans, one after the other, therefore tell what the three reads would do.
std::size_t scan_answers(const unsigned char* p, std::size_t n, Request& a)
{
    std::uint32_t k = 0;
    std::size_t at = scan_short_int(p, n, k);
    if (at == 0)
        return 0;
    ShortReal r1;
    std::size_t length = scan_short_real_after_space(p + at, n - at, r1);
    if (length == 0)
        return 0;
    at += length;
    ShortReal r2;
    length = scan_short_real_after_space(p + at, n - at, r2);
    if (length == 0)
        return 0;
    at += length;
    a.k = static_cast<std::int32_t>(k);
    a.x1 = short_value(r1);
    a.x2 = short_value(r2);
    return at;
}
