// Runs the built program as a real process with its standard streams on files, pipes or a pseudo-terminal.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace e2e {

// The first two lines every run writes, as they reach the output (line feeds as CR LF).
inline constexpr std::string_view menu_bytes =
    "Select f(x)\r\n"
    " 1...x*exp(-x)   2...4/(x*x+1)   3...x*x-2   4...x*sin(x)  5...10*exp(-x*x/2)/"
    "\x81\xE3(2\x83\xCE)   e...End\r\n";

// How a finished run ended.
struct Exit {
    bool exited = false;    // ended by itself (then status holds its exit status)
    int status = -1;
    int signal = 0;         // the signal that ended it, if any
    bool timed_out = false; // still running at the deadline: it was killed
};

struct Run {
    std::string out;
    Exit exit;
};

// Writes content to a new temporary file and returns its path; the file is removed at exit.
std::string temp_file(std::string_view content);

// Reads a whole file.
std::string read_file(const std::string& path);

// How to start a program: the file to run first, then its arguments.
using Command = std::vector<std::string>;

// The program these tests were built with, started directly.
const Command& native();

// Starts the program with the given descriptors as its standard input, output and error
// (-1: closed); standard error stays the test's own unless given.
pid_t spawn(int stdin_fd, int stdout_fd, int stderr_fd = 2, const Command& program = native());

// A running program whose standard input and output are pipes: the test writes to in and reads
// from out.
struct Piped {
    pid_t pid;
    int in;
    int out;
};

// Starts the program on two pipes; program_flags (such as O_NONBLOCK) are set on the program's
// ends first.
Piped spawn_piped(int program_flags = 0, const Command& program = native());

// Waits at most timeout_ms for the child to end; kills it if it has not.
Exit wait_exit(pid_t pid, int timeout_ms = 20000);

// Checks that a run ended by itself, in time, with the given exit status.
void expect_exit(const Exit& e, int status = 0);

// Input from a file with content, output to a file.
Run run_file_to_file(std::string_view input, const Command& program = native());

// Input through a pipe fed input and then closed, output through a pipe read to its end.
Run run_pipe_to_pipe(std::string_view input, const Command& program = native());

// Returns what arrives on fd within timeout_ms (stops early once nothing more comes for quiet_ms).
std::string read_for(int fd, int timeout_ms, int quiet_ms = 200);

// Reads fd until want has arrived at the end of what was read, or timeout_ms passes.
std::string read_until(int fd, std::string_view want, int timeout_ms = 5000);

// Reads fd to its end (or until timeout_ms passes).
std::string read_all(int fd, int timeout_ms = 20000);

// Writes all of text to fd.
void write_all(int fd, std::string_view text);

// A pseudo-terminal whose output processing and echo are off, so the program's bytes arrive
// as written; input stays line-buffered as at a console.
struct Pty {
    int master = -1;
    int slave = -1;
};
Pty open_pty();

// Returns the lines a terminal shows after bytes: printable bytes fill cells, CR goes to the
// line's start, LF a line down, BS a cell back, and the editor's control sequences move the
// cursor (A up, C right, D left, G to a column), erase to the line's end (K), insert blanks (@)
// or delete cells (P). Blanks at the ends of lines are dropped.
std::vector<std::string> screen(std::string_view bytes);

}  // namespace e2e
