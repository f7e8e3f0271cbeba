/*
 * Runs the program as a separate process and compares all it writes, byte for byte, with the menu
 * followed by the expected prompts and results. One table of sessions serves two tests, once over
 * files and once over pipes. The other tests set up the descriptors themselves: they spawn the
 * program, close their own copies, feed it where there is input, and check both its exit and its
 * output.
 */
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/e2e_support.h"

namespace {

const std::string menu(e2e::menu_bytes);

// The prompts in an output follow one another directly because typed input is not part of it. A
// number may be split between prompts: in FractionOfNumber, 3.5 gives k = 3 and leaves .5 for x1,
// and the 1 goes to x2. In KeptLimits the x fits neither limit, so 0 and 1 stay from the pass
// before, and the same x then ends the dialogue at "Input k=".
struct Session {
    const char* name;
    const char* input;
    std::string output;  // after the menu
};

// Whole sessions from an input file, compared byte for byte.
const Session sessions[] = {
    {"EndsAtOnce", "e\n", "Input k="},
    {"OnePass", "2\n0\n1\ne\n", "Input k=x1=x2=  Integral=3.141593\r\nInput k="},
    {"TypedAhead", "1 0 1\ne\n", "Input k=x1=x2=  Integral=0.264241\r\nInput k="},
    {"SeparateLines", "1\n0\n1\ne\n", "Input k=x1=x2=  Integral=0.264241\r\nInput k="},
    {"LetterEnds", "2\n0\n1\nx\n", "Input k=x1=x2=  Integral=3.141593\r\nInput k="},
    {"OutOfRangeNumber", "7\n0\n1\ne\n", "Input k=x1=x2=  Integral=0.000000\r\nInput k="},
    {"FractionOfNumber", "3.5\n1\ne\n", "Input k=x1=x2=  Integral=-0.708333\r\nInput k="},
    {"Overflow", "1\n-720\n-719\ne\n", "Input k=x1=x2=  Integral=-1.#INF00\r\nInput k="},
    {"KeptLimits", "2\n0\n1\n3\nx\n",
     "Input k=x1=x2=  Integral=3.141593\r\nInput k=x1=x2=  Integral=-1.666667\r\nInput k="},
    {"UnsetLimit", "2\n-\n2\ne\n", "Input k=x1=x2=  Integral=0.000000\r\nInput k="},
    {"LostLastPanel", "3 0.5 0.6\n3 0 0.3\ne\n",
     "Input k=x1=x2=  Integral=0.000000\r\nInput k=x1=x2=  Integral=-0.397333\r\nInput k="},
    {"Gaussian", "5 -10 10\ne\n", "Input k=x1=x2=  Integral=10.000001\r\nInput k="},
    // A count of -2147483640 panels sums none, at once.
    {"HugeNegativeRange", "3\n0\n-214748364\ne\n", "Input k=x1=x2=  Integral=0.000000\r\nInput k="},
    // Exhausted input ends the dialogue at the next number prompt.
    {"EmptyInput", "", "Input k="},
    {"NoEndAnswer", "2 0 1\n", "Input k=x1=x2=  Integral=3.141593\r\nInput k="},
    {"EndAtLimit", "2\n", "Input k=x1=x2=  Integral=0.000000\r\nInput k="},
    {"EndAtSecondPassLimit", "2 0 1\n3",
     "Input k=x1=x2=  Integral=3.141593\r\nInput k=x1=x2=  Integral=-1.666667\r\nInput k="},
};

TEST(E2eDialogue, SessionsFromFile)
{
    for (const Session& s : sessions) {
        e2e::Run r = e2e::run_file_to_file(s.input);
        e2e::expect_clean_exit(r.exit);
        EXPECT_EQ(r.out, menu + s.output) << s.name;
    }
}

TEST(E2eDialogue, SessionsThroughPipes)
{
    for (const Session& s : sessions) {
        e2e::Run r = e2e::run_pipe_to_pipe(s.input);
        e2e::expect_clean_exit(r.exit);
        EXPECT_EQ(r.out, menu + s.output) << s.name;
    }
}

TEST(E2eDialogue, NullDeviceInputEndsAtFirstPrompt)
{
    int in = open("/dev/null", O_RDONLY);
    std::string out_path = e2e::temp_file("");
    int out = open(out_path.c_str(), O_WRONLY | O_TRUNC);
    pid_t pid = e2e::spawn(in, out);
    close(in);
    close(out);
    e2e::expect_clean_exit(e2e::wait_exit(pid));
    EXPECT_EQ(e2e::read_file(out_path), menu + "Input k=");
}

// Passes -1 in place of an input descriptor, so the first read fails instead of reporting an end
// as the null device does; the output must be the same.
TEST(E2eDialogue, ClosedInputEndsAtFirstPrompt)
{
    std::string out_path = e2e::temp_file("");
    int out = open(out_path.c_str(), O_WRONLY | O_TRUNC);
    pid_t pid = e2e::spawn(-1, out);
    close(out);
    e2e::expect_clean_exit(e2e::wait_exit(pid));
    EXPECT_EQ(e2e::read_file(out_path), menu + "Input k=");
}

TEST(E2eDialogue, NonBlockingStreamsWaitForTheirTurn)
{
    // Standard streams left in non-blocking mode by whoever started the program: a read or write
    // that would block waits instead of counting as a failure.
    e2e::Piped p = e2e::spawn_piped(O_NONBLOCK);
    // Gives the program time to find the pipe still empty; with the bytes already there, its read
    // would not have to wait. The second pause does the same before the e.
    usleep(200 * 1000);
    e2e::write_all(p.in, "2 0 1\n");
    usleep(200 * 1000);
    e2e::write_all(p.in, "e\n");
    close(p.in);
    std::string got = e2e::read_all(p.out);
    close(p.out);
    e2e::expect_clean_exit(e2e::wait_exit(p.pid));
    EXPECT_EQ(got, menu + "Input k=x1=x2=  Integral=3.141593\r\nInput k=");
}

TEST(E2eDialogue, TerminalSessionShowsPromptsAndWaits)
{
    e2e::Pty pty = e2e::open_pty();
    pid_t pid = e2e::spawn(pty.slave, pty.slave);
    close(pty.slave);
    EXPECT_EQ(e2e::read_until(pty.master, "Input k="), menu + "Input k=");
    e2e::write_all(pty.master, "2\n");
    EXPECT_EQ(e2e::read_until(pty.master, "x1="), "x1=");
    // Both limits come on one line, so "x2=" is followed by the result without another wait.
    e2e::write_all(pty.master, "0 1\n");
    EXPECT_EQ(e2e::read_until(pty.master, "Input k="), "x2=  Integral=3.141593\r\nInput k=");
    e2e::write_all(pty.master, "e\n");
    // Closing the master hangs up the terminal, so the exit is collected first.
    e2e::expect_clean_exit(e2e::wait_exit(pid));
    close(pty.master);
}

}  // namespace
