#include "platform/platform.h"

#include <io.h>
#include <windows.h>

namespace platform {

void prepare_process()
{
    // Windows has no broken-pipe signal and keeps floating-point exceptions masked by default.
}

OutKind stdout_kind()
{
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h == NULL || h == INVALID_HANDLE_VALUE)
        return OutKind::missing;
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
        return OutKind::missing;
    return type == FILE_TYPE_CHAR ? OutKind::character_device : OutKind::other;
}

bool stdin_is_terminal()
{
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    return h != NULL && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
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
    HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    if (h == NULL || h == INVALID_HANDLE_VALUE)
        return -1;
    DWORD got = 0;
    if (!ReadFile(h, buf, static_cast<DWORD>(cap), &got, NULL))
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

}  // namespace platform
