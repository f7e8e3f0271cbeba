#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "tests/e2e_support.h"

namespace {

const std::string menu(e2e::menu_bytes);

// Checks that the run ended by itself with status 0 and wrote exactly menu + want.
void expect_run(const e2e::Run& r, const std::string& want)
{
    EXPECT_TRUE(r.exit.exited) << "signal " << r.exit.signal << (r.exit.timed_out ? ", timed out" : "");
    EXPECT_EQ(r.exit.status, 0);
    EXPECT_EQ(r.out, menu + want);
}

struct DialogueCase {
    const char* name;
    std::string input;
    std::string output;  // after the menu
};

TEST(E2eInput, AnswersFromFilesAndPipes)
{
    const std::string pi_line = "Input k=x1=x2=  Integral=3.141593\r\n";
    const DialogueCase cases[] = {
        {"letter at x1",          "2\n0\n1\n2\nx\n",        pi_line + pi_line + "Input k="},
        {"lone minus at x1",      "1\n-\n2\ne\n",           "Input k=x1=x2=  Integral=0.000000\r\nInput k="},
        {"3.5 at Input k",        "3.5\n1\ne\n",            "Input k=x1=x2=  Integral=-0.708333\r\nInput k="},
        {"CR LF line ends",       "2\r\n0\r\n1\r\ne\r\n",   pi_line + "Input k="},
        {"typed ahead",           "2 0 1\ne\n",             pi_line + "Input k="},
        {"no final line end",     "2\n0\n1",                pi_line + "Input k="},
        {"0x1A ends the file",    "2\n0\n1\n\x1A" "2\n0\n1\n", pi_line + "Input k="},
        {"0x1A after k",          "1\n\x1A" "2\n",          "Input k=x1=x2=  Integral=0.000000\r\nInput k="},
        {"empty file",            "",                       "Input k="},
        {"blank lines only",      "\n\r\n \t\n",            "Input k="},
        {"lone minus at the end", "2\n0\n1\n-",             pi_line + "Input k="},
        {"huge exponent",         "2\n0\n1e999999999999999999999999\ne\n",
                                  "Input k=x1=x2=  Integral=0.000000\r\nInput k="},
    };
    for (const DialogueCase& c : cases) {
        SCOPED_TRACE(c.name);
        expect_run(e2e::run_file_to_file(c.input), c.output);
        expect_run(e2e::run_pipe_to_pipe(c.input), c.output);
    }
}

TEST(E2eInput, NullDeviceIsNotATerminal)
{
    // /dev/null is a character device, yet its end of input is for good.
    int in = open("/dev/null", O_RDONLY);
    std::string out_path = e2e::temp_file("");
    int out = open(out_path.c_str(), O_WRONLY);
    pid_t pid = e2e::spawn(in, out);
    close(in);
    close(out);
    e2e::Exit e = e2e::wait_exit(pid, 5000);
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e2e::read_file(out_path), menu + "Input k=");
}

TEST(E2eInput, UnreadableInputEndsTheDialogue)
{
    // A directory cannot be read, and a closed descriptor neither: both are read errors.
    for (bool closed : {false, true}) {
        int in = closed ? -1 : open("/", O_RDONLY | O_DIRECTORY);
        std::string out_path = e2e::temp_file("");
        int out = open(out_path.c_str(), O_WRONLY);
        pid_t pid = e2e::spawn(in, out);
        if (in >= 0)
            close(in);
        close(out);
        e2e::Exit e = e2e::wait_exit(pid, 5000);
        EXPECT_TRUE(e.exited) << closed;
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e2e::read_file(out_path), menu + "Input k=") << closed;
    }
}

// A pseudo-terminal on the program's standard input and output, with 0x1A as an ordinary byte.
struct TerminalRun {
    e2e::Pty pty = e2e::open_pty();
    pid_t pid = -1;

    TerminalRun()
    {
        termios t;
        tcgetattr(pty.slave, &t);
        t.c_cc[VSUSP] = _POSIX_VDISABLE;
        tcsetattr(pty.slave, TCSANOW, &t);
        pid = e2e::spawn(pty.slave, pty.slave);
        close(pty.slave);
    }
    ~TerminalRun()
    {
        if (pid > 0)
            e2e::wait_exit(pid, 1);
        close(pty.master);
    }
    void type(std::string_view text) { e2e::write_all(pty.master, text); }
    std::string until(std::string_view want) { return e2e::read_until(pty.master, want); }
    std::string quiet() { return e2e::read_for(pty.master, 400, 300); }
    e2e::Exit end()
    {
        e2e::Exit e = e2e::wait_exit(pid, 5000);
        pid = -1;
        return e;
    }
};

