#include "platform/platform.h"
#include "platform/line_editor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sched.h>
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
    // A closed descriptor fails here too: with no standard output, text is dropped unseen and
    // that is no failure.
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
    long edited = 0;
    if (read_edited(buf, cap, edited))
        return edited;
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

WriteResult write_stdout(const char* p, std::size_t n)
{
    for (;;) {
        ssize_t put = write(STDOUT_FILENO, p, n);
        if (put >= 0) {
            note_shown(p, static_cast<std::size_t>(put));
            return {WriteStatus::written, static_cast<std::size_t>(put), 0};
        }
        int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (wait_ready(STDOUT_FILENO, POLLOUT))
                continue;
            error = errno;
        } else if (error == EINTR) {
            continue;
        }
        // SIGPIPE is ignored, so a pipe or socket without a reader shows up here as EPIPE.
        return {error == EPIPE ? WriteStatus::reader_gone : WriteStatus::failed, 0, error};
    }
}

bool write_stdout_text(std::string_view text, int& error)
{
    // Line feeds are this system's line ends as they are.
    while (!text.empty()) {
        WriteResult r = write_stdout(text.data(), text.size());
        if (r.status != WriteStatus::written || r.count == 0) {
            error = r.status == WriteStatus::written ? EIO : r.error;
            return false;
        }
        text.remove_prefix(r.count);
    }
    return true;
}

ErrorText error_text(int error)
{
    // The program never sets a locale, so the C library's texts are its plain English ones.
    const char* text = std::strerror(error);
    ErrorText t;
    t.len = std::min(std::strlen(text), sizeof t.buf);
    std::memcpy(t.buf, text, t.len);
    return t;
}

void write_stderr_line(std::string_view text)
{
    // One write for the whole line, so that it is not split among other programs' messages.
    char line[512];
    std::size_t len = std::min(text.size(), sizeof line - 1);
    std::memcpy(line, text.data(), len);
    line[len++] = '\n';
    write_stderr(line, len);
}

int usable_cores()
{
#if defined(__linux__)
    // The affinity mask, not the processors installed: a process confined to a few (taskset, a
    // container's share) counts those.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(std::min(online, 1024L)) : 1;
}

}  // namespace platform
