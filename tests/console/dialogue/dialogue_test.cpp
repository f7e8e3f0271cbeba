#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/dialogue/dialogue.h"
#include "integration/ahead.h"
#include "integration/integration.h"
#include "tests/support/test_streams.h"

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

// The runs of passes computed ahead in the tests: the program's own on four threads, which
// records the passes it takes and whether it may hold threads (from a pass taken to a release).
struct RecordingRuns final : AheadIntegrator {
    simpson::PassesAhead passes{four_threads()};
    std::vector<Call> taken;
    bool holding = false;

    static simpson::Options four_threads()
    {
        simpson::Options o;
        o.threads = 4;
        return o;
    }
    bool take(const Request& pass) override
    {
        if (!passes.take(pass))
            return false;
        taken.push_back({pass.x1, pass.x2, pass.k});
        holding = true;
        return true;
    }
    void close() override { passes.close(); }
    double result(int i) override { return passes.result(i); }
    void finish() override { passes.finish(); }
    void release() override
    {
        passes.release();
        holding = false;
    }
};

// The runs of the run in progress, if it has them.
RecordingRuns* runs_in_use = nullptr;

// Checks that no other integrator computes while the runs may hold threads that it could use.
void expect_runs_released()
{
    if (runs_in_use != nullptr) {
        EXPECT_FALSE(runs_in_use->holding) << "an integrator computes while the runs hold their threads";
    }
}