TEST(E2eInput, TerminalWaitsOverEmptyLines)
{
    TerminalRun t;
    EXPECT_EQ(t.until(menu + "Input k="), menu + "Input k=");
    t.type("\n\n\r\n  \n");
    EXPECT_EQ(t.quiet(), "");
    t.type("4\n");
    EXPECT_EQ(t.until("x1="), "x1=");
    t.type("0\n");
    EXPECT_EQ(t.until("x2="), "x2=");
    t.type("1\n");
    EXPECT_EQ(t.until("Input k="), "  Integral=0.301169\r\nInput k=");
    t.type("e\n");
    e2e::Exit e = t.end();
    EXPECT_TRUE(e.exited);
    EXPECT_EQ(e.status, 0);
}

TEST(E2eInput, TerminalEndOfInputGoesOnWithThePass)
{
    // A line beginning with 0x1A and the end-of-input key each end the input for one read only:
    // at "Input k=" the pass goes on with k still 0, then with k = 2.
    for (std::string_view end_key : {"\x1A\n", "\x04"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(end_key)));
        TerminalRun t;
        EXPECT_EQ(t.until(menu + "Input k="), menu + "Input k=");
        t.type(end_key);
        EXPECT_EQ(t.until("x1="), "x1=");
        t.type("0 1\n");
        EXPECT_EQ(t.until("Input k="), "x2=  Integral=0.000000\r\nInput k=");
        t.type("2\n");
        EXPECT_EQ(t.until("x1="), "x1=");
        t.type(end_key);
        EXPECT_EQ(t.until("x2="), "x2=");
        t.type(end_key);
        EXPECT_EQ(t.until("Input k="), "  Integral=3.141593\r\nInput k=");
        // The text before 0x1A comes without its line end: 7 may go on on the next line.
        t.type("7\x1A" "9\n");
        EXPECT_EQ(t.quiet(), "");
        t.type("x\n");
        EXPECT_EQ(t.until("Input k="), "x1=x2=  Integral=0.000000\r\nInput k=");
        e2e::Exit e = t.end();
        EXPECT_TRUE(e.exited);
        EXPECT_EQ(e.status, 0);
    }
}

// Runs the program on a file of count copies of fill between head and tail, and returns its
// output, and in *max_rss_kb the most memory it held.
std::string run_long_file(std::string_view head, char fill, long count, std::string_view tail,
                          long* max_rss_kb)
{
    std::string in_path = e2e::temp_file(head);
    int fd = open(in_path.c_str(), O_WRONLY | O_APPEND);
    const std::string block(1 << 20, fill);
    for (long left = count; left > 0; left -= static_cast<long>(block.size()))
        e2e::write_all(fd, std::string_view(block).substr(0, static_cast<std::size_t>(
                                                              left < (1 << 20) ? left : 1 << 20)));
    e2e::write_all(fd, tail);
    close(fd);

    std::string out_path = e2e::temp_file("");
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY);
    pid_t pid = e2e::spawn(in, out);
    close(in);
    close(out);
    int status = 0;
    rusage ru{};
    for (int waited_ms = 0; wait4(pid, &status, WNOHANG, &ru) != pid; waited_ms += 5) {
        if (waited_ms > 60000) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &ru);
            ADD_FAILURE() << "timed out";
            break;
        }
        usleep(5000);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    unlink(in_path.c_str());
    *max_rss_kb = ru.ru_maxrss;
    return e2e::read_file(out_path);
}

TEST(E2eInput, LongInputNeedsNoMoreMemory)
{
    const std::string pi = "Input k=x1=x2=  Integral=3.141593\r\nInput k=";
    long small_kb = 0, digits_kb = 0, blanks_kb = 0, reals_kb = 0;
    constexpr long n = 32L << 20;
    EXPECT_EQ(run_long_file("", '0', 1, "2\n0\n1\ne\n", &small_kb), menu + pi);
    EXPECT_EQ(run_long_file("", '0', n, "2\n0\n1\ne\n", &digits_kb), menu + pi);
    EXPECT_EQ(run_long_file("", ' ', n, "2 0 1 e", &blanks_kb), menu + pi);
    // x1 and x2 take 349 zeros each; "Input k=" takes the rest and the 2.
    EXPECT_EQ(run_long_file("1\n", '0', n, "2\n0\n1\ne\n", &reals_kb),
              menu + "Input k=x1=x2=  Integral=0.000000\r\n" + pi);
    for (long kb : {digits_kb, blanks_kb, reals_kb})
        EXPECT_LT(kb, small_kb + 1024) << "small run: " << small_kb << " KB";
}

}  // namespace
