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

long write_stdout(const char* p, std::size_t n)
{
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h == NULL || h == INVALID_HANDLE_VALUE)
        return -1;
    DWORD put = 0;
    if (!WriteFile(h, p, static_cast<DWORD>(n), &put, NULL))
        return -1;
    return static_cast<long>(put);
}

}  // namespace platform
