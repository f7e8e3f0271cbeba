#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_support.h"

// A long pass shows its progress on standard error when that is a terminal, and erases it: the
// screen ends as it would without it, standard output carries the same bytes, and standard error
// that is not a terminal gets nothing. Whether a pass runs long enough to show anything depends on
// the machine: the tests hold either way, and the display's own tests pin when it shows.

namespace {

// Answers typed ahead: the long pass starts right after "x2=", in the middle of a line. Function
// 4 over 10^7 panels takes about a second or more.
constexpr std::string_view input = "4 0 1e6\n2 0 1\ne\n";

// Returns bytes without the display's writes: percentages " 42%" and blanks, each followed by
// four backspaces.
std::string without_progress(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::string_view rest(bytes.data() + i, bytes.size() - i);
        if (rest.size() >= 8 && rest.substr(4, 4) == "\b\b\b\b" &&
            (rest.substr(0, 4) == "    " || rest[3] == '%')) {
            i += 8;
            continue;
        }
        out += bytes[i++];
    }
    return out;
}

// Runs the program with input typed at a terminal that is also its standard output; standard
// error is the same terminal, or a pipe whose bytes go to err.
std::string run_at_terminal(bool stderr_too, std::string* err)
{
    e2e::Pty pty = e2e::open_pty();
    int errpipe[2] = {-1, -1};
    if (!stderr_too && pipe(errpipe) != 0)
        return {};
    pid_t pid = e2e::spawn(pty.slave, pty.slave, stderr_too ? pty.slave : errpipe[1]);
    close(pty.slave);
    if (!stderr_too)
        close(errpipe[1]);
    e2e::write_all(pty.master, input);
    std::string out = e2e::read_all(pty.master, 60000);
    close(pty.master);
    EXPECT_TRUE(e2e::wait_exit(pid).exited);
    if (!stderr_too) {
        *err = e2e::read_all(errpipe[0]);
        close(errpipe[0]);
    }
    return out;
}

TEST(E2eProgress, ScreenEndsAsWithoutIt)
{
    std::string err;
    std::string plain = run_at_terminal(false, &err);
    EXPECT_EQ(err, "");
    ASSERT_NE(plain.find("Integral=3.141593"), std::string::npos);
    std::string shown = run_at_terminal(true, nullptr);
    EXPECT_EQ(e2e::screen(shown), e2e::screen(plain));
    EXPECT_EQ(without_progress(shown), plain);
}

TEST(E2eProgress, StandardOutputIsTheSameWithATerminalOnStandardError)
{
    std::string in_path = e2e::temp_file(input);
    std::string out_path = e2e::temp_file("");
    std::string plain_path = e2e::temp_file("");
    std::string err_path = e2e::temp_file("");

    // Standard error on a file: nothing reaches it.
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(plain_path.c_str(), O_WRONLY | O_TRUNC);
    int err = open(err_path.c_str(), O_WRONLY | O_TRUNC);
    pid_t pid = e2e::spawn(in, out, err);
    close(in);
    close(out);
    close(err);
    EXPECT_TRUE(e2e::wait_exit(pid, 60000).exited);
    EXPECT_EQ(e2e::read_file(err_path), "");

    // Standard error on a terminal: the same output, and on the terminal at most the display,
    // erased at the end.
    e2e::Pty pty = e2e::open_pty();
    in = open(in_path.c_str(), O_RDONLY);
    out = open(out_path.c_str(), O_WRONLY | O_TRUNC);
    pid = e2e::spawn(in, out, pty.slave);
    close(in);
    close(out);
    close(pty.slave);
    std::string on_terminal = e2e::read_all(pty.master, 60000);
    close(pty.master);
    EXPECT_TRUE(e2e::wait_exit(pid).exited);
    EXPECT_EQ(e2e::read_file(out_path), e2e::read_file(plain_path));
    EXPECT_EQ(without_progress(on_terminal), "");
    if (!on_terminal.empty()) {
        EXPECT_EQ(on_terminal.substr(on_terminal.size() - 8), "    \b\b\b\b");
    }
}

}  // namespace
