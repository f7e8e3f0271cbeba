#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

namespace {

const std::string menu(e2e::menu_bytes);

struct Session {
    const char* name;
    std::string input;
    std::string output;  // after the menu
};

const std::string pi_pass = "Input k=x1=x2=  Integral=3.141593\r\n";
const std::string zero_pass = "Input k=x1=x2=  Integral=0.000000\r\n";

// Whole sessions, each run from a file and through a pipe and compared byte for byte.
const Session sessions[] = {
    {"EndsAtOnce", "e\n", "Input k="},
    {"OnePass", "2\n0\n1\ne\n", pi_pass + "Input k="},
    {"TypedAhead", "1 0 1\ne\n", "Input k=x1=x2=  Integral=0.264241\r\nInput k="},
    {"TypedAheadThenEnd", "2 0 1\ne\n", pi_pass + "Input k="},
    {"SeparateLines", "1\n0\n1\ne\n", "Input k=x1=x2=  Integral=0.264241\r\nInput k="},
    {"LetterEnds", "2\n0\n1\nx\n", pi_pass + "Input k="},
    {"LetterAtLowerLimit", "2\n0\n1\n2\nx\n", pi_pass + pi_pass + "Input k="},
    {"OutOfRangeNumber", "7\n0\n1\ne\n", zero_pass + "Input k="},
    {"FractionOfNumber", "3.5\n1\ne\n", "Input k=x1=x2=  Integral=-0.708333\r\nInput k="},
    {"Overflow", "1\n-720\n-719\ne\n", "Input k=x1=x2=  Integral=-1.#INF00\r\nInput k="},
    {"KeptLimits", "2\n0\n1\n3\nx\n", pi_pass + "Input k=x1=x2=  Integral=-1.666667\r\nInput k="},
    {"UnsetLimit", "2\n-\n2\ne\n", zero_pass + "Input k="},
    {"LoneMinusAtLowerLimit", "1\n-\n2\ne\n", zero_pass + "Input k="},
    {"LostLastPanel", "3 0.5 0.6\n3 0 0.3\ne\n",
     zero_pass + "Input k=x1=x2=  Integral=-0.397333\r\nInput k="},
    {"Gaussian", "5 -10 10\ne\n", "Input k=x1=x2=  Integral=10.000001\r\nInput k="},
    // A count of -2147483640 panels sums none, at once.
    {"HugeNegativeRange", "3\n0\n-214748364\ne\n", zero_pass + "Input k="},
    {"HugeExponent", "2\n0\n1e999999999999999999999999\ne\n", zero_pass + "Input k="},
    {"CrLfLineEnds", "2\r\n0\r\n1\r\ne\r\n", pi_pass + "Input k="},
    // Exhausted input ends the dialogue at the next number prompt.
    {"EmptyInput", "", "Input k="},
    {"BlankLinesOnly", "\n\r\n \t\n", "Input k="},
    {"NoEndAnswer", "2 0 1\n", pi_pass + "Input k="},
    {"NoFinalLineEnd", "2\n0\n1", pi_pass + "Input k="},
    {"LoneMinusAtTheEnd", "2\n0\n1\n-", pi_pass + "Input k="},
    {"EndAtLimit", "2\n", zero_pass + "Input k="},
    {"EndAtSecondPassLimit", "2 0 1\n3", pi_pass + "Input k=x1=x2=  Integral=-1.666667\r\nInput k="},
    // The byte 0x1A ends a file's input for good, wherever it stands.
    {"EndByteAfterPass", std::string("2\n0\n1\n\x1A" "2\n0\n1\n"), pi_pass + "Input k="},
    {"EndByteAfterNumber", std::string("1\n\x1A" "2\n"), zero_pass + "Input k="},
};

TEST(E2eDialogue, SessionsFromFile)
{
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.name);
        e2e::Run r = e2e::run_file_to_file(s.input);
        e2e::expect_exit(r.exit);
        EXPECT_EQ(r.out, menu + s.output);
    }
}

TEST(E2eDialogue, SessionsThroughPipes)
{
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.name);
        e2e::Run r = e2e::run_pipe_to_pipe(s.input);
        e2e::expect_exit(r.exit);
        EXPECT_EQ(r.out, menu + s.output);
    }
}

TEST(E2eDialogue, NonBlockingStreamsWaitForTheirTurn)
{
    // Standard streams left in non-blocking mode by whoever started the program: a read or write
    // that would block waits instead of counting as a failure.
    e2e::Piped p = e2e::spawn_piped(O_NONBLOCK);
    usleep(200 * 1000);
    e2e::write_all(p.in, "2 0 1\n");
    usleep(200 * 1000);
    e2e::write_all(p.in, "e\n");
    close(p.in);
    std::string got = e2e::read_all(p.out);
    close(p.out);
    e2e::expect_exit(e2e::wait_exit(p.pid));
    EXPECT_EQ(got, menu + "Input k=x1=x2=  Integral=3.141593\r\nInput k=");
}

}  // namespace
