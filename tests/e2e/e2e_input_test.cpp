#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "tests/e2e/e2e_support.h"

namespace {

const std::string menu(e2e::menu_bytes);

TEST(E2eInput, NullDeviceIsNotATerminal)
{
    // /dev/null is a character device, yet its end of input is for good.
    int in = open("/dev/null", O_RDONLY);
    std::string out_path = e2e::temp_file("");
    int out = open(out_path.c_str(), O_WRONLY);
    pid_t pid = e2e::spawn(in, out);
    close(in);
    close(out);
    e2e::expect_exit(e2e::wait_exit(pid, 5000));
    EXPECT_EQ(e2e::read_file(out_path), menu + "Input k=");
}

TEST(E2eInput, UnreadableInputEndsTheDialogue)
{
    // A directory cannot be read, and a closed descriptor neither: both are read errors.
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "directory");
        int in = closed ? -1 : open("/", O_RDONLY | O_DIRECTORY);
        std::string out_path = e2e::temp_file("");
        int out = open(out_path.c_str(), O_WRONLY);
        pid_t pid = e2e::spawn(in, out);
        if (in >= 0)
            close(in);
        close(out);
        e2e::expect_exit(e2e::wait_exit(pid, 5000));
        EXPECT_EQ(e2e::read_file(out_path), menu + "Input k=");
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
    e2e::expect_exit(t.end());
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
        e2e::expect_exit(t.end());
    }
}

// One run of the program on a long input, and the most memory the program held.
struct LongRun {
    std::string out;
    long peak_kb = -1;
};

// Runs the program, through the peak_memory tool, on a file of count copies of fill between head
// and tail.
LongRun run_long_file(std::string_view head, char fill, long count, std::string_view tail)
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
    std::string report_path = e2e::temp_file("");
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        for (int other = 3; other < 1024; ++other)
            close(other);
        execl(SIMPSON_PEAK_MEMORY, SIMPSON_PEAK_MEMORY, report_path.c_str(), SIMPSON_EXE,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in);
    close(out);
    e2e::expect_exit(e2e::wait_exit(pid, 60000));
    unlink(in_path.c_str());
    LongRun r;
    r.out = e2e::read_file(out_path);
    std::string report = e2e::read_file(report_path);
    if (!report.empty())
        r.peak_kb = std::stol(report);
    return r;
}

TEST(E2eInput, LongInputNeedsNoMoreMemory)
{
    // The same input shape at 32 MiB and at 128 MiB: a fixed overhead (the allocator's arenas, a
    // sanitizer's bookkeeping) is the same in both runs, while anything kept per byte read grows
    // with the 96 MiB between them. Growth by a sixteenth of that fails.
    constexpr long small = 32L << 20;
    constexpr long large = 128L << 20;
    constexpr long allowed_kb = (large - small) / 16 / 1024;
    const std::string pi = "Input k=x1=x2=  Integral=3.141593\r\nInput k=";
    struct Shape {
        const char* name;
        std::string_view head;
        char fill;
        std::string_view tail;
        std::string output;  // after the menu
    };
    const Shape shapes[] = {
        {"digits of k", "", '0', "2\n0\n1\ne\n", pi},
        {"blanks", "", ' ', "2 0 1 e", pi},
        // x1 and x2 take 349 zeros each; "Input k=" takes the rest and the 2.
        {"zeros of reals", "1\n", '0', "2\n0\n1\ne\n", "Input k=x1=x2=  Integral=0.000000\r\n" + pi},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        LongRun a = run_long_file(s.head, s.fill, small, s.tail);
        LongRun b = run_long_file(s.head, s.fill, large, s.tail);
        EXPECT_EQ(a.out, menu + s.output);
        EXPECT_EQ(b.out, menu + s.output);
        ASSERT_GT(a.peak_kb, 0);
        ASSERT_GT(b.peak_kb, 0);
        EXPECT_LT(b.peak_kb - a.peak_kb, allowed_kb)
            << "peak " << a.peak_kb << " KiB on 32 MiB, " << b.peak_kb << " KiB on 128 MiB";
    }
}

}  // namespace