// Records each request and integrates it for real.
double recording_integrate(double x1, double x2, std::int32_t k)
{
    expect_runs_released();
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

// --- The next pass worked out ahead -------------------------------------------------------

// Every read of the source and every write to the sink, in order, with what each delivered or took.
std::vector<std::string> events;

// Plays a script as test::ScriptSource does and logs each read.
struct LoggingSource final : ByteSource {
    test::ScriptSource script;
    long read(char* p, std::size_t cap) override
    {
        long n = script.read(p, cap);
        events.push_back("read " + std::to_string(n) + ": " + std::string(p, n > 0 ? static_cast<std::size_t>(n) : 0));
        return n;
    }
};

// Takes writes as test::RecordingSink does and logs each call.
struct LoggingSink final : ByteSink {
    test::RecordingSink sink;
    long write(const char* p, std::size_t n) override
    {
        long got = sink.write(p, n);
        events.push_back("write " + std::to_string(got) + ": " + std::string(p, n));
        return got;
    }
};

// The groups offered to the group integrator, each as its passes.
std::vector<std::vector<Call>> groups;

// Whether the group integrator of the tests declines groups with a long pass in them, as a group
// integrator may.
bool decline_long = false;

// Tells whether the group integrator of the tests takes a group.
bool takes(const Request* passes, int count)
{
    for (int c = 0; c < count && decline_long; ++c)
        if (panel_count(passes[c].x1, passes[c].x2) > group_panels)
            return false;
    return true;
}

// Records each group offered and integrates it for real, unless it declines it.
bool recording_group(const Request* passes, int count, double* out)
{
    expect_runs_released();
    std::vector<Call> group;
    for (int c = 0; c < count; ++c)
        group.push_back({passes[c].x1, passes[c].x2, passes[c].k});
    groups.push_back(group);
    return takes(passes, count) && integrate_group(passes, count, out);
}

// What a run did, step by step.
struct Log {
    int status;
    std::vector<std::string> events;
    std::vector<Call> singles;  // passes given to the single integrator
    std::size_t grouped;        // passes computed in the groups the group integrator took, and in runs
    std::string rest;           // what the input stream still held, up to its end
};

struct LookAheadCase {
    std::vector<std::string> chunks;
    bool terminal = false;
    OutMode mode = OutMode::block;
    int gone_from = -1;
    std::set<int> failing;  // the writes that fail
};

// The integrators a run of the dialogue has besides the single one: none, the group integrator,
// or the group integrator and runs, as the program has them.
enum class With { single, groups, runs };

// Runs the dialogue with the integrators of with, logging everything.
Log run_logged(const LookAheadCase& c, With with)
{
    static RecordingRuns runs;
    runs.taken.clear();
    runs_in_use = with == With::runs ? &runs : nullptr;
    events.clear();
    calls.clear();
    groups.clear();
    LoggingSource source;
    for (const std::string& chunk : c.chunks)
        source.script.steps.emplace_back(chunk);
    LoggingSink sink;
    sink.sink.gone_from = c.gone_from;
    sink.sink.failing = c.failing;
    OutStream out(&sink, c.mode);
    InStream in(&source, c.terminal);
    int status = run_dialogue(in, out, recording_integrate, with == With::single ? nullptr : recording_group,
                              runs_in_use);
    // The dialogue ends with the runs' threads given back.
    expect_runs_released();
    runs_in_use = nullptr;
    std::size_t grouped = runs.taken.size();
    // A group taken gives all its results; a group declined computes nothing.
    for (const std::vector<Call>& g : groups) {
        EXPECT_GE(g.size(), 2u);
        EXPECT_LE(g.size(), static_cast<std::size_t>(group_size));
        Request requests[group_passes];
        for (std::size_t i = 0; i < g.size(); ++i)
            requests[i] = Request{g[i].k, g[i].x1, g[i].x2};
        if (takes(requests, static_cast<int>(g.size())))
            grouped += g.size();
    }
    Log log{status, events, calls, grouped, ""};
    events.clear();
    log.rest = c.terminal ? "" : test::drain(in);
    return log;
}

// Checks that the run with the integrators of with read, wrote and ended as the one with the single
// integrator alone, and returns the number of passes it computed in groups and runs.
std::size_t expect_same_course(const LookAheadCase& c, const std::string& what, With with = With::groups)
{
    Log plain = run_logged(c, With::single);
    Log grouped = run_logged(c, with);
    EXPECT_EQ(grouped.status, plain.status) << what;
    EXPECT_EQ(grouped.events, plain.events) << what;
    EXPECT_EQ(grouped.rest, plain.rest) << what;
    // Every pass is computed once, alone or in a group; a few results more than the passes
    // written, when the reader went away before a group's last ones.
    std::size_t computed = grouped.singles.size() + grouped.grouped;
    EXPECT_GE(computed, plain.singles.size()) << what;
    std::size_t most_ahead = with == With::runs ? simpson::ahead_passes : group_size;
    EXPECT_LE(computed, plain.singles.size() + most_ahead - 1) << what;
    if (c.gone_from < 0) {
        EXPECT_EQ(computed, plain.singles.size()) << what;
    }
    return grouped.grouped;
}

// Answers as a batch has them, and the ways answers go wrong or end.
const char* const look_ahead_texts[] = {
    "1 0 1\n2 0 1\n3 -1 2\n4 0 3\n5 -3 3\ne\n",
    "1 -2.37 2.08\n2 -2.37 2.09\n3 1.11 5.56\n4 -0.07 4.45\n5 2.95 7.45\n1 0 1\n2 0 1\ne\n",
    "1 0 1\r\n2 0 1\r\n3 0 1\r\n4 0 1\r\ne\r\n",
    "1 0 1\n2\n0\n1\n3 0\n1 4 0 1 5 0 1\n",
    "1 0 1 2 0 1 3 0 1 4 0 1",
    "1 0 1\n2 0 1\n3 0 1\n4 0 1\n5 0",
    "1 0 1\n2 x 1\n3 0 1\n4 0 1\n",
    "1 0 1\n2 0 -\n3 0 1\n4 0 1\ne\n",
    "1 0 1\n2 .5e 1e+\n3 1.2.3 4\n5 0 1\n6 0 1\n0 0 1\ne\n",
    "1 0 1\n2 0 1e400\n3 -inf 1\n1 -720 -719\n2 0 1\n",
    "1 0 1\n-\n0 1\n2 +-1 1\n3 0 1\n",
    "1 0 1\n3.5 1\n2 0 1\ne\n",
    // Two literals, so that the 3 is not read into the hex escape.
    ("1 0 1\n2 0 1\x1a" "3 0 1\n4 0 1\n"),
    "1 0 1\n2 0 1\n\x1a",
    "1 0 1\n3 0 100\n2 0 1\n4 0 1\n5 0 1\ne\n",
    "1 0 1\n3 0 6.45\n2 0 6.5\n4 0 1\n",
    "1 0 1\n2 0 00000000000000000000000000001\n3 0 1.0000000000000000000001\n4 0 1\n",
    "1 0 1\n99999999999 0 1\n2 0 1\n2 0 1\n",
    "2 0 1 e",
    "2 0 1\n",
};

TEST(DialogueLookAhead, ChangesNothingWhereverTheChunksEnd)
{
    for (With with : {With::groups, With::runs}) {
        std::size_t grouped = 0;
        for (const char* text : look_ahead_texts) {
            std::string t = text;
            for (std::size_t cut = 0; cut <= t.size(); ++cut) {
                LookAheadCase c;
                c.chunks = {t.substr(0, cut), t.substr(cut)};
                grouped += expect_same_course(c, "cut at " + std::to_string(cut) + " of " + t, with);
            }
            // One byte a read: no answer is ever pending whole before its end.
            LookAheadCase bytes;
            for (char ch : t)
                bytes.chunks.emplace_back(1, ch);
            expect_same_course(bytes, "bytewise " + t, with);
        }
        EXPECT_GT(grouped, 0u);
    }
}

TEST(DialogueLookAhead, ChangesNothingWhenTheReaderGoes)
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += std::to_string(i % 5 + 1) + " 0 " + std::to_string(i % 7 + 1) + "\n";
    for (OutMode mode : {OutMode::console, OutMode::block})
        for (int gone = 0; gone < 16; ++gone) {
            LookAheadCase c;
            c.chunks = {text};
            c.mode = mode;
            c.gone_from = gone;
            expect_same_course(c, "gone from write " + std::to_string(gone));
            expect_same_course(c, "runs, gone from write " + std::to_string(gone), With::runs);
        }
}

