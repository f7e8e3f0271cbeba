// A Windows program, 64- or 32-bit, under Wine against this build's program: for the same input
// on files and pipes, the same output bytes and the same exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/e2e_support.h"

namespace {

// The Wine prefix, home and temporary folder that tests/wine_prefix.sh made for these runs.
const bool wine_environment = [] {
    setenv("WINEPREFIX", SIMPSON_WINE_DIR "/prefix", 1);
    setenv("HOME", SIMPSON_WINE_DIR "/home", 1);
    setenv("TMPDIR", SIMPSON_WINE_DIR "/tmp", 1);
    setenv("WINEDEBUG", "-all", 1);
    return true;
}();

const std::string windows_exe = SIMPSON_WINDOWS_BUILD "/console/simpson.exe";
const e2e::Command windows{SIMPSON_WINE, windows_exe};

struct Session {
    const char* name;
    std::string input;
};

// Returns n copies of piece, one after another.
std::string repeated(std::string_view piece, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

const Session sessions[] = {
    {"EndsAtOnce", "e\n"},
    {"EveryFunction", "1 0 1\n2 -1 1\n3 0 1.2\n4 0 3.141592653589793\n5 -10 10\n0 0 1\n6 0 1\ne\n"},
    {"SeparateLines", "1\n0\n1\n2\n0\n1\ne\n"},
    {"TypedAhead", "2 0 1 3 0 0.3 4 1e6 1000010 e\n"},
    {"Overflow", "1 -720 -719\n1 -700 -699.5\ne\n"},
    {"HugeRanges", "4 0 1e6\n5 -1e6 1e6\n1 -1e3 1e6\n0 -1e15 1e15\n"},
    {"FarArguments", "2 1e15 1.000000000001e15\n4 1e22 1.0000000000000001e22\n4 -31.4 31.4\ne\n"},
    {"WrappedCounts", "3\n0\n-214748364\n2 1e300 -1e300\n1 0 1e300\n4294967298 0 1\n"
                      "999999999999 0 1\ne\n"},
    {"NumberForms", "2 -.5e1 +5.\n3 1e-400 -0\n5 1e309 -2e308\n1 1e 1e+x\n"},
    {"LongDigits", "2\n" + std::string(400, '0') + "5\n" + std::string(349, '1') + "\ne\n"},
    {"RejectedLimits", "2\n0\n1\n2\nx\n"},
    {"LoneMinus", "2\n-\n2\ne\n"},
    {"CrLfLineEnds", "2\r\n0\r\n1\r\n3\r\n0\r\n1\r\ne\r\n"},
    {"CrLfAcrossChunks", std::string(4094, ' ') + "2\r\n0 1\r\n" + std::string(4089, '\n') +
                             "\r\n3 0 1\re\n"},
    {"CtrlZEndsTheInput", "2\n0\n1\n\x1A" "2\n0\n1\n"},
    {"CtrlZAfterNumber", "1\n\x1A" "2\n"},
    {"BytesAboveAscii", "2 0 1\n\x81\xE3\x83\xCE\n"},
    {"NulByte", std::string("2\0 0 1\n", 7)},
    {"EmptyInput", ""},
    {"BlankLinesOnly", "\n\r\n \t\n"},
    {"NoFinalLineEnd", "2 0 1"},
    {"ManyBlocks", repeated("1 0 1\n", 400) + "e\n"},
};

// Checks that a run ended by itself and wrote at least the menu.
void expect_ended(const e2e::Run& r, const char* who)
{
    EXPECT_TRUE(r.exit.exited) << who << ": signal " << r.exit.signal
                               << (r.exit.timed_out ? ", timed out" : "");
    EXPECT_EQ(r.out.compare(0, e2e::menu_bytes.size(), e2e::menu_bytes), 0) << who;
}

// Checks that both programs ended with the same status and wrote the same bytes.
void expect_same(const e2e::Run& linux_run, const e2e::Run& windows_run)
{
    expect_ended(linux_run, "Linux");
    expect_ended(windows_run, "Windows");
    EXPECT_EQ(windows_run.exit.status, linux_run.exit.status);
    EXPECT_EQ(windows_run.out, linux_run.out);
}

TEST(E2eWine, SessionsFromFile)
{
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.name);
        expect_same(e2e::run_file_to_file(s.input), e2e::run_file_to_file(s.input, windows));
    }
}

TEST(E2eWine, SessionsThroughPipes)
{
    for (const Session& s : sessions) {
        SCOPED_TRACE(s.name);
        expect_same(e2e::run_pipe_to_pipe(s.input), e2e::run_pipe_to_pipe(s.input, windows));
    }
}

