/*
 * Runs a program as a child process with files, pipes or a pseudo-terminal as its standard
 * streams, and collects what it writes and how it ends. Each runner goes through spawn, after
 * which the parent closes its copies of the child's descriptors, so that end of file can arrive.
 * Output is gathered by readers that poll in short slices against a deadline, and wait_exit then
 * reaps the child. Temporary files are recorded in one shared list and removed when the test
 * process exits.
 */
#include "tests/e2e/e2e_support.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace e2e {

namespace {

// The monotonic clock keeps deadlines unaffected by changes to the system time.
long now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

struct TempFiles {
    std::vector<std::string> paths;
    ~TempFiles()
    {
        for (const std::string& p : paths)
            unlink(p.c_str());
    }
};
TempFiles temp_files;

// A test that writes to a program which has already ended gets an error, not a fatal signal.
const bool sigpipe_ignored = [] {
    // An ignored signal stays ignored across fork and exec, which is why spawn restores the
    // default in the child.
    signal(SIGPIPE, SIG_IGN);
    return true;
}();

// Reads what is there within wait_ms; returns false at end of file or error.
bool read_some(int fd, std::string& into, int wait_ms)
{
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, wait_ms);
    // A timeout counts as success with nothing added, so callers must check their own deadline;
    // false means no more will come.
    if (r <= 0)
        return r == 0 || errno == EINTR;
    char buf[8192];
    ssize_t got = read(fd, buf, sizeof buf);
    if (got > 0) {
        into.append(buf, static_cast<std::size_t>(got));
        return true;
    }
    if (got < 0 && errno == EINTR)
        return true;
    return false;
}

}  // namespace

std::string temp_file(std::string_view content)
{
    // mkstemp writes the chosen name over the X's, so this has to be a writable array.
    char path[] = "/tmp/simpson-e2e-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    write_all(fd, content);
    close(fd);
    temp_files.paths.emplace_back(path);
    return path;
}

std::string read_file(const std::string& path)
{
    // A file that cannot be opened reads as empty, just like one with no content.
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return {};
    std::string s;
    char buf[8192];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(got));
    close(fd);
    return s;
}

const Command& native()
{
    static const Command program{SIMPSON_EXE};
    return program;
}

// A negative descriptor means the child starts with that stream closed. The caller keeps its own
// descriptors and must close them.
pid_t spawn(int stdin_fd, int stdout_fd, int stderr_fd, const Command& program)
{
    // The argument list is made before the fork: the child only wires descriptors and runs it.
    std::vector<char*> argv;
    for (const std::string& a : program)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child: wire the descriptors, restore default signal handling, run the program.
        if (stdin_fd >= 0)
            dup2(stdin_fd, 0);
        else
            close(0);
        if (stdout_fd >= 0)
            dup2(stdout_fd, 1);
        else
            close(1);
        if (stderr_fd < 0)
            close(2);
        else if (stderr_fd != 2)
            dup2(stderr_fd, 2);
        // A leftover copy of a pipe's writing end in the child would keep its reader from seeing
        // end of file.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        signal(SIGPIPE, SIG_DFL);
        // Only a session leader without a controlling terminal can acquire one, so this precedes
        // the ioctl that makes a terminal on standard input the controlling one.
        setsid();
        if (isatty(0))
            ioctl(0, TIOCSCTTY, 0);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips static destructors, which would otherwise
        // delete the parent's temporary files.
        _exit(127);
    }
    return pid;
}

Exit wait_exit(pid_t pid, int timeout_ms)
{
    Exit e;
    long deadline = now_ms() + timeout_ms;
    int status = 0;
    for (;;) {
        // The child is checked before the deadline, so one that has already ended reports its real
        // status even with a timeout of 1 ms.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return e;  // not our child, or already waited for
        if (now_ms() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child so no zombie remains; its status is dropped and only
            // timed_out is set.
            waitpid(pid, &status, 0);
            e.timed_out = true;
            return e;
        }
        usleep(2000);
    }
    if (WIFEXITED(status)) {
        e.exited = true;
        e.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
    }
    return e;
}

void expect_exit(const Exit& e, int status)
{
    EXPECT_FALSE(e.timed_out) << "the program did not end";
    EXPECT_TRUE(e.exited) << "ended by signal " << e.signal;
    EXPECT_EQ(e.status, status);
}

Run run_file_to_file(std::string_view input, const Command& program)
{
    std::string in_path = temp_file(input);
    std::string out_path = temp_file("");
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_TRUNC);
    pid_t pid = spawn(in, out, 2, program);
    close(in);
    close(out);
    Run r;
    r.exit = wait_exit(pid);
    r.out = read_file(out_path);
    return r;
}

