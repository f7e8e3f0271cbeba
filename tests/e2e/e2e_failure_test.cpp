// The built program when its output cannot be delivered: a reader that goes away, a device or
// descriptor that refuses every write, no standard output at all.
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "tests/e2e/e2e_support.h"

namespace {

constexpr std::size_t block = 4096;
// The program reads its input in chunks of this many bytes; every pass's answers below fill one
// chunk exactly, so the bytes consumed count the passes that read their answers.
constexpr std::size_t unit = 4096;

// Returns answers padded with blanks to one chunk, ending in a line feed.
std::string unit_of(std::string_view answers)
{
    std::string s(answers);
    s.resize(unit - 1, ' ');
    return s + '\n';
}

// Returns passes chunks of answers, a chunk answering e, then extra chunks the program must not read.
std::string units_input(int passes, std::string_view answers, int extra = 0)
{
    std::string s;
    for (int i = 0; i < passes; ++i)
        s += unit_of(answers);
    s += unit_of("e");
    for (int i = 0; i < extra; ++i)
        s += unit_of("2 0 1");
    return s;
}

// Returns how many passes write their "Input k=" whole within the first block of program text,
// given the text of one pass (before line-end translation). Those read their answers; a reader
// that is gone by the time the first block is written sees no pass after them.
std::size_t passes_before_first_block(std::string_view pass)
{
    std::size_t at = 12 + 96;  // the title and the menu line
    std::size_t passes = 0;
    for (; at + 8 <= block; at += pass.size())
        ++passes;
    return passes;
}

// Opens a new temporary file for writing (the program's standard error); returns its path.
int open_capture(std::string& path)
{
    path = e2e::temp_file("");
    return open(path.c_str(), O_WRONLY | O_TRUNC);
}

// A pipe for the program's output that holds less than the first block, so the program is still
// writing that block when the test closes its end.
struct SmallPipe {
    int read_end = -1;
    int write_end = -1;
    bool small = false;
};

SmallPipe small_pipe()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    int size = fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(block));
    // The first block is 4096 bytes of text and a carriage return for each of its line feeds.
    return {fds[0], fds[1], size > 0 && static_cast<std::size_t>(size) <= block};
}

// Reads the first bytes of the program's output, as `head -c 20` would, then goes away.
void read_first_bytes_and_close(int fd)
{
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1) << "no output arrived";
    char buf[20];
    EXPECT_GT(read(fd, buf, sizeof buf), 0);
    close(fd);
}

// Writes chunks of answers to a pipe without end until told to stop, counting what it wrote.
struct EndlessFeeder {
    int fd;
    std::string chunk;
    std::atomic<bool> stop{false};
    std::size_t written = 0;
    bool split = false;  // some write took part of a chunk
    std::thread thread;

    EndlessFeeder(int fd_, std::string chunk_) : fd(fd_), chunk(std::move(chunk_))
    {
        fcntl(fd, F_SETFL, O_NONBLOCK);
        thread = std::thread([this] { run(); });
    }

    void run()
    {
        while (!stop) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 20) != 1)
                continue;
            // A chunk is no larger than what the pipe writes in one piece, so it goes in whole or
            // not at all.
            ssize_t put = write(fd, chunk.data(), chunk.size());
            if (put > 0) {
                written += static_cast<std::size_t>(put);
                split = split || static_cast<std::size_t>(put) != chunk.size();
            } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            }
        }
    }

    void finish()
    {
        stop = true;
        thread.join();
    }
};

TEST(E2eFailure, ReaderGoneWithEndlessInputEndsAtTheNextPrompt)
{
    SmallPipe out = small_pipe();
    if (!out.small)
        GTEST_SKIP() << "this system cannot make a pipe smaller than the program's first block";
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    std::string err_path;
    int err = open_capture(err_path);
    pid_t pid = e2e::spawn(in[0], out.write_end, err);
    close(out.write_end);
    close(err);
    // The test keeps the reading end of the input too, to count what the program left unread.
    EndlessFeeder feeder(in[1], unit_of("1 0 1"));
    read_first_bytes_and_close(out.read_end);
    e2e::Exit exit = e2e::wait_exit(pid, 60000);
    feeder.finish();
    int unread = 0;
    ioctl(in[0], FIONREAD, &unread);
    close(in[0]);
    close(in[1]);

    e2e::expect_exit(exit, 0);
    EXPECT_EQ(e2e::read_file(err_path), "");
    ASSERT_FALSE(feeder.split);
    std::size_t passes = passes_before_first_block("Input k=x1=x2=  Integral=0.264241\n");
    EXPECT_EQ(feeder.written - static_cast<std::size_t>(unread), passes * unit);
}