// What a pipe's reader got while the program waited at the last prompt, and after it.
struct Arrivals {
    std::string early;
    std::string rest;
};

// Feeds program 300 passes through a pipe, holding back the final e until the output has been
// quiet for a second.
Arrivals arrivals_on_pipe(const e2e::Command& program)
{
    e2e::Piped p = e2e::spawn_piped(0, program);
    e2e::write_all(p.in, repeated("1 0 1\n", 300));
    Arrivals a;
    a.early = e2e::read_for(p.out, 10000, 1000);
    e2e::write_all(p.in, "e\n");
    close(p.in);
    a.rest = e2e::read_all(p.out);
    close(p.out);
    e2e::wait_exit(p.pid);
    return a;
}

TEST(E2eWine, PipeGetsWholeBlocksAlike)
{
    // Some 10300 bytes of text come before the last prompt: two whole 4096-byte blocks leave
    // while the program waits, the rest at its end.
    Arrivals linux_pipe = arrivals_on_pipe(e2e::native());
    Arrivals windows_pipe = arrivals_on_pipe(windows);
    EXPECT_GT(linux_pipe.early.size(), 2 * 4096u);
    EXPECT_LT(linux_pipe.early.size(), 3 * 4096u);
    EXPECT_EQ(windows_pipe.early, linux_pipe.early);
    EXPECT_EQ(windows_pipe.rest, linux_pipe.rest);
}

// Runs program with standard input from the null device, output to a file.
e2e::Run run_from_null_device(const e2e::Command& program)
{
    int in = open("/dev/null", O_RDONLY);
    std::string out_path = e2e::temp_file("");
    int out = open(out_path.c_str(), O_WRONLY);
    pid_t pid = e2e::spawn(in, out, 2, program);
    close(in);
    close(out);
    e2e::Run r;
    r.exit = e2e::wait_exit(pid);
    r.out = e2e::read_file(out_path);
    return r;
}

TEST(E2eWine, NullDeviceIsNotAConsole)
{
    // A character device, but no console: its end of input is for good.
    e2e::Run r = run_from_null_device(windows);
    expect_same(run_from_null_device(e2e::native()), r);
    EXPECT_EQ(r.out, std::string(e2e::menu_bytes) + "Input k=");
}

