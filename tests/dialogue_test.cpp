#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "integration/integration.h"
#include "tests/test_streams.h"

namespace {

const std::string menu =
    "Select f(x)\r\n"
    " 1...x*exp(-x)   2...4/(x*x+1)   3...x*x-2   4...x*sin(x)  5...10*exp(-x*x/2)/"
    "\x81\xE3(2\x83\xCE)   e...End\r\n";

struct Call {
    double x1;
    double x2;
    std::int32_t k;
};
std::vector<Call> calls;

// Records each request and integrates it for real.
double recording_integrate(double x1, double x2, std::int32_t k)
{
    calls.push_back({x1, x2, k});
    return integrate(x1, x2, k);
}

class Dialogue : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }

    // Runs the dialogue over the chunks, from a terminal or a file, and returns what it wrote.
    std::string run(std::vector<std::string> chunks, bool terminal = false,
                    OutMode mode = OutMode::block)
    {
        source = test::ScriptSource{};
        for (std::string& c : chunks)
            source.steps.emplace_back(std::move(c));
        sink = test::RecordingSink{};
        OutStream out(&sink, mode);
        InStream in(&source, terminal);
        EXPECT_EQ(run_dialogue(in, out, recording_integrate), 0);
        return sink.all();
    }

    test::ScriptSource source;
    test::RecordingSink sink;
};

TEST_F(Dialogue, EndsOnRejectedNumberAtFirstPrompt)
{
    EXPECT_EQ(run({"e\n"}), menu + "Input k=");
    EXPECT_TRUE(calls.empty());
}

TEST_F(Dialogue, WritesEachTextInOneCall)
{
    run({"2\n", "0\n", "1\n", "e\n"}, false, OutMode::console);
    const std::vector<std::string> want = {
        "Select f(x)\r\n", menu.substr(13), "Input k=", "x1=", "x2=",
        "  Integral=3.141593\r\n", "Input k=",
    };
    EXPECT_EQ(sink.taken, want);
}

TEST_F(Dialogue, AnswersMayBeTypedAhead)
{
    std::string ahead = run({"1 0 1\ne\n"});
    EXPECT_EQ(run({"1\n", "0\n", "1\n", "e\n"}), ahead);
    EXPECT_EQ(ahead, menu + "Input k=x1=x2=  Integral=0.264241\r\nInput k=");
}

TEST_F(Dialogue, OutOfRangeNumberIntegratesZero)
{
    EXPECT_EQ(run({"7\n0\n1\ne\n"}), menu + "Input k=x1=x2=  Integral=0.000000\r\nInput k=");
}

TEST_F(Dialogue, LetterAtLowerLimitKeepsLimitsAndEnds)
{
    // The letter is met by the "x1=" read, the "x2=" read and the next "Input k=" read.
    std::string out = run({"2 0 1\n", "3\n", "x\n"});
    EXPECT_EQ(out, menu + "Input k=x1=x2=  Integral=3.141593\r\n" +
                       "Input k=x1=x2=  Integral=-1.666667\r\nInput k=");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].x1, 0.0);
    EXPECT_EQ(calls[1].x2, 1.0);
}

TEST_F(Dialogue, FractionAfterNumberBecomesLowerLimit)
{
    EXPECT_EQ(run({"3.5\n", "1\n"}), menu + "Input k=x1=x2=  Integral=-0.708333\r\nInput k=");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].k, 3);
    EXPECT_EQ(calls[0].x1, 0.5);
}

TEST_F(Dialogue, UnsetLimitSumsNothing)
{
    // A lone minus is consumed and rejected: x1 never gets a value.
    EXPECT_EQ(run({"2\n", "-\n", "2\n", "e\n"}),
              menu + "Input k=x1=x2=  Integral=0.000000\r\nInput k=");
}

TEST_F(Dialogue, OverflowShowsInfinityAndGoesOn)
{
    EXPECT_EQ(run({"1\n-720\n-719\n", "e\n"}),
              menu + "Input k=x1=x2=  Integral=-1.#INF00\r\nInput k=");
}

TEST_F(Dialogue, ExhaustedFileEndsAtNumberPrompt)
{
    EXPECT_EQ(run({"2 0 1\n"}), menu + "Input k=x1=x2=  Integral=3.141593\r\nInput k=");
    EXPECT_EQ(run({}), menu + "Input k=");
}

TEST_F(Dialogue, ExhaustedFileAtLimitPromptFinishesThePass)
{
    // The pass keeps the limits it has, then the next number prompt meets the end.
    EXPECT_EQ(run({"2 0 1\n3"}), menu + "Input k=x1=x2=  Integral=3.141593\r\n" +
                                     "Input k=x1=x2=  Integral=-1.666667\r\nInput k=");
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Dialogue, TerminalEndOfInputRunsThePassAndWaits)
{
    // An end-of-input key at the first prompt runs the pass with k = 0; the next line is read.
    std::string out = run({"", "1 2\n", "e\n"}, true);
    EXPECT_EQ(out, menu + "Input k=x1=x2=  Integral=0.000000\r\nInput k=");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].k, 0);
    EXPECT_EQ(calls[0].x1, 1.0);
}

