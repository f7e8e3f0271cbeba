/*
 * Checks what read_int and read_real return, store and leave behind for given input texts. A
 * result of 1 means a number was stored, 0 that the text there is not a number, and -1 that the
 * input ended before one was found. Table rows go through check, which gives each row a fresh
 * source and stream, reads once and drains the rest. The other tests keep one InStream over
 * several reads, because pending text and the ended state live in the stream and decide what the
 * next read sees. The flag given to InStream is true for a terminal, where an end of input is
 * spent on one read, and false for input that ends once.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "console/text/read.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// No table row stores 555 or 555.5, so a reader that writes to its target and then reports 0 or -1
// is caught.
constexpr std::int32_t k_before = 555;
constexpr double x_before = 555.5;

enum class Read { integer, real };

// One read over a stream holding text, then end of input. stored matters only when result is 1;
// otherwise the target must keep its value.
struct ReadCase {
    std::string text;
    Read read;
    // One double column serves both readers, since a double holds every 32-bit integer exactly.
    double stored;
    int result;
    // Written without the "#" that test::drain puts after the remaining text; check adds it.
    std::string pending;
};

using test::bits;

// Reads text with the given reader and checks the result, the target and what stays pending.
void check(const ReadCase& c)
{
    // The rows run in a loop, so a failure needs the input text beside it to show which row broke.
    SCOPED_TRACE(testing::PrintToString(c.text));
    test::ScriptSource src = test::text_source(c.text);
    InStream in(&src, false);
    if (c.read == Read::integer) {
        std::int32_t k = k_before;
        EXPECT_EQ(read_int(in, k), c.result);
        // The cast needs a stored value within the 32-bit range, so rows for overflowing input
        // give the number already wrapped.
        EXPECT_EQ(k, c.result == 1 ? static_cast<std::int32_t>(c.stored) : k_before);
    } else {
        double x = x_before;
        EXPECT_EQ(read_real(in, x), c.result);
        // Comparing bits tells -0.0 from 0.0, which == would treat as equal; the rows for negative
        // zero depend on it.
        EXPECT_EQ(bits(x), bits(c.result == 1 ? c.stored : x_before)) << x;
    }
    EXPECT_EQ(test::drain(in), c.pending + "#");
}

using R = Read;
const double none = 0;

TEST(ReadInt, ReadsTheWorkedExamples)
{
    // Integers wrap modulo 2^32: 999999999999 less 232 * 4294967296 is 3567587327, which is
    // -727379969 as a signed 32-bit value. A sign is used up even when no digit follows, so "-\n"
    // leaves "\n", while a character that cannot start a number stays pending. A lone "-" gives 0
    // before a newline but -1 at the end of input. The literal "\xA0" "5\n" is in two parts
    // because the hex escape would otherwise take in the 5.
    const ReadCase cases[] = {
        {"42\n",              R::integer, 42,          1,  "\n"},
        {"+7\n",              R::integer, 7,           1,  "\n"},
        {"3.5\n",             R::integer, 3,           1,  ".5\n"},
        {"12abc\n",           R::integer, 12,          1,  "abc\n"},
        {"1 0 1\n",           R::integer, 1,           1,  " 0 1\n"},
        {"00012\n",           R::integer, 12,          1,  "\n"},
        {"e\n",               R::integer, none,        0,  "e\n"},
        {"-\n",               R::integer, none,        0,  "\n"},
        {"+-5\n",             R::integer, none,        0,  "-5\n"},
        {"7",                 R::integer, 7,           1,  ""},
        {"\n\n",              R::integer, none,        -1, ""},
        {"-",                 R::integer, none,        -1, ""},
        {"999999999999\n",    R::integer, -727379969,  1,  "\n"},
        {"2147483647\n",      R::integer, 2147483647,  1,  "\n"},
        {"2147483648\n",      R::integer, -2147483648, 1,  "\n"},
        {"-2147483648\n",     R::integer, -2147483648, 1,  "\n"},
        {"-2147483649\n",     R::integer, 2147483647,  1,  "\n"},
        {"4294967301\n",      R::integer, 5,           1,  "\n"},
        {"-0\n",              R::integer, 0,           1,  "\n"},
        {"0x10\n",            R::integer, 0,           1,  "x10\n"},
        {"\t\v\f\r \n-8 ",    R::integer, -8,          1,  " "},
        {"- 5\n",             R::integer, none,        0,  " 5\n"},
        {"\xA0" "5\n",        R::integer, none,        0,  "\xA0" "5\n"},
        {"\xD9\xA3\n",        R::integer, none,        0,  "\xD9\xA3\n"},
    };
    for (const ReadCase& c : cases)
        check(c);
}

TEST(ReadReal, ReadsTheWorkedExamples)
{
    // Characters accepted as part of a number are not given back if the number stops short: "1e+x"
    // yields 1 and leaves "x", not "e+x". An unfinished exponent still gives result 1, even at the
    // end of input, whereas a point without digits gives 0 or, at the end, -1. The long exponents
    // show that leading zeros in them do not count, that huge ones go to infinity or zero without
    // wrapping, and that a zero mantissa stays zero whatever the exponent.
    const ReadCase cases[] = {
        {"1.5\n",             R::real, 1.5,                    1,  "\n"},
        {"-2.25e1\n",         R::real, -22.5,                  1,  "\n"},
        {".5\n",              R::real, 0.5,                    1,  "\n"},
        {"5.\n",              R::real, 5.0,                    1,  "\n"},
        {"-.5\n",             R::real, -0.5,                   1,  "\n"},
        {"1E+5\n",            R::real, 100000.0,               1,  "\n"},
        {"1.5e-3\n",          R::real, 0x1.89374bc6a7efap-10,  1,  "\n"},
        {"1e\n",              R::real, 1.0,                    1,  "\n"},
        {"1e+x\n",            R::real, 1.0,                    1,  "x\n"},
        {"1e5e3\n",           R::real, 100000.0,               1,  "e3\n"},
        {"1.2.3\n",           R::real, 0x1.3333333333333p+0,   1,  ".3\n"},
        {"1,5\n",             R::real, 1.0,                    1,  ",5\n"},
        {"0x1p3\n",           R::real, 0.0,                    1,  "x1p3\n"},
        {".\n",               R::real, none,                   0,  "\n"},
        {"-\n",               R::real, none,                   0,  "\n"},
        {". 5\n",             R::real, none,                   0,  " 5\n"},
        {".e5\n",             R::real, none,                   0,  "e5\n"},
        {"e5\n",              R::real, none,                   0,  "e5\n"},
        {"inf\n",             R::real, none,                   0,  "inf\n"},
        {"+-5\n",             R::real, none,                   0,  "-5\n"},
        {"1e309\n",           R::real, inf,                    1,  "\n"},
        {"-0\n",              R::real, -0.0,                   1,  "\n"},
        {"12",                R::real, 12.0,                   1,  ""},
        {".",                 R::real, none,                   -1, ""},
        {"\n\n",              R::real, none,                   -1, ""},
        {"-0e5\n",            R::real, -0.0,                   1,  "\n"},
        {"-0.000e-99999\n",   R::real, -0.0,                   1,  "\n"},
        {"-1e-400\n",         R::real, -0.0,                   1,  "\n"},
        {"-2e308\n",          R::real, -inf,                   1,  "\n"},
        {"1e308\n",           R::real, 0x1.1ccf385ebc8a0p+1023, 1, "\n"},
        {"1e-\n",             R::real, 1.0,                    1,  "\n"},
        {"1E-",               R::real, 1.0,                    1,  ""},
        {"-.",                R::real, none,                   -1, ""},
        {"-.\n",              R::real, none,                   0,  "\n"},
        {"NaN\n",             R::real, none,                   0,  "NaN\n"},
        {"\t\v\f\r \n+.25 ",  R::real, 0.25,                   1,  " "},
        {"0007.50\n",         R::real, 7.5,                    1,  "\n"},
        {"1e0000000000000000000000000002\n", R::real, 100.0,   1,  "\n"},
        {"1e99999999999999999999999999\n",   R::real, inf,     1,  "\n"},
        {"1e-99999999999999999999999999\n",  R::real, 0.0,     1,  "\n"},
        {"0e99999999999999999999999999\n",   R::real, 0.0,     1,  "\n"},
    };
    for (const ReadCase& c : cases)
        check(c);
}

TEST(ReadReal, CountsAtMost349CharactersAfterTheSign)
{
    const std::string z346(346, '0');
    // Each row places one kind of character at the limit. "0", 346 zeros and "01" make 349
    // characters, so the 2 is left for the next read. 345 zeros and "1e-3" also make 349 and give
    // 1e-3 with the "0" pending; with one zero fewer that "0" still fits, the exponent becomes -30
    // and the value 1e-30.
    const ReadCase cases[] = {
        {std::string(400, '0') + "5\n",        R::real, 0.0,     1, std::string(51, '0') + "5\n"},
        {"0" + z346 + "01" + "2\n",            R::real, 1.0,     1, "2\n"},
        {"-0" + z346 + "01" + "2\n",           R::real, -1.0,    1, "2\n"},  // the sign is free
        {"0" + z346 + "1." + "5\n",            R::real, 1.0,     1, "5\n"},  // the point is 349th
        {"0" + z346 + "1e" + "5\n",            R::real, 1.0,     1, "5\n"},  // the letter is 349th
        {"1" + z346 + "e-" + "5\n",            R::real, inf,     1, "5\n"},  // ... and its sign
        {z346.substr(1) + "1e-3" + "0\n",      R::real, 0x1.0624dd2f1a9fcp-10, 1, "0\n"},
        {z346.substr(2) + "1e-3" + "0\n",      R::real, 0x1.4484bfeebc2ap-100, 1, "\n"},
        {"." + z346 + "01" + "5\n",            R::real, 0.0,     1, "5\n"},
    };
    for (const ReadCase& c : cases)
        check(c);
}

TEST(ReadReal, StopsAtTheLimitWithoutWaitingForMore)
{
    // A terminal line of 349 digits ended by the end-of-input key: the number is complete at
    // the limit, so the end of input belongs to the next read.
    test::ScriptSource src;
    // 348 zeros and the 7 make exactly 349 characters; the empty step stands for the end-of-input
    // key.
    src.steps = {std::string(348, '0') + "7", "", "8\n"};
    InStream in(&src, true);
    double x = 0;
    EXPECT_EQ(read_real(in, x), 1);
    EXPECT_EQ(x, 7.0);
    EXPECT_EQ(src.reads, 1);
    // Had the first read asked for a 350th character, it would have used up the empty step, and
    // this read would get the 8 instead of -1.
    EXPECT_EQ(read_real(in, x), -1);
    EXPECT_EQ(read_real(in, x), 1);
    EXPECT_EQ(x, 8.0);
}

TEST(Read, SharesPendingTextBetweenReads)
{
    test::ScriptSource src;
    // The first line answers three reads; the second step must stay undelivered, which the count
    // of source reads at the end confirms.
    src.steps = {"1 0 1\n", "2\n"};
    InStream in(&src, true);
    std::int32_t k = 0;
    double x1 = -1, x2 = -1;
    EXPECT_EQ(read_int(in, k), 1);
    EXPECT_EQ(read_real(in, x1), 1);
    EXPECT_EQ(read_real(in, x2), 1);
    EXPECT_EQ(k, 1);
    EXPECT_EQ(bits(x1), bits(0.0));
    EXPECT_EQ(x2, 1.0);
    EXPECT_EQ(src.reads, 1);  // typed-ahead answers need no second line
}

TEST(Read, IntegerLeavesTheFractionToTheNextRead)
{
    // read_int stops at the point and leaves ".5\n", which is a complete real number for the next
    // read.
    test::ScriptSource src = test::text_source("3.5\n");
    InStream in(&src, false);
    std::int32_t k = 0;
    double x = 0;
    EXPECT_EQ(read_int(in, k), 1);
    EXPECT_EQ(read_real(in, x), 1);
    EXPECT_EQ(k, 3);
    EXPECT_EQ(x, 0.5);
}

TEST(Read, TakesZerosBeyondTheLimitInTheNextRead)
{
    // The first read takes 349 of the 400 zeros and the second the remaining 51 with the 5. The
    // newline left after that is skipped as white space, so the third read meets the end of input.
    test::ScriptSource src = test::text_source(std::string(400, '0') + "5\n");
    InStream in(&src, false);
    double x = -1;
    EXPECT_EQ(read_real(in, x), 1);
    EXPECT_EQ(bits(x), bits(0.0));
    EXPECT_EQ(read_real(in, x), 1);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(read_real(in, x), -1);
}

TEST(Read, ReadsNumbersSplitAcrossRefills)
{
    test::ScriptSource src;
    // The cuts fall between digits, between "\r" and "\n", before and after the point, and on both
    // sides of the exponent's sign. Joined, the text is 12345 and -2.25e-1, each followed by
    // "\r\n".
    src.steps = {"1", "2", "34", "5\r", "\n-2", ".", "25e", "-", "1\r", "\n"};
    InStream in(&src, false);
    std::int32_t k = 0;
    double x = 0;
    EXPECT_EQ(read_int(in, k), 1);
    EXPECT_EQ(k, 12345);
    EXPECT_EQ(read_real(in, x), 1);
    EXPECT_EQ(x, -0.225);
    // The last "\r\n" was split between two steps and still comes out as a single "\n".
    EXPECT_EQ(test::drain(in), "\n#");
}

TEST(Read, ReadsTheSameFromOneByteReads)
{
    test::ScriptSource src = test::text_source("  42\r\n-2.25e1\r\n.5e\r\nx");
    // Each refill brings one byte, so no token, exponent or "\r\n" pair is ever whole in a single
    // read.
    src.max_read = 1;
    InStream in(&src, false);
    std::int32_t k = 0;
    double x = 0, y = 0;
    EXPECT_EQ(read_int(in, k), 1);
    EXPECT_EQ(read_real(in, x), 1);
    EXPECT_EQ(read_real(in, y), 1);
    EXPECT_EQ(k, 42);
    EXPECT_EQ(x, -22.5);
    EXPECT_EQ(y, 0.5);
    // The 0 leaves "x" pending, but the line end before it has already been skipped.
    EXPECT_EQ(read_int(in, k), 0);
    EXPECT_EQ(test::drain(in), "x#");
}

TEST(Read, FileEndsForGoodAt0x1A)
{
    // The 0x1A comes after a newline and hides the "2" behind it; the literal is split so that the
    // escape does not take in that digit.
    test::ScriptSource src = test::text_source("1\n\x1A" "2\n");
    InStream in(&src, false);
    std::int32_t k = 0;
    double x = 9;
    EXPECT_EQ(read_int(in, k), 1);
    EXPECT_EQ(k, 1);
    // Repeating both readers shows that the end is permanent and that neither one stores anything
    // or gets past the 0x1A.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(read_int(in, k), -1);
        EXPECT_EQ(read_real(in, x), -1);
    }
    EXPECT_EQ(k, 1);
    EXPECT_EQ(x, 9.0);
    EXPECT_TRUE(in.ended());
    EXPECT_EQ(src.reads, 1);
}

TEST(Read, TerminalEndGoesToTheWaitingReadOnly)
{
    test::ScriptSource src;
    src.steps = {"\n", "\n", "", "-", "", "\x1A\n", "4\n"};
    // When the steps run out the source must fail, since a plain end of input at a terminal would
    // end just the waiting read and leave ended() false.
    src.after_script = -1;
    InStream in(&src, true);
    std::int32_t k = 7;
    EXPECT_EQ(read_int(in, k), -1);  // empty lines, then the end-of-input key
    EXPECT_FALSE(in.ended());
    EXPECT_EQ(read_int(in, k), -1);  // a lone minus, then the end-of-input key
    EXPECT_EQ(read_int(in, k), -1);  // a line beginning with 0x1A
    EXPECT_EQ(k, 7);
    EXPECT_EQ(read_int(in, k), 1);
    EXPECT_EQ(k, 4);
    EXPECT_EQ(read_int(in, k), -1);  // the terminal fails: ended for good
    EXPECT_TRUE(in.ended());
}

TEST(Read, ReadErrorEndsTheNumberAndTheInput)
{
    test::ScriptSource src;
    // The empty optional is a read error. The digits before it still form a number, so the first
    // read returns 12, and the "3\n" after it is never reached, even on a terminal.
    src.steps = {"12", std::nullopt, "3\n"};
    InStream in(&src, true);
    std::int32_t k = 0;
    EXPECT_EQ(read_int(in, k), 1);
    EXPECT_EQ(k, 12);
    EXPECT_EQ(read_int(in, k), -1);
    EXPECT_TRUE(in.ended());
}

// Delivers count copies of fill, then tail, without ever holding more than one read's worth.
struct RepeatSource final : ByteSource {
    char fill;
    std::uint64_t count;
    std::string tail;
    // Position in fill and tail taken together, kept between calls so that a run can span many
    // reads.
    std::uint64_t sent = 0;

    RepeatSource(char f, std::uint64_t n, std::string t) : fill(f), count(n), tail(std::move(t)) {}

    long read(char* p, std::size_t cap) override
    {
        std::size_t n = 0;
        // With count 3 and tail "5\n", positions 0 to 2 give fill, 3 and 4 give the tail from
        // index 0, and the next call returns 0, the end of input.
        for (; n < cap && sent < count + tail.size(); ++n, ++sent)
            p[n] = sent < count ? fill : tail[sent - count];
        return static_cast<long>(n);
    }
};

TEST(Read, LongRunsNeedNoMemory)
{
    constexpr std::uint64_t n = 32u << 20;
    {
        // read_int has no 349-character limit: it goes through all 33554432 zeros and then wraps
        // 4294967301 to 5 in the same read.
        RepeatSource src('0', n, "4294967301\n");  // digits without limit, wrapping
        InStream in(&src, false);
        std::int32_t k = 0;
        EXPECT_EQ(read_int(in, k), 1);
        EXPECT_EQ(k, 5);
    }
    {
        // White space before a number is not limited either, and the sign after it still counts.
        RepeatSource src(' ', n, "-7 x");
        InStream in(&src, false);
        std::int32_t k = 0;
        EXPECT_EQ(read_int(in, k), 1);
        EXPECT_EQ(k, -7);
    }
    {
        // 349 characters per read: the last read takes the rest of the zeros and the 5.
        RepeatSource src('0', 349u * 1000 + 3, "5\n");
        InStream in(&src, false);
        double x = -1;
        // These reads use up 349000 zeros, leaving three zeros and the 5 for the read after the
        // loop. The ASSERT forms stop at the first wrong read, since the later ones would start at
        // the wrong place.
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(read_real(in, x), 1);
            ASSERT_EQ(bits(x), bits(0.0));
        }
        EXPECT_EQ(read_real(in, x), 1);
        EXPECT_EQ(x, 5.0);
    }
}

}  // namespace