// Runs program on a file of many passes with a pipe as standard output whose reader reads
// read_first bytes, or none when 0, and then goes.
e2e::Exit run_reader_gone(const e2e::Command& program, std::size_t read_first)
{
    std::string in_path = e2e::temp_file(repeated("1 0 1\n", 2000) + "e\n");
    int in = open(in_path.c_str(), O_RDONLY);
    int out[2];
    if (pipe(out) != 0)
        return {};
    if (read_first == 0)
        close(out[0]);
    pid_t pid = e2e::spawn(in, out[1], 2, program);
    close(in);
    close(out[1]);
    if (read_first != 0) {
        char buf[4096];
        std::size_t got = 0;
        pollfd p{out[0], POLLIN, 0};
        while (got < read_first && poll(&p, 1, 10000) == 1) {
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        close(out[0]);
    }
    return e2e::wait_exit(pid);
}

TEST(E2eWine, ReaderGoneEndsTheRunAlike)
{
    for (std::size_t read_first : {std::size_t{0}, std::size_t{4096}}) {
        SCOPED_TRACE(read_first);
        e2e::Exit linux_exit = run_reader_gone(e2e::native(), read_first);
        e2e::Exit windows_exit = run_reader_gone(windows, read_first);
        EXPECT_TRUE(linux_exit.exited);
        EXPECT_TRUE(windows_exit.exited) << "signal " << windows_exit.signal
                                         << (windows_exit.timed_out ? ", timed out" : "");
        EXPECT_EQ(windows_exit.status, linux_exit.status);
    }
}

// Runs program on a file of 300 passes with output that takes no write: a full device, or a
// file opened for reading only. Returns the exit and what the program wrote to standard error.
std::pair<e2e::Exit, std::string> run_refused(const e2e::Command& program, bool full_device)
{
    std::string in_path = e2e::temp_file(repeated("1 0 1\n", 300) + "e\n");
    int in = open(in_path.c_str(), O_RDONLY);
    int out = full_device ? open("/dev/full", O_WRONLY) : open(e2e::temp_file("").c_str(), O_RDONLY);
    std::string err_path = e2e::temp_file("");
    int err = open(err_path.c_str(), O_WRONLY | O_TRUNC);
    pid_t pid = e2e::spawn(in, out, err, program);
    close(in);
    close(out);
    close(err);
    e2e::Exit e = e2e::wait_exit(pid);
    return {e, e2e::read_file(err_path)};
}

TEST(E2eWine, RefusedOutputIsOneLineOnStandardError)
{
    // The reason is the system's own text; the line around it, and the status, are the program's.
    const std::string head = "simpson: write error: ";
    for (bool full_device : {true, false}) {
        SCOPED_TRACE(full_device ? "full device" : "read-only file");
        auto [linux_exit, linux_err] = run_refused(e2e::native(), full_device);
        auto [windows_exit, windows_err] = run_refused(windows, full_device);
        EXPECT_TRUE(linux_exit.exited && windows_exit.exited);
        EXPECT_EQ(windows_exit.status, linux_exit.status);
        ASSERT_GT(linux_err.size(), head.size() + 1);
        EXPECT_EQ(linux_err.substr(0, head.size()), head);
        ASSERT_GT(windows_err.size(), head.size() + 2);
        EXPECT_EQ(windows_err.substr(0, head.size()), head);
        EXPECT_EQ(windows_err.substr(windows_err.size() - 2), "\r\n");
        EXPECT_EQ(windows_err.find('\n'), windows_err.size() - 1) << windows_err;
    }
}

TEST(E2eWine, RunsAloneInAFreshPrefix)
{
    // The executable copied by itself into an empty folder of the prefix, which holds no MinGW-w64
    // runtime: a program that needed one of its DLLs would not start.
    std::string dir = SIMPSON_WINE_DIR "/prefix/drive_c/alone";
    mkdir(dir.c_str(), 0755);
    std::string copy = dir + "/simpson.exe";
    std::string bytes = e2e::read_file(windows_exe);
    ASSERT_FALSE(bytes.empty()) << windows_exe;
    int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
    ASSERT_GE(fd, 0);
    e2e::write_all(fd, bytes);
    close(fd);
    const std::string input = "2 0 1\ne\n";
    expect_same(e2e::run_file_to_file(input), e2e::run_file_to_file(input, {SIMPSON_WINE, copy}));
}

// Returns the Windows path of an absolute path of this machine: Wine's drive Z: is its root.
std::string windows_path(const std::string& path)
{
    std::string p = "Z:" + path;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    return p;
}

TEST(E2eWine, NoStandardOutputHandleIsNoFailure)
{
    // Started with no standard output handle, as a process on Windows can be, the program runs
    // its whole course with nowhere to write: no error, status 0, all its input read. (A closed
    // descriptor 1 does not show this under Wine, which opens a file of its own into it.)
    const std::string launcher = SIMPSON_WINDOWS_BUILD "/start_without_stdout.exe";
    if (access(launcher.c_str(), F_OK) != 0)
        GTEST_SKIP() << launcher << " was not built (SIMPSON_DIGEST=ON builds it)";
    const std::string input = repeated("1 0 1\n", 300) + "e\n";
    int in = open(e2e::temp_file(input).c_str(), O_RDONLY);
    std::string out_path = e2e::temp_file("");
    int out = open(out_path.c_str(), O_WRONLY);
    std::string err_path = e2e::temp_file("");
    int err = open(err_path.c_str(), O_WRONLY);
    pid_t pid = e2e::spawn(in, out, err, {SIMPSON_WINE, launcher, windows_path(windows_exe)});
    close(out);
    close(err);
    e2e::expect_exit(e2e::wait_exit(pid), 0);
    EXPECT_EQ(lseek(in, 0, SEEK_CUR), static_cast<off_t>(input.size()));
    close(in);
    EXPECT_EQ(e2e::read_file(err_path), "");
    EXPECT_EQ(e2e::read_file(out_path), "");
}

TEST(E2eWine, DigestOfEveryComputationIsTheSame)
{
    // The digest writes through the C runtime, whose text mode ends its lines with CR LF there.
    const std::string digest_exe = SIMPSON_WINDOWS_BUILD "/portable_digest.exe";
    if (access(digest_exe.c_str(), F_OK) != 0)
        GTEST_SKIP() << digest_exe << " was not built (SIMPSON_DIGEST=ON builds it)";
    e2e::Run linux_run = e2e::run_file_to_file("", {SIMPSON_DIGEST_EXE});
    e2e::Run windows_run = e2e::run_file_to_file("", {SIMPSON_WINE, digest_exe});
    std::string windows_lines;
    for (char c : windows_run.out)
        if (c != '\r')
            windows_lines += c;
    EXPECT_TRUE(windows_run.exit.exited && windows_run.exit.status == 0);
    EXPECT_FALSE(linux_run.out.empty());
    EXPECT_EQ(windows_lines, linux_run.out);
}

}  // namespace
