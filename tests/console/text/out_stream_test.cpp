#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "console/text/out_stream.h"
#include "tests/support/test_streams.h"

namespace {

using test::RecordingSink;

// Returns text with every line feed turned into carriage return + line feed.
std::string crlf(const std::string& text)
{
    std::string s;
    for (char c : text) {
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s;
}

// Returns n bytes of varied text with a line feed every 37 bytes.
std::string text_of_length(std::size_t n, char first = 'a')
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += i % 37 == 36 ? '\n' : static_cast<char>(first + i % 26);
    return s;
}

constexpr std::size_t block = 4096;

// --- Console mode ---------------------------------------------------------------------------

TEST(OutStreamConsole, WritesEachCallAsOnePiece)
{
    RecordingSink sink;
    OutStream out(&sink, OutMode::console);
    write_out(out, "Select f(x)\n");
    write_out(out, "Input k=");
    write_out(out, "  Integral=1.000000\n");
    ASSERT_EQ(sink.taken.size(), 3u);
    EXPECT_EQ(sink.taken[0], "Select f(x)\r\n");
    EXPECT_EQ(sink.taken[1], "Input k=");
    EXPECT_EQ(sink.taken[2], "  Integral=1.000000\r\n");
}

TEST(OutStreamConsole, TranslatesOnlyLineFeeds)
{
    RecordingSink sink;
    OutStream out(&sink, OutMode::console);
    write_out(out, std::string("\na\r\n\r\x81\xE3\0z\n\n", 11));
    ASSERT_EQ(sink.taken.size(), 1u);
    EXPECT_EQ(sink.taken[0], std::string("\r\na\r\r\n\r\x81\xE3\0z\r\n\r\n", 15));
}

TEST(OutStreamConsole, SplitsLongTextIntoPiecesOf4096)
{
    RecordingSink sink;
    OutStream out(&sink, OutMode::console);
    std::string text = text_of_length(2 * block + 100);
    write_out(out, text);
    ASSERT_EQ(sink.taken.size(), 3u);
    EXPECT_EQ(sink.taken[0], crlf(text.substr(0, block)));
    EXPECT_EQ(sink.taken[1], crlf(text.substr(block, block)));
    EXPECT_EQ(sink.taken[2], crlf(text.substr(2 * block)));
}

TEST(OutStreamConsole, WritesTheRestAfterShortWrites)
{
    RecordingSink sink;
    sink.max_take = 3;
    OutStream out(&sink, OutMode::console);
    write_out(out, "Select f(x)\n");
    write_out(out, "x1=");
    EXPECT_EQ(sink.all(), "Select f(x)\r\nx1=");
}

TEST(OutStreamConsole, FailedWriteLosesOnlyThatCallsText)
{
    RecordingSink sink;
    sink.failing = {1};
    OutStream out(&sink, OutMode::console);
    write_out(out, "Input k=");
    write_out(out, "x1=");
    write_out(out, "x2=");
    EXPECT_EQ(sink.all(), "Input k=x2=");
}

TEST(OutStreamConsole, FailedPieceLosesTheRestOfTheCall)
{
    RecordingSink sink;
    sink.failing = {1};
    OutStream out(&sink, OutMode::console);
    std::string text = text_of_length(3 * block);
    write_out(out, text);
    write_out(out, "next\n");
    EXPECT_EQ(sink.calls, 3);
    EXPECT_EQ(sink.all(), crlf(text.substr(0, block)) + "next\r\n");
}

TEST(OutStreamConsole, SinkTakingNothingDoesNotHang)
{
    RecordingSink sink;
    sink.takes_nothing = true;
    OutStream out(&sink, OutMode::console);
    write_out(out, "Input k=");
    EXPECT_EQ(sink.calls, 1);
}

// --- Block mode -----------------------------------------------------------------------------

TEST(OutStreamBlock, WritesNothingBeforeTheBlockFillsOrTheRunEnds)
{
    RecordingSink sink;
    OutStream out(&sink, OutMode::block);
    write_out(out, "Select f(x)\n");
    write_out(out, "Input k=");
    EXPECT_EQ(sink.calls, 0);
    out.flush();
    ASSERT_EQ(sink.taken.size(), 1u);
    EXPECT_EQ(sink.taken[0], "Select f(x)\r\nInput k=");
}

TEST(OutStreamBlock, FullBlockLeavesOnlyWhenTheNextByteArrives)
{
    RecordingSink sink;
    OutStream out(&sink, OutMode::block);
    std::string text = text_of_length(block);
    write_out(out, text.substr(0, 1000));
    write_out(out, text.substr(1000));
    EXPECT_EQ(sink.calls, 0);
    write_out(out, "Z");
    ASSERT_EQ(sink.taken.size(), 1u);
    EXPECT_EQ(sink.taken[0], crlf(text));
    out.flush();
    ASSERT_EQ(sink.taken.size(), 2u);
    EXPECT_EQ(sink.taken[1], "Z");
}

TEST(OutStreamBlock, CountsBlockBytesBeforeTranslation)
{
    RecordingSink sink;
    OutStream out(&sink, OutMode::block);
    // Every byte a line feed: the first block is 4096 line feeds, 8192 bytes on the way out.
    std::string text(block + 10, '\n');
    write_out(out, text);
    ASSERT_EQ(sink.taken.size(), 1u);
    EXPECT_EQ(sink.taken[0], crlf(std::string(block, '\n')));
    out.flush();
    ASSERT_EQ(sink.taken.size(), 2u);
    EXPECT_EQ(sink.taken[1], crlf(std::string(10, '\n')));
}

TEST(OutStreamBlock, ManyCallsComeOutInWholeBlocks)
{
    RecordingSink sink;
    OutStream out(&sink, OutMode::block);
    std::string line = "Input k=x1=x2=  Integral=0.264241\n";
    std::string all;
    for (int i = 0; i < 500; ++i) {
        write_out(out, line);
        all += line;
        EXPECT_EQ(sink.taken.size(), (all.size() - 1) / block);
    }
    out.flush();
    ASSERT_EQ(sink.taken.size(), all.size() / block + 1);
    for (std::size_t i = 0; i < sink.taken.size(); ++i)
        EXPECT_EQ(sink.taken[i], crlf(all.substr(i * block, block))) << "block " << i;
}

TEST(OutStreamBlock, ShortTextsFillTheBlockToTheLastByte)
{
    // A prompt that fits the block's room goes in whole; one that does not leaves the full block
    // at its first byte that does not fit. Every room from 0 to 9 bytes before "Input k=".
    for (std::size_t room = 0; room <= 9; ++room) {
        RecordingSink sink;
        OutStream out(&sink, OutMode::block);
        std::string before = text_of_length(block - room);
        write_out(out, before);
        write_out(out, ShortText("Input k="));
        write_out(out, ShortText("x1="));
        std::string all = before + "Input k=x1=";
        EXPECT_EQ(sink.taken.size(), all.size() > block ? 1u : 0u) << room;
        out.flush();
        EXPECT_EQ(sink.all(), crlf(all)) << room;
        if (all.size() > block) {
            ASSERT_EQ(sink.taken.size(), 2u) << room;
            EXPECT_EQ(sink.taken[0], crlf(all.substr(0, block))) << room;
        }
    }
}

TEST(OutStreamBlock, ShortTextsAfterAFailedBlockKeepGoing)
{
    RecordingSink sink;
    sink.failing = {0};
    OutStream out(&sink, OutMode::block);
    write_out(out, text_of_length(block - 2));
    // "In" fills the block; "p" finds it full, the block fails and "put k=" is lost with it.
    write_out(out, ShortText("Input k="));
    write_out(out, ShortText("x2="));
    out.flush();
    ASSERT_EQ(sink.taken.size(), 1u);
    EXPECT_EQ(sink.taken[0], "px2=");
}

TEST(OutStreamBlock, TextsAroundTheByteByByteLengthTranslateAlike)
{
    // Texts up to 32 bytes are translated byte by byte, longer ones by searching: line feeds at
    // every place of texts of 31 to 34 bytes come out the same.
    for (std::size_t n = 31; n <= 34; ++n) {
        for (std::size_t at = 0; at < n; ++at) {
            std::string text(n, 'q');
            text[at] = '\n';
            text[n - 1] = '\n';
            RecordingSink sink;
            OutStream out(&sink, OutMode::block);
            write_out(out, text);
            out.flush();
            EXPECT_EQ(sink.all(), crlf(text)) << n << " " << at;
        }
    }
}

TEST(OutStreamBlock, LinesEndingInALineFeedTranslateAlikeAtEveryLength)
{
    // Lines of 9 to 33 bytes ending in a line feed are copied a word at a time when they hold no
    // other: texts of 1 to 40 bytes, with a second line feed at every place or none, of bytes next
    // to a line feed's (tab, vertical tab, 0x8a, 0x0a with the top bit set, 0xff, 0), come out
    // the same, in both modes.
    const char near[] = {'\t', '\v', '\x8a', '\x0b', '\xff', '\0', '\r', 'z'};
    for (std::size_t n = 1; n <= 40; ++n) {
        for (std::size_t at = 0; at <= n; ++at) {
            for (bool ends : {true, false}) {
                std::string text(n, 'q');
                for (std::size_t i = 0; i < n; ++i)
                    text[i] = near[(i * 5 + n) % sizeof near];
                if (at < n)
                    text[at] = '\n';
                if (ends)
                    text[n - 1] = '\n';
                for (OutMode mode : {OutMode::block, OutMode::console}) {
                    RecordingSink sink;
                    OutStream out(&sink, mode);
                    write_out(out, ShortText("x1="));
                    write_out(out, text);
                    write_out(out, ShortText("x2="));
                    out.flush();
                    EXPECT_EQ(sink.all(), "x1=" + crlf(text) + "x2=") << n << " " << at << " " << ends;
                }
            }
        }
    }
}

TEST(OutStreamBlock, WritesTheRestAfterShortWrites)
{
    RecordingSink sink;
    sink.max_take = 1000;
    OutStream out(&sink, OutMode::block);
    std::string text = text_of_length(2 * block + 5);
    write_out(out, text);
    out.flush();
    EXPECT_EQ(sink.all(), crlf(text));
}

TEST(OutStreamBlock, FailedBlockLosesTheRestOfThatCallOnly)
{
    RecordingSink sink;
    sink.failing = {0};
    OutStream out(&sink, OutMode::block);
    std::string before = text_of_length(block - 4, 'a');
    write_out(out, before);
    // The fifth byte of this call finds the block full: the block fails, "E" opens the next
    // block, "FGH\n" is lost.
    write_out(out, "ABCDEFGH\n");
    write_out(out, "next\n");
    out.flush();
    ASSERT_EQ(sink.taken.size(), 1u);
    EXPECT_EQ(sink.taken[0], "Enext\r\n");
}

TEST(OutStreamBlock, FailedFinalFlushEndsQuietly)
{
    RecordingSink sink;
    sink.failing = {0};
    OutStream out(&sink, OutMode::block);
    write_out(out, "Input k=");
    out.flush();
    EXPECT_EQ(sink.calls, 1);
    EXPECT_TRUE(sink.taken.empty());
}

TEST(OutStreamBlock, FlushEmptiesTheBuffer)
{
    RecordingSink sink;
    OutStream out(&sink, OutMode::block);
    write_out(out, "Input k=");
    out.flush();
    out.flush();
    EXPECT_EQ(sink.calls, 1);
    // A new block starts counting from zero.
    std::string text = text_of_length(block);
    write_out(out, text);
    EXPECT_EQ(sink.calls, 1);
    out.flush();
    EXPECT_EQ(sink.taken.back(), crlf(text));
}

TEST(OutStreamBlock, SinkTakingNothingDoesNotHang)
{
    RecordingSink sink;
    sink.takes_nothing = true;
    OutStream out(&sink, OutMode::block);
    // The first full block fails and takes the rest of the call with it but one byte, which
    // the flush tries.
    write_out(out, text_of_length(3 * block));
    out.flush();
    EXPECT_EQ(sink.calls, 2);
}

// --- What a failed write leaves behind ------------------------------------------------------

// A sink that fails one way or another, the texts handed to the stream, and what it must show.
struct FailureCase {
    const char* name;
    OutMode mode;
    std::set<int> failing;
    int gone_from;
    std::size_t max_take;
    std::vector<std::string> texts;  // written in turn, then the stream is flushed
    int calls;                       // sink calls made in all
    std::string arrived;
    bool lost_text;
    bool reader_gone;
};

const std::string long_text = text_of_length(block + 3);

const FailureCase failure_cases[] = {
    // Another failure loses that call's text; the next call tries again.
    {"ConsoleFailedOnce", OutMode::console, {1}, -1, 1 << 20, {"Input k=", "x1=", "x2="}, 3,
     "Input k=x2=", true, false},
    {"ConsoleFailedAfterShortWrite", OutMode::console, {1}, -1, 3, {"x1=x2=", "x2="}, 3,
     "x1=x2=", true, false},
    {"BlockFailedAtFlush", OutMode::block, {0}, -1, 1 << 20, {"Input k="}, 1, "", true, false},
    // The byte after the failed block opens the next one; the two after it are lost.
    {"BlockFailedThenWritten", OutMode::block, {0}, -1, 1 << 20, {long_text, "next\n"}, 2,
     long_text.substr(block, 1) + "next\r\n", true, false},
    // The reader going stops every later write, and loses nothing the status must report.
    {"ConsoleReaderGone", OutMode::console, {}, 1, 1 << 20, {"Input k=", "x1=", "x2="}, 2,
     "Input k=", false, true},
    {"ConsoleReaderGoneAfterShortWrite", OutMode::console, {}, 1, 3, {"Input k=", "x1="}, 2, "Inp",
     false, true},
    {"BlockReaderGoneAtFlush", OutMode::block, {}, 0, 1 << 20, {"Input k="}, 1, "", false, true},
    {"BlockReaderGoneAtFullBlock", OutMode::block, {}, 0, 1 << 20,
     {long_text, "x1=", long_text, long_text}, 1, "", false, true},
    // A failure, then the reader going: both are known at the end.
    {"ConsoleFailedThenReaderGone", OutMode::console, {0}, 2, 1 << 20, {"a", "b", "c", "d"}, 3, "b",
     true, true},
    // No failure at all.
    {"BlockWritten", OutMode::block, {}, -1, 1 << 20, {"Input k="}, 1, "Input k=", false, false},
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutStreamFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OutStreamFailure, RemembersWhatHappened)
{
    const FailureCase& c = GetParam();
    RecordingSink sink;
    sink.failing = c.failing;
    sink.gone_from = c.gone_from;
    sink.max_take = c.max_take;
    OutStream out(&sink, c.mode);
    for (const std::string& t : c.texts)
        write_out(out, t);
    out.flush();
    EXPECT_EQ(sink.calls, c.calls);
    EXPECT_EQ(sink.all(), c.arrived);
    EXPECT_EQ(out.lost_text(), c.lost_text);
    EXPECT_EQ(out.reader_gone(), c.reader_gone);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutStreamFailure, ::testing::ValuesIn(failure_cases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Missing standard output ----------------------------------------------------------------

TEST(OutStreamMissing, LosesEverythingSilently)
{
    for (OutMode mode : {OutMode::console, OutMode::block}) {
        OutStream out(nullptr, mode);
        write_out(out, text_of_length(3 * block));
        write_out(out, "Input k=");
        out.flush();
        EXPECT_FALSE(out.lost_text());
        EXPECT_FALSE(out.reader_gone());
    }
}

}  // namespace
