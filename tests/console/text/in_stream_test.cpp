#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/text/in_stream.h"
#include "tests/support/test_streams.h"

namespace {

using Steps = std::vector<std::optional<std::string>>;
constexpr std::nullopt_t error = std::nullopt;

struct StreamCase {
    Steps steps;
    std::string got;  // every get() until the input has ended for good, '#' for end of input
};

// Plays steps to a stream and returns what it delivers; past the steps the source fails, which
// ends a terminal's input too.
std::string play(const Steps& steps, bool terminal, std::size_t max_read = 1 << 20)
{
    test::ScriptSource src;
    src.steps = steps;
    src.after_script = -1;
    src.max_read = max_read;
    InStream in(&src, terminal);
    return test::drain(in, 1000);
}

TEST(InStream, TranslatesFileChunks)
{
    const StreamCase cases[] = {
        {{"1\r\n2\r\n"},                   "1\n2\n#"},
        {{"1\r", "\n2"},                   "1\n2#"},     // pair split between chunks
        {{"1\r", "2"},                     "1\r2#"},     // a lone carriage return stays
        {{"1\r"},                          "1\r#"},      // ... also at the very end
        {{"\r", "\r", "\n"},               "\r\n#"},
        {{"1\r\r\n"},                      "1\r\n#"},
        {{"a\rb\n"},                       "a\rb\n#"},
        {{"1\n\x1A" "2\n", "3\n"},         "1\n#"},      // 0x1A ends the input for good
        {{"1\r", "\x1A" "2"},              "1\r#"},
        {{"\x1A"},                         "#"},
        {{"5\n", "", "6\n"},               "5\n#"},      // a file's end is for good
        {{"12", "34\n"},                   "1234\n#"},
        {{"\xFF\x80 \x7F"},                "\xFF\x80 \x7F#"},
        {{"7\n", error, "8\n"},            "7\n#"},
    };
    for (const StreamCase& c : cases)
        EXPECT_EQ(play(c.steps, false), c.got) << testing::PrintToString(c.steps);
}

TEST(InStream, TranslatesTerminalLines)
{
    const StreamCase cases[] = {
        {{"4\n", "", "5\n"},               "4\n#5\n#"},  // end of input is not remembered
        {{"", "", "3\n"},                  "##3\n#"},
        {{"\x1A\n", "6\n"},                "#6\n#"},     // a line beginning with 0x1A
        {{"7\x1A" "8\n", "9\n"},           "79\n#"},     // text before 0x1A, without its line end
        {{"1\r", "\n"},                    "1\n#"},
        {{"1\r", "2\n"},                   "1\r2\n#"},
        {{"1\r", ""},                      "1\r##"},     // the held CR first, then the end
        {{"1\r", "\x1A\n", "2\n"},         "1\r#2\n#"},
        {{"7\n", error, "8\n"},            "7\n#"},      // a read error ends a terminal for good
    };
    for (const StreamCase& c : cases)
        EXPECT_EQ(play(c.steps, true), c.got) << testing::PrintToString(c.steps);
}

TEST(InStream, OneByteReadsGiveTheSameText)
{
    const Steps steps = {"1\r\n2\r\r\n\r3\r\n\r\n"};
    EXPECT_EQ(play(steps, false, 1), "1\n2\r\n\r3\n\n#");
    EXPECT_EQ(play(steps, true, 1), "1\n2\r\n\r3\n\n#");
}

TEST(InStream, RefillsAtMost4096Bytes)
{
    test::ScriptSource src;
    src.steps = {std::string(10000, 'a') + "\r\n"};
    InStream in(&src, false);
    in.get();
    EXPECT_EQ(src.reads, 1);
    std::string got = test::drain(in);
    EXPECT_EQ(got, std::string(9999, 'a') + "\n#");
    // 4096 + 4096 + 1810 bytes, then the end.
    EXPECT_EQ(src.reads, 4);
}

TEST(InStream, CarriageReturnAtChunkLimitPairsWithNextChunk)
{
    test::ScriptSource src;
    src.steps = {std::string(4095, 'a') + "\r\nb"};
    InStream in(&src, false);
    EXPECT_EQ(test::drain(in), std::string(4095, 'a') + "\nb#");
}

TEST(InStream, PutsBackTheLastCharacter)
{
    test::ScriptSource src;
    src.steps = {"1", "2", "\xFF"};
    InStream in(&src, false);
    EXPECT_EQ(in.get(), '1');
    in.unget('1');
    EXPECT_EQ(in.get(), '1');
    EXPECT_EQ(in.get(), '2');  // first character of a new chunk
    in.unget('2');
    EXPECT_EQ(in.get(), '2');
    EXPECT_EQ(in.get(), 0xFF);
    in.unget(0xFF);
    EXPECT_EQ(in.get(), 0xFF);
    EXPECT_EQ(in.get(), -1);
    in.unget(-1);
    EXPECT_EQ(in.get(), -1);
}

TEST(InStream, EndedOnlyOncePendingTextIsUsedUp)
{
    test::ScriptSource src;
    src.steps = {"ab\x1A" "c"};
    InStream in(&src, false);
    EXPECT_FALSE(in.ended());
    EXPECT_EQ(in.get(), 'a');
    EXPECT_FALSE(in.ended());
    EXPECT_EQ(in.get(), 'b');
    in.unget('b');
    EXPECT_FALSE(in.ended());
    EXPECT_EQ(in.get(), 'b');
    EXPECT_TRUE(in.ended());
    EXPECT_EQ(in.get(), -1);
}

TEST(InStream, EndedForGoodAsksTheSourceNoMore)
{
    struct Case {
        Steps steps;
        bool terminal;
        int reads;  // source reads until the input has ended for good
    };
    const Case cases[] = {
        {{"1\n"},                 false, 2},
        {{"1\n\x1A" "2"},         false, 1},
        {{"1\n", error},          false, 2},
        {{"1\n", error},          true,  2},
        {{"1\n", "", "", error},  true,  4},
    };
    for (const Case& c : cases) {
        test::ScriptSource src;
        src.steps = c.steps;
        InStream in(&src, c.terminal);
        for (int i = 0; i < 10 && !in.ended(); ++i)
            in.get();
        EXPECT_TRUE(in.ended());
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(in.get(), -1);
        EXPECT_EQ(src.reads, c.reads) << testing::PrintToString(c.steps);
    }
}

TEST(InStream, TerminalEndIsNeverForGood)
{
    test::ScriptSource src;  // a terminal that reports end of input on every read
    InStream in(&src, true);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(in.get(), -1);
        EXPECT_FALSE(in.ended());
    }
    EXPECT_EQ(src.reads, 100);
}

// A terminal that has gone away fails every read; were that an end of input like any other, the
// dialogue would print its prompts for ever.
TEST(InStream, ReadErrorAtTerminalEndsInputForGood)
{
    test::ScriptSource src;
    src.after_script = -1;
    InStream in(&src, true);
    EXPECT_EQ(in.get(), -1);
    EXPECT_TRUE(in.ended());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(in.get(), -1);
    EXPECT_EQ(src.reads, 1);
}

// The stream holds one chunk and a few counters, whatever the input.
static_assert(sizeof(InStream) <= InStream::chunk_size + 64);

}  // namespace
