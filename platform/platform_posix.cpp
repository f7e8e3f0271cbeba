#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Waits until fd is ready for events, for a descriptor that was left in non-blocking mode;
// returns false when waiting itself fails.
bool wait_ready(int fd, short events)
{
    pollfd p{fd, events, 0};
    for (;;) {
        int r = poll(&p, 1, -1);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

}  // namespace

void prepare_process()
{
    // A write to a pipe whose reader has gone then fails with EPIPE, like any failed write.
    std::signal(SIGPIPE, SIG_IGN);
}

OutKind stdout_kind()
{
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0)
        return OutKind::missing;
    return S_ISCHR(st.st_mode) ? OutKind::character_device : OutKind::other;
}

bool stdin_is_terminal()
{
    return isatty(STDIN_FILENO) == 1;
}

bool stderr_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void write_stderr(const char* p, std::size_t n)
{
    while (n > 0) {
        ssize_t put = write(STDERR_FILENO, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
}

long read_stdin(char* buf, std::size_t cap)
{
    for (;;) {
        ssize_t got = read(STDIN_FILENO, buf, cap);
        if (got >= 0)
            return static_cast<long>(got);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_ready(STDIN_FILENO, POLLIN))
                return -1;
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

long write_stdout(const char* p, std::size_t n)
{
    for (;;) {
        ssize_t put = write(STDOUT_FILENO, p, n);
        if (put >= 0)
            return static_cast<long>(put);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_ready(STDOUT_FILENO, POLLOUT))
                return -1;
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

}  // namespace platform