Piped spawn_piped(int program_flags, const Command& program)
{
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    if (program_flags != 0) {
        // The flags belong to the open pipe end and follow it through dup2 into the program. The
        // test's own ends stay blocking.
        fcntl(in[0], F_SETFL, program_flags);
        fcntl(out[1], F_SETFL, program_flags);
    }
    pid_t pid = spawn(in[0], out[1], 2, program);
    close(in[0]);
    close(out[1]);
    return {pid, in[1], out[0]};
}

Run run_pipe_to_pipe(std::string_view input, const Command& program)
{
    Piped p = spawn_piped(0, program);
    // Feed the input from a second process so that a large input cannot block both sides.
    pid_t feeder = fork();
    if (feeder == 0) {
        close(p.out);
        write_all(p.in, input);
        _exit(0);
    }
    // The feeder holds the other copy of this end, so the program sees end of input once the
    // feeder exits.
    close(p.in);
    Run r;
    r.out = read_all(p.out);
    close(p.out);
    r.exit = wait_exit(p.pid);
    // With the program gone, a feeder still writing gets an error rather than blocking, so this
    // wait ends.
    waitpid(feeder, nullptr, 0);
    return r;
}

std::string read_for(int fd, int timeout_ms, int quiet_ms)
{
    std::string s;
    long deadline = now_ms() + timeout_ms;
    // Silence is counted from the start: with a timeout of 400 and a quiet time of 300, a silent
    // program is given up after about 300 ms.
    long last = now_ms();
    while (now_ms() < deadline) {
        std::size_t before = s.size();
        if (!read_some(fd, s, 20))
            break;
        if (s.size() != before)
            last = now_ms();
        else if (now_ms() - last >= quiet_ms)
            break;
    }
    return s;
}

std::string read_until(int fd, std::string_view want, int timeout_ms)
{
    std::string s;
    long deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        // Matches only at the end of the text so far. If more bytes arrive in the same read as the
        // wanted text, reading goes on and the result differs from it.
        if (s.size() >= want.size() && s.compare(s.size() - want.size(), want.size(), want) == 0)
            break;
        if (!read_some(fd, s, 20))
            break;
    }
    return s;
}

std::string read_all(int fd, int timeout_ms)
{
    std::string s;
    long deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline)
        if (!read_some(fd, s, 50))
            break;
    return s;
}

void write_all(int fd, std::string_view text)
{
    // A write may take only part of the text. Errors other than an interruption drop the rest
    // without a report.
    while (!text.empty()) {
        ssize_t put = write(fd, text.data(), text.size());
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(put));
    }
}

Pty open_pty()
{
    Pty p;
    if (openpty(&p.master, &p.slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    termios t;
    tcgetattr(p.slave, &t);
    // Without echo, typed answers do not mix with the program's output.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    // With output processing off, the terminal adds no carriage returns: those read at the master
    // are the program's own.
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(p.slave, TCSANOW, &t);
    return p;
}

std::vector<std::string> screen(std::string_view bytes)
{
    std::vector<std::string> lines(1);
    std::size_t row = 0;
    std::size_t col = 0;
    // Pads the current row up to the cursor, since erase and insert throw when the position lies
    // beyond the string's end.
    auto line = [&]() -> std::string& {
        std::string& l = lines[row];
        if (l.size() < col)
            l.resize(col, ' ');
        return l;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            col = 0;
        } else if (c == '\n') {
            if (++row == lines.size())
                lines.emplace_back();
        } else if (c == '\b') {
            col = col > 0 ? col - 1 : 0;
        } else if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t j = i + 2;
            std::size_t n = 0;
            bool given = false;
            for (; j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9'; ++j) {
                n = n * 10 + static_cast<std::size_t>(bytes[j] - '0');
                given = true;
            }
            if (!given)
                n = 1;
            char op = j < bytes.size() ? bytes[j] : '\0';
            // Leaves i on the final letter, which the loop then steps over.
            i = j;
            if (op == 'A')
                row = row >= n ? row - n : 0;
            else if (op == 'C')
                col += n;
            else if (op == 'D')
                col = col >= n ? col - n : 0;
            else if (op == 'G')
                col = n - 1;
            else if (op == 'K')
                line().erase(col);
            else if (op == '@')
                line().insert(col, n, ' ');
            else if (op == 'P')
                line().erase(col, n);
            else
                ADD_FAILURE() << "unknown control sequence " << op;
        } else if (c >= 0x20) {
            std::string& l = line();
            if (l.size() <= col)
                l.resize(col + 1, ' ');
            l[col++] = static_cast<char>(c);
        }
    }
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    for (std::string& l : lines)
        l.erase(l.find_last_not_of(' ') + 1);
    return lines;
}

}  // namespace e2e
