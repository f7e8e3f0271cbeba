// Owns the operating system's standard input and output: reading, writing, and what kind of file each is.
#pragma once

#include <cstddef>

namespace platform {

// What standard output is connected to.
enum class OutKind {
    character_device,  // a console or terminal
    other,             // a file, a pipe, anything else
    missing,           // no handle, or its kind cannot be told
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

// Writes at most n bytes to standard output. Returns the count written (possibly short) or -1 on
// a write error. Interrupted writes are retried.
long write_stdout(const char* p, std::size_t n);

}  // namespace platform