// Long passes among short ones, as a file of long passes has them.
std::string long_passes_text()
{
    const char* const passes[] = {"4 0 500\n", "1 0 1\n", "5 -30 30\n", "4 -7.809 1000\n",
                                  "3 0 100\n", "2 0 1\n", "1 -700 -600\n"};
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += passes[i % 7];
    return text + "e\n";
}

TEST(DialogueLookAhead, LongPassesSideBySideChangeNothingWhenTheReaderGoesOrAWriteFails)
{
    std::string text = long_passes_text();
    for (With with : {With::groups, With::runs})
        for (OutMode mode : {OutMode::console, OutMode::block}) {
            LookAheadCase whole;
            whole.chunks = {text};
            whole.mode = mode;
            EXPECT_EQ(expect_same_course(whole, "whole", with), 40u);
            // The reader leaving at every pass's writes.
            for (int gone = 0; gone < 48; ++gone) {
                LookAheadCase c = whole;
                c.gone_from = gone;
                expect_same_course(c, "gone from write " + std::to_string(gone), with);
            }
            // A failing write, one and several.
            for (int failing = 0; failing < 48; failing += 3) {
                LookAheadCase c = whole;
                c.failing = {failing, failing + 1, failing + 7};
                expect_same_course(c, "failing write " + std::to_string(failing), with);
            }
            // The input in pieces: the passes pending whole at each read go together.
            for (std::size_t cut = 1; cut < text.size(); cut += 7) {
                LookAheadCase c = whole;
                c.chunks = {text.substr(0, cut), text.substr(cut)};
                expect_same_course(c, "cut at " + std::to_string(cut), with);
            }
        }
}

TEST(DialogueLookAhead, GroupsOnlyPassesWhoseAnswersArePendingWhole)
{
    LookAheadCase c;
    c.chunks = {"1 0 1\n2 0 1\n3 0 1\n", "4 0 1\n5 0 1\n1 -1 1\n2 -1 1\n3 -1 1\n4 -1 1\ne\n"};
    EXPECT_EQ(expect_same_course(c, "two chunks"), 9u);
    Log log = run_logged(c, With::groups);
    // Passes 1 to 3 together (4's answers not yet pending), then 4 to 9.
    EXPECT_TRUE(log.singles.empty());
    ASSERT_EQ(groups.size(), 2u);
    ASSERT_EQ(groups[0].size(), 3u);
    ASSERT_EQ(groups[1].size(), 6u);
    EXPECT_EQ(groups[0][2].k, 3);
    EXPECT_EQ(groups[1][0].k, 4);
    EXPECT_EQ(groups[1][3].k, 2);
    EXPECT_EQ(groups[1][3].x1, -1.0);
    EXPECT_EQ(groups[1][5].k, 4);

    // More passes pending than a group takes: the rest go in the next groups.
    std::string many;
    for (int i = 0; i < 2 * group_size + 3; ++i)
        many += std::to_string(i % 5 + 1) + " 0 1\n";
    c.chunks = {many + "e\n"};
    EXPECT_EQ(expect_same_course(c, "many"), static_cast<std::size_t>(2 * group_size + 3));
    run_logged(c, With::groups);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].size(), static_cast<std::size_t>(group_size));
    EXPECT_EQ(groups[1].size(), static_cast<std::size_t>(group_size));
    EXPECT_EQ(groups[2].size(), 3u);
}

