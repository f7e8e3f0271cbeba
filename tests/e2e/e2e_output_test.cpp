#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "tests/e2e/e2e_support.h"

namespace {

// One pass answering 1 0 1, as it reaches the output.
constexpr std::string_view pass_bytes = "Input k=x1=x2=  Integral=0.264241\r\n";
constexpr std::size_t block = 4096;

// Returns input of n passes answering 1 0 1, ended by e.
std::string passes_input(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "1 0 1\n";
    return s + "e\n";
}

// Returns the whole output of n passes answering 1 0 1 and the final prompt.
std::string passes_output(int n)
{
    std::string s(e2e::menu_bytes);
    for (int i = 0; i < n; ++i)
        s += pass_bytes;
    return s + "Input k=";
}

// Returns the first n bytes of program text (before line-end translation) of out, translated.
std::string first_text_bytes(const std::string& out, std::size_t n)
{
    std::size_t text = 0;
    std::size_t i = 0;
    for (; i < out.size() && text < n; ++i)
        if (out[i] != '\r')
            ++text;
    return out.substr(0, i);
}

// Runs input through a pseudo-terminal all at once and returns everything the program wrote.
e2e::Run run_on_terminal(const std::string& input)
{
    e2e::Pty pty = e2e::open_pty();
    pid_t pid = e2e::spawn(pty.slave, pty.slave);
    close(pty.slave);
    e2e::write_all(pty.master, input);
    e2e::Run r;
    r.out = e2e::read_all(pty.master);
    close(pty.master);
    r.exit = e2e::wait_exit(pid);
    return r;
}

TEST(E2eOutput, FileGetsWhatAConsoleShowsWithCrLfLineEnds)
{
    std::string input = "1 0 1\n2\n0\n1\n1 -720 -719\ne\n";
    e2e::Run file = e2e::run_file_to_file(input);
    e2e::expect_exit(file.exit);
    EXPECT_EQ(file.out, std::string(e2e::menu_bytes) + std::string(pass_bytes) +
                            "Input k=x1=x2=  Integral=3.141593\r\n"
                            "Input k=x1=x2=  Integral=-1.#INF00\r\n"
                            "Input k=");
    for (std::size_t i = 0; i < file.out.size(); ++i) {
        if (file.out[i] == '\n') {
            EXPECT_TRUE(i > 0 && file.out[i - 1] == '\r') << "bare line feed at " << i;
        }
    }

    e2e::Run console = run_on_terminal(input);
    e2e::expect_exit(console.exit);
    EXPECT_EQ(file.out, console.out);
}

TEST(E2eOutput, FileGetsEveryBlockOfALongRun)
{
    e2e::Run r = e2e::run_file_to_file(passes_input(400));
    e2e::expect_exit(r.exit);
    EXPECT_EQ(r.out, passes_output(400));
}

TEST(E2eOutput, PipeGetsNothingWhileWaitingAtThePrompt)
{
    e2e::Piped p = e2e::spawn_piped();
    e2e::write_all(p.in, "1 0 1\n");
    EXPECT_EQ(e2e::read_for(p.out, 1500, 700), "");
    e2e::write_all(p.in, "e\n");
    close(p.in);
    EXPECT_EQ(e2e::read_all(p.out), passes_output(1));
    close(p.out);
    e2e::expect_exit(e2e::wait_exit(p.pid));
}

TEST(E2eOutput, PipeGetsWholeBlocksOnceEnoughTextIsProduced)
{
    constexpr int passes = 300;
    std::string all = passes_output(passes);
    // Text written before the program waits at the last prompt (the output less one carriage
    // return a line): some 10300 bytes, of which the first two whole blocks have left.
    std::size_t produced = all.size() - (passes + 2);
    ASSERT_TRUE(produced > 2 * block && produced < 3 * block) << produced;
    e2e::Piped p = e2e::spawn_piped();
    std::string input = passes_input(passes);
    e2e::write_all(p.in, input.substr(0, input.size() - 2));  // all but the final e
    std::string want = first_text_bytes(all, 2 * block);
    std::string early = e2e::read_until(p.out, want, 10000);
    EXPECT_EQ(early, want);
    // The third block is not full yet: nothing more comes while the program waits.
    EXPECT_EQ(e2e::read_for(p.out, 1500, 700), "");
    e2e::write_all(p.in, "e\n");
    close(p.in);
    std::string rest = e2e::read_all(p.out);
    close(p.out);
    EXPECT_EQ(early + rest, all);
    e2e::expect_exit(e2e::wait_exit(p.pid));
}

TEST(E2eOutput, TerminalShowsEachPromptBeforeWaiting)
{
    e2e::Pty pty = e2e::open_pty();
    pid_t pid = e2e::spawn(pty.slave, pty.slave);
    close(pty.slave);
    // Each answer is typed only once its prompt has arrived.
    std::string want = std::string(e2e::menu_bytes) + "Input k=";
    EXPECT_EQ(e2e::read_until(pty.master, want), want);
    e2e::write_all(pty.master, "1\n");
    EXPECT_EQ(e2e::read_until(pty.master, "x1="), "x1=");
    e2e::write_all(pty.master, "0\n");
    EXPECT_EQ(e2e::read_until(pty.master, "x2="), "x2=");
    e2e::write_all(pty.master, "1\n");
    EXPECT_EQ(e2e::read_until(pty.master, "Input k="), "  Integral=0.264241\r\nInput k=");
    e2e::write_all(pty.master, "e\n");
    EXPECT_EQ(e2e::read_all(pty.master), "");
    close(pty.master);
    e2e::expect_exit(e2e::wait_exit(pid));
}

TEST(E2eOutput, ClosedPipeEndsNormallyInsteadOfBySignal)
{
    // Enough passes that blocks are written while the dialogue runs, and again at the end.
    std::string in_path = e2e::temp_file(passes_input(300));
    int in = open(in_path.c_str(), O_RDONLY);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    close(out[0]);
    pid_t pid = e2e::spawn(in, out[1]);
    close(in);
    close(out[1]);
    e2e::expect_exit(e2e::wait_exit(pid));
}

}  // namespace