TEST(E2eFailure, ReaderGoneWithLongFiniteInputEndsAtTheNextPrompt)
{
    SmallPipe out = small_pipe();
    if (!out.small)
        GTEST_SKIP() << "this system cannot make a pipe smaller than the program's first block";
    // 2,000 passes of some hundred thousand panels each: seconds of work if it went on.
    std::string in_path = e2e::temp_file(units_input(2000, "4 0 1e4"));
    int in = open(in_path.c_str(), O_RDONLY);
    std::string err_path;
    int err = open_capture(err_path);
    pid_t pid = e2e::spawn(in, out.write_end, err);
    close(out.write_end);
    close(err);
    read_first_bytes_and_close(out.read_end);
    e2e::Exit exit = e2e::wait_exit(pid, 60000);
    // The program shared this descriptor's offset: it tells how far it read.
    off_t consumed = lseek(in, 0, SEEK_CUR);
    close(in);

    e2e::expect_exit(exit, 0);
    EXPECT_EQ(e2e::read_file(err_path), "");
    std::size_t passes = passes_before_first_block("Input k=x1=x2=  Integral=9521.248399\n");
    EXPECT_EQ(static_cast<std::size_t>(consumed), passes * unit);
}

// How a run of the program on an input file ended: its exit, what it wrote on standard error,
// and how many input bytes it consumed.
struct Course {
    e2e::Exit exit;
    std::string err;
    std::size_t consumed;
};

constexpr int course_passes = 300;

// Runs the program on course_passes passes of "1 0 1" (three whole blocks while the dialogue
// runs, a fourth at its end) with out as its standard output (-1: closed), which it closes.
Course run_course(int out)
{
    std::string in_path = e2e::temp_file(units_input(course_passes, "1 0 1", 3));
    int in = open(in_path.c_str(), O_RDONLY);
    std::string err_path;
    int err = open_capture(err_path);
    pid_t pid = e2e::spawn(in, out, err);
    if (out >= 0)
        close(out);
    close(err);
    e2e::Exit exit = e2e::wait_exit(pid);
    // The program shared this descriptor's offset: it tells how far it read.
    off_t consumed = lseek(in, 0, SEEK_CUR);
    close(in);
    return {exit, e2e::read_file(err_path), static_cast<std::size_t>(consumed)};
}

// Standard output that takes no write at all, and the one line the program leaves on standard
// error at its end.
struct RefusingOutput {
    const char* name;
    int (*open_output)();
    const char* message;
};

// A descriptor opened for reading only, of a regular file: block mode.
int read_only_file()
{
    return open(e2e::temp_file("").c_str(), O_RDONLY);
}

// The reading end of a pipe whose writing end is closed: block mode.
int pipe_reading_end()
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    close(fds[1]);
    return fds[0];
}

const RefusingOutput refusing_outputs[] = {
    // Character devices: console mode, every call written at once.
    {"FullDevice", [] { return open("/dev/full", O_WRONLY); },
     "simpson: write error: No space left on device\n"},
    {"ReadOnlyDevice", [] { return open("/dev/null", O_RDONLY); },
     "simpson: write error: Bad file descriptor\n"},
    // Files and pipes: block mode, written when a block is full and at the end.
    {"ReadOnlyFile", read_only_file, "simpson: write error: Bad file descriptor\n"},
    {"PipeReadingEnd", pipe_reading_end, "simpson: write error: Bad file descriptor\n"},
};

void PrintTo(const RefusingOutput& o, std::ostream* os)
{
    *os << o.name;
}

class E2eLostText : public ::testing::TestWithParam<RefusingOutput> {};

TEST_P(E2eLostText, RunsItsCourseThenSaysSoAndExitsWithOne)
{
    int out = GetParam().open_output();
    ASSERT_GE(out, 0);
    Course c = run_course(out);
    e2e::expect_exit(c.exit, 1);
    EXPECT_EQ(c.err, GetParam().message);
    // Every pass and the final e were read, and nothing after them.
    EXPECT_EQ(c.consumed, (course_passes + 1) * unit);
}

INSTANTIATE_TEST_SUITE_P(Outputs, E2eLostText, ::testing::ValuesIn(refusing_outputs),
                         [](const ::testing::TestParamInfo<RefusingOutput>& info) {
                             return std::string(info.param.name);
                         });

TEST(E2eFailure, DeliveredOutputReadsTheSameInput)
{
    // The course the runs above are held to: the same input, an output that takes everything.
    std::string out_path = e2e::temp_file("");
    Course c = run_course(open(out_path.c_str(), O_WRONLY | O_TRUNC));
    e2e::expect_exit(c.exit, 0);
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(c.consumed, (course_passes + 1) * unit);
    std::string want(e2e::menu_bytes);
    for (int i = 0; i < course_passes; ++i)
        want += "Input k=x1=x2=  Integral=0.264241\r\n";
    EXPECT_EQ(e2e::read_file(out_path), want + "Input k=");
}

TEST(E2eFailure, ClosedStandardOutputIsNoFailure)
{
    Course c = run_course(-1);
    e2e::expect_exit(c.exit, 0);
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(c.consumed, (course_passes + 1) * unit);
}

}  // namespace
