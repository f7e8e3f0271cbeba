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
