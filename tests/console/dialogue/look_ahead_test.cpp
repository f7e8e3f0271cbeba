// The look-ahead's scan of the next passes' answers against the readers themselves: what it claims
// from the pending text is what read_int, read_real and read_real then store and consume.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

#include "console/dialogue/look_ahead.h"
#include "console/text/read.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// How many random texts the sweep draws; the long build draws more, from other seeds.
constexpr int sweep_count = 100000 * test::long_run_scale;
constexpr std::uint64_t seed = 100000 * test::long_run_scale;

using test::bits;

// Checks scan_answers on the first piece bytes of text pending: when it claims a pass's answers,
// read_int, read_real and read_real store exactly those values and consume exactly that many
// characters, without reading the source again. Returns whether it claimed them.
bool answers_are_what_the_reads_take(const std::string& text, std::size_t piece)
{
    test::ScriptSource src = test::text_source(text);
    src.max_read = piece;
    InStream in(&src, false);
    int c = in.get();
    if (c < 0)
        return false;
    in.unget(c);
    std::size_t before = in.pending_size();
    Request a;
    std::size_t length = scan_answers(in.pending(), before, a);
    if (length == 0)
        return false;
    int reads = src.reads;
    std::int32_t k = 0;
    double x1 = 0.0;
    double x2 = 0.0;
    EXPECT_EQ(read_int(in, k), 1) << testing::PrintToString(text) << " in reads of " << piece;
    EXPECT_EQ(read_real(in, x1), 1) << testing::PrintToString(text) << " in reads of " << piece;
    EXPECT_EQ(read_real(in, x2), 1) << testing::PrintToString(text) << " in reads of " << piece;
    EXPECT_EQ(src.reads, reads) << testing::PrintToString(text) << " in reads of " << piece;
    EXPECT_EQ(before - in.pending_size(), length) << testing::PrintToString(text) << " in reads of " << piece;
    EXPECT_EQ(k, a.k) << testing::PrintToString(text);
    EXPECT_EQ(bits(x1), bits(a.x1)) << testing::PrintToString(text);
    EXPECT_EQ(bits(x2), bits(a.x2)) << testing::PrintToString(text);
    return true;
}

TEST(ScanAnswers, AnswersScannedAheadAreWhatTheReadsTake)
{
    const char* texts[] = {
        "1 0 1\n", "1 0 1", "1 0 1 ", "  3\t-2.5e1\n\n+.5\n", "2 0 1e\n", "2 0 1e+\n", "2 0 1.\n",
        "4 0 3.141592653589793\n", "5 -3 3 e\n", "99999999999 1 2\n", "-7 -0 -0e5 x",
        "1 0 12345678901234567890\n", "1 0 1234567890123456789\n", "1 1e309 -1e-400\n",
        "3.5 1\n", "1 . 1\n", "1 0 -\n", "1 0 x\n", "e 0 1\n", "1 0\n", "1\n0\n1\n2 0 1\n",
    };
    int claimed = 0;
    for (const char* t : texts) {
        std::string text = t;
        for (std::size_t piece = 1; piece <= text.size() + 1; ++piece)
            claimed += answers_are_what_the_reads_take(text, piece);
    }
    EXPECT_GT(claimed, 0);
    // Random answers: numbers from a small alphabet between random white space.
    std::mt19937_64 rng(seed + 5);
    const char alphabet[] = "01234567890123456789..eE+-x";
    const char* const spaces[] = {" ", "\n", "\t", "  ", "\r", "\n\n", " \n"};
    int random_claimed = 0;
    for (int i = 0; i < sweep_count / 20; ++i) {
        std::string text;
        for (int answer = 0; answer < 4; ++answer) {
            text += spaces[rng() % std::size(spaces)];
            std::size_t len = 1 + rng() % 6;
            for (std::size_t j = 0; j < len; ++j)
                text += alphabet[rng() % (sizeof alphabet - 1)];
        }
        random_claimed += answers_are_what_the_reads_take(text, 1 + rng() % (text.size() + 1));
    }
    EXPECT_GT(random_claimed, sweep_count / 2000);
}

}  // namespace
