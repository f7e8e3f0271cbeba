// A long batch run by the built program from a file and through a pipe, against the dialogue run
// in this process one pass at a time.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "console/dialogue/dialogue.h"
#include "integration/integration.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/test_streams.h"

namespace {

// Returns a batch of passes of every kind: short ones of every function and of none, long ones,
// reversed and empty ranges, answers split over lines, rejected limits, CR LF line ends; many
// passes straddle the boundaries of the input's chunks.
std::string batch()
{
    std::uint64_t state = 0x2545F4914F6CDD1Du;
    auto next = [&state](unsigned bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<unsigned>(state >> 33) % bound;
    };
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        int k = static_cast<int>(next(7));
        int x1 = static_cast<int>(next(1201)) - 600;
        int width = next(20) == 0 ? static_cast<int>(next(2000)) : static_cast<int>(next(900)) - 100;
        std::string lower = std::to_string(x1 / 100.0);
        std::string upper = std::to_string((x1 + width) / 100.0);
        switch (next(12)) {
        case 0:
            text += std::to_string(k) + "\n" + lower + "\n" + upper + "\n";
            break;
        case 1:
            text += std::to_string(k) + " - " + upper + "\n";
            break;
        case 2:
            text += std::to_string(k) + " " + lower + " " + upper + "\r\n";
            break;
        case 3:
            text += std::to_string(k) + ".5 " + upper + " ";
            break;
        default:
            text += std::to_string(k) + " " + lower + " " + upper + "\n";
            break;
        }
    }
    return text + "e\n";
}

// Returns what the dialogue writes for input, each pass integrated on its own.
std::string one_at_a_time(const std::string& input)
{
    test::ScriptSource source = test::text_source(input);
    test::RecordingSink sink;
    OutStream out(&sink, OutMode::block);
    InStream in(&source, false);
    EXPECT_EQ(run_dialogue(in, out, integrate), 0);
    return sink.all();
}

// Expects the program, from a file to a file and through pipes, to write what the dialogue writes
// for input one pass at a time.
void expect_as_one_at_a_time(const std::string& input)
{
    std::string want = one_at_a_time(input);
    e2e::Run from_file = e2e::run_file_to_file(input);
    e2e::expect_exit(from_file.exit);
    EXPECT_TRUE(from_file.out == want);
    e2e::Run through_pipe = e2e::run_pipe_to_pipe(input);
    e2e::expect_exit(through_pipe.exit);
    EXPECT_TRUE(through_pipe.out == want);
}

TEST(E2eBatch, SameOutputAsOnePassAtATime)
{
    std::string input = batch();
    ASSERT_GT(input.size(), 10 * InStream::chunk_size);
    expect_as_one_at_a_time(input);
}

TEST(E2eBatch, LongPassesSideBySideGiveTheSameOutput)
{
    // Long passes of every function, among short ones, more than one group holds: they are
    // computed at the same time, their results written in order.
    const char* const passes[] = {"4 0.0123 5000.0123\n", "1 -0.5 300\n", "5 -30 30\n", "2 0 1e5\n",
                                  "3 -100 100\n",        "4 -1e6 -999000\n", "1 0 1\n", "4 0 3.14\n"};
    std::string input;
    for (int i = 0; i < 40; ++i)
        input += passes[i % 8];
    input += "e\n";
    expect_as_one_at_a_time(input);
}

}  // namespace
