#include "platform/platform.h"

#include <windows.h>

// The standard handles are read and written with ReadFile and WriteFile, never through the C
// runtime's descriptors: no text mode turns CR LF into LF or stops at 0x1A, and no code page
// translates a byte, on the way in or out. The input and output streams do all of that.

namespace platform {

namespace {

// Returns the standard handle, or null when the process has none.
HANDLE std_handle(DWORD which)
{
    HANDLE h = GetStdHandle(which);
    return h == INVALID_HANDLE_VALUE ? NULL : h;
}

}  // namespace

void prepare_process()
{
    // Windows has no broken-pipe signal and keeps floating-point exceptions masked by default.
}

OutKind stdout_kind()
{
    // A console, NUL and a serial port are character devices; a file, a pipe and a socket are not.
    HANDLE h = std_handle(STD_OUTPUT_HANDLE);
    if (h == NULL)
        return OutKind::missing;
    SetLastError(NO_ERROR);
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
        return OutKind::missing;
    return type == FILE_TYPE_CHAR ? OutKind::character_device : OutKind::other;
}

bool stdin_is_terminal()
{
    // Only a console answers GetConsoleMode: NUL is a character device too, but its end of input
    // is for good.
    HANDLE h = std_handle(STD_INPUT_HANDLE);
    DWORD mode;
    return h != NULL && GetConsoleMode(h, &mode) != 0;
}

bool stderr_is_terminal()
{
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    return h != NULL && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

void write_stderr(const char* p, std::size_t n)
{
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == NULL || h == INVALID_HANDLE_VALUE)
        return;
    while (n > 0) {
        DWORD put = 0;
        if (!WriteFile(h, p, static_cast<DWORD>(n), &put, NULL) || put == 0)
            return;
        p += put;
        n -= put;
    }
}

long read_stdin(char* buf, std::size_t cap)
{
    HANDLE h = std_handle(STD_INPUT_HANDLE);
    if (h == NULL)
        return -1;
    // The count must fit a DWORD, and the result a long, which has 32 bits here.
    DWORD want = cap < 0x40000000 ? static_cast<DWORD>(cap) : 0x40000000;
    DWORD got = 0;
    // The end of a file, and of a pipe under some systems, reads as 0 bytes; a pipe whose writer
    // has closed it fails with ERROR_BROKEN_PIPE: both are end of input. A console line that
    // begins with Ctrl+Z comes as 0 bytes or as the byte 0x1A, which the input stream takes alike.
    if (!ReadFile(h, buf, want, &got, NULL))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return static_cast<long>(got);
}

WriteResult write_stdout(const char* p, std::size_t n)
{
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h == NULL || h == INVALID_HANDLE_VALUE)
        return {WriteStatus::failed, 0, ERROR_INVALID_HANDLE};
    DWORD put = 0;
    if (WriteFile(h, p, static_cast<DWORD>(n), &put, NULL))
        return {WriteStatus::written, static_cast<std::size_t>(put), 0};
    DWORD error = GetLastError();
    // A pipe whose reading end has been closed, is being closed, or has no process behind it.
    bool gone = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED;
    return {gone ? WriteStatus::reader_gone : WriteStatus::failed, 0, static_cast<int>(error)};
}

bool write_stdout_text(std::string_view text, int& error)
{
    // Line ends on this system are CR LF: the text goes out in pieces, each line feed doubled.
    char piece[512];
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = 0;
        for (; i < text.size() && len < sizeof piece - 1; ++i) {
            if (text[i] == '\n')
                piece[len++] = '\r';
            piece[len++] = text[i];
        }
        for (std::size_t done = 0; done < len;) {
            WriteResult r = write_stdout(piece + done, len - done);
            if (r.status != WriteStatus::written || r.count == 0) {
                error = r.status == WriteStatus::written ? static_cast<int>(ERROR_WRITE_FAULT) : r.error;
                return false;
            }
            done += r.count;
        }
    }
    return true;
}

ErrorText error_text(int error)
{
    ErrorText t;
    DWORD len = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                               static_cast<DWORD>(error), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               t.buf, sizeof t.buf, NULL);
    // The message ends in a full stop and CR LF; without them it reads as the rest of a line.
    while (len > 0 && (t.buf[len - 1] == '\r' || t.buf[len - 1] == '\n' || t.buf[len - 1] == ' ' ||
                       t.buf[len - 1] == '.'))
        --len;
    bool ascii = len > 0;
    for (DWORD i = 0; i < len; ++i)
        ascii = ascii && t.buf[i] >= 0x20 && t.buf[i] < 0x7F;
    if (!ascii)
        len = static_cast<DWORD>(wsprintfA(t.buf, "system error %lu", static_cast<unsigned long>(error)));
    t.len = len;
    return t;
}

void write_stderr_line(std::string_view text)
{
    // One write for the whole line; line ends on this system are CR LF.
    char line[512];
    std::size_t len = text.size() < sizeof line - 2 ? text.size() : sizeof line - 2;
    CopyMemory(line, text.data(), len);
    line[len++] = '\r';
    line[len++] = '\n';
    write_stderr(line, len);
}

int usable_cores()
{
    // The processors of the process's affinity mask (within its processor group).
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0)
        return 1;
    int count = 0;
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}

}  // namespace platform