TEST(DialogueLookAhead, LongPassesGoWithTheOthers)
{
    LookAheadCase c;
    c.chunks = {"1 0 1\n3 0 100\n2 0 1\n4 0 1000\n4 0 1000\ne\n"};
    EXPECT_EQ(expect_same_course(c, "long passes"), 5u);
    Log log = run_logged(c, With::groups);
    EXPECT_TRUE(log.singles.empty());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].size(), 5u);
}

TEST(DialogueLookAhead, LongPassesGoAloneWhereTheGroupIntegratorDeclinesThem)
{
    decline_long = true;
    LookAheadCase c;
    c.chunks = {"1 0 1\n3 0 100\n2 0 1\n4 0 1\ne\n"};
    EXPECT_EQ(expect_same_course(c, "long second"), 2u);
    Log log = run_logged(c, With::groups);
    // Every group with 3 0 100 in it is declined: the first pass and the long one go alone, the
    // last two together.
    ASSERT_EQ(log.singles.size(), 2u);
    EXPECT_EQ(log.singles[0].k, 1);
    EXPECT_EQ(log.singles[1].k, 3);

    c.chunks = {"1 0 1\n2 0 1\n3 0 100\n4 0 1\n5 0 1\n1 0 1\n2 0 1\ne\n"};
    EXPECT_EQ(expect_same_course(c, "long third"), 6u);
    log = run_logged(c, With::groups);
    // The first two together, the long one alone, then the four after it together.
    ASSERT_EQ(log.singles.size(), 1u);
    EXPECT_EQ(log.singles[0].k, 3);
    decline_long = false;
}

TEST(DialogueLookAhead, RunsTakeTheShortPassesPendingAndLeaveTheLongOnesToTheGroups)
{
    // A chunk of short passes, as many as a 4096-byte read brings: one run.
    std::string many;
    for (int i = 0; many.size() < 4000; ++i)
        many += std::to_string(i % 5 + 1) + " " + std::to_string(i % 7) + " 4.5\n";
    std::size_t count = static_cast<std::size_t>(std::count(many.begin(), many.end(), '\n'));
    LookAheadCase c;
    c.chunks = {many + "e\n"};
    EXPECT_EQ(expect_same_course(c, "many", With::runs), count);
    Log log = run_logged(c, With::runs);
    EXPECT_TRUE(log.singles.empty());
    EXPECT_TRUE(groups.empty());

    // A long pass ends a run; it goes in a group with the passes after it, which no run has taken.
    c.chunks = {"1 0 1\n2 0 1\n3 0 100\n4 0 1\n5 0 1\ne\n"};
    EXPECT_EQ(expect_same_course(c, "long third", With::runs), 5u);
    log = run_logged(c, With::runs);
    EXPECT_TRUE(log.singles.empty());
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].size(), 3u);
    EXPECT_EQ(groups[0][0].k, 3);
    EXPECT_EQ(groups[0][2].k, 5);
}

TEST(DialogueLookAhead, LeavesATerminalsAnswersToTheirOwnPass)
{
    LookAheadCase c;
    c.chunks = {"1 0 1 2 0 1\n", "3 0 1\n", "4 0 1 5 0 1\n", "e\n"};
    c.terminal = true;
    c.mode = OutMode::console;
    EXPECT_EQ(expect_same_course(c, "terminal"), 0u);
    EXPECT_EQ(expect_same_course(c, "terminal, runs", With::runs), 0u);
    Log log = run_logged(c, With::groups);
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(log.singles.size(), 5u);
}

}  // namespace
