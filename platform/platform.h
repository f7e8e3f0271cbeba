// Owns the operating system's standard input, output and error: reading, writing, what kind of file each is.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// What standard output is connected to.
enum class OutKind {
    character_device,  // a console or terminal
    other,             // a file, a pipe, anything else
    missing,           // no handle (a closed descriptor too), or its kind cannot be told
};

// How a write to standard output ended.
enum class WriteStatus {
    written,      // count bytes went out, possibly fewer than asked
    failed,       // nothing went out; a later write may succeed (no space, I/O error, read-only)
    reader_gone,  // the pipe or socket has no reader any more: no later write can arrive
};

struct WriteResult {
    WriteStatus status;
    std::size_t count;  // bytes written, when status is written
    int error;          // the system's error code, when it is not
};

// The text of a system error code, plain ASCII.
struct ErrorText {
    char buf[128];
    std::size_t len;
    std::string_view view() const { return {buf, len}; }
};

// Prepares the process before any I/O: a write to a pipe without a reader fails instead of
// ending the process; floating-point exceptions stay masked. No other signal is touched.
void prepare_process();

// Tells what standard output is.
OutKind stdout_kind();

// Tells whether standard input is an interactive terminal (not merely any character device).
bool stdin_is_terminal();

// Reads at most cap bytes of standard input into buf. Returns the count read, 0 at end of
// input, -1 on a read error. Interrupted reads are retried.
long read_stdin(char* buf, std::size_t cap);

// Tells whether standard error is an interactive terminal.
bool stderr_is_terminal();

// Writes n bytes to standard error, as far as it takes them; failures are ignored.
void write_stderr(const char* p, std::size_t n);

// Writes text and the system's line end to standard error in one piece; failures are ignored.
void write_stderr_line(std::string_view text);

// Writes at most n bytes to standard output. Interrupted writes are retried.
WriteResult write_stdout(const char* p, std::size_t n);

// Writes all of text to standard output, each line feed as the system's line end. Returns false,
// with the system's error code in error, when not all of it went out.
bool write_stdout_text(std::string_view text, int& error);

// Returns the system's description of an error code that write_stdout reported.
ErrorText error_text(int error);

// Returns how many processors this process may run on (at least 1).
int usable_cores();

}  // namespace platform