TEST_F(Dialogue, MissingOutputLosesTheTextsButRunsEveryPass)
{
    // A missing standard output is a null sink: some 14000 bytes of texts, more than three
    // blocks, go nowhere, and the dialogue still reads every answer and integrates every pass.
    std::string input;
    for (int i = 0; i < 400; ++i)
        input += "2 0 1\n";
    input += "3 0 2\ne\n";
    for (OutMode mode : {OutMode::console, OutMode::block}) {
        calls.clear();
        source = test::text_source(input);
        OutStream out(nullptr, mode);
        InStream in(&source, false);
        EXPECT_EQ(run_dialogue(in, out, recording_integrate), 0);
        ASSERT_EQ(calls.size(), 401u);
        EXPECT_EQ(calls[399].k, 2);
        EXPECT_EQ(calls[400].k, 3);
        EXPECT_EQ(calls[400].x2, 2.0);
        // The rejected e ended it: the input was read up to there and no further.
        EXPECT_EQ(in.get(), 'e');
        EXPECT_EQ(in.get(), '\n');
        EXPECT_EQ(in.get(), -1);
    }
}

TEST_F(Dialogue, HugeRangeBeyondThirtyTwoBitsGivesNoPanel)
{
    // 0 to -214748364 is -2147483640 panels: none is summed, none to the right of x1.
    EXPECT_EQ(run({"3 0 -214748364\ne\n"}),
              menu + "Input k=x1=x2=  Integral=0.000000\r\nInput k=");
}

// --- Output that cannot be delivered -------------------------------------------------------

// Returns a source that delivers each pass's answers in a read of its own, then "e".
test::ScriptSource passes_source(int passes, const std::string& answers = "1 0 1\n")
{
    test::ScriptSource source;
    for (int i = 0; i < passes; ++i)
        source.steps.emplace_back(answers);
    source.steps.emplace_back("e\n");
    return source;
}

// What one run did: its exit status, the passes it computed and the reads it made.
struct Course {
    int status;
    std::size_t passes;
    int reads;
};

// Runs the dialogue from source into sink (a null sink: no standard output).
Course run_course(test::ScriptSource source, test::RecordingSink* sink, OutMode mode)
{
    calls.clear();
    OutStream out(sink, mode);
    InStream in(&source, false);
    int status = run_dialogue(in, out, recording_integrate);
    return {status, calls.size(), source.reads};
}

TEST(DialogueOutputFailure, ReaderGoneEndsAtTheNextNumberPrompt)
{
    // Writes 0 and 1 are the menu, 2 is "Input k=", 3 is "x1=": the reader goes there.
    test::RecordingSink sink;
    sink.gone_from = 3;
    test::ScriptSource source;
    for (const char* step : {"2\n", "0\n", "1\n", "3 0 1\n", "e\n"})
        source.steps.emplace_back(step);
    Course c = run_course(source, &sink, OutMode::console);
    EXPECT_EQ(c.status, 0);
    // The pass under way finishes; the next one reads nothing and writes nothing.
    EXPECT_EQ(c.passes, 1u);
    EXPECT_EQ(c.reads, 3);
    EXPECT_EQ(sink.calls, 4);
    EXPECT_EQ(sink.all(), menu + "Input k=");
}

TEST(DialogueOutputFailure, ReaderGoneAtTheFirstBlockStartsNoFurtherPass)
{
    const std::string pass = "Input k=x1=x2=  Integral=0.264241\n";
    const std::string prompt = "Input k=";
    // The first block leaves with the byte after its 4096th; every pass whose prompt has been
    // written whole before that reads its answers.
    std::size_t menu_text = 12 + 96;
    int started = 0;
    for (std::size_t at = menu_text; at + prompt.size() <= OutStream::block_size; at += pass.size())
        ++started;
    ASSERT_GT(started, 100);
    test::RecordingSink sink;
    sink.gone_from = 0;
    Course c = run_course(passes_source(1000), &sink, OutMode::block);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.passes, static_cast<std::size_t>(started));
    EXPECT_EQ(c.reads, started);
    EXPECT_EQ(sink.calls, 1);
}

// A sink that fails now and then, in either mode: the dialogue runs its full course, every pass
// as without the failure, and ends with status 1.
struct LostTextCase {
    const char* name;
    OutMode mode;
    std::set<int> failing;
    int passes;
};

const LostTextCase lost_text_cases[] = {
    {"ConsoleMenu", OutMode::console, {0, 1}, 3},
    {"ConsoleEveryWrite", OutMode::console, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 3},
    {"ConsoleResultLine", OutMode::console, {5}, 3},
    {"BlockFirstBlock", OutMode::block, {0}, 300},
    {"BlockEveryBlock", OutMode::block, {0, 1, 2, 3}, 300},
    {"BlockFinalFlushOnly", OutMode::block, {0}, 3},
};

void PrintTo(const LostTextCase& c, std::ostream* os)
{
    *os << c.name;
}

class DialogueLostText : public ::testing::TestWithParam<LostTextCase> {};

TEST_P(DialogueLostText, RunsItsCourseAndEndsWithStatusOne)
{
    const LostTextCase& c = GetParam();
    test::RecordingSink clean_sink;
    Course clean = run_course(passes_source(c.passes), &clean_sink, c.mode);
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.passes, static_cast<std::size_t>(c.passes));

    test::RecordingSink sink;
    sink.failing = c.failing;
    Course failed = run_course(passes_source(c.passes), &sink, c.mode);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.passes, clean.passes);
    EXPECT_EQ(failed.reads, clean.reads);
    // Every call was still made: a failure never stops the later ones.
    EXPECT_EQ(sink.calls, clean_sink.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogueLostText, ::testing::ValuesIn(lost_text_cases),
                         [](const ::testing::TestParamInfo<LostTextCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DialogueOutputFailure, MissingOutputRunsItsCourseWithStatusZero)
{
    for (OutMode mode : {OutMode::console, OutMode::block}) {
        Course c = run_course(passes_source(300), nullptr, mode);
        EXPECT_EQ(c.status, 0);
        EXPECT_EQ(c.passes, 300u);
    }
}

}  // namespace
