/*
 * Settles whether the command line asks for a fixed text or for the dialogue. answer_arguments
 * takes the choice from invocation_of, writes the chosen text to standard output and reports the
 * outcome through status. Nothing is kept between calls.
 */
#include "console/arguments.h"

#include <string>
#include <string_view>

#include "platform/platform.h"

#ifndef SIMPSON_VERSION
#error "SIMPSON_VERSION names the version, from the build"
#endif

const std::string_view help_text =
    "Usage: simpson [--help | --version]\n"
    "\n"
    "Computes the definite integral of one of five built-in functions with the\n"
    "composite Simpson rule (step 0.05, whole panels of width 0.1), in a dialogue on\n"
    "standard input and output. The menu lists the functions; then, again and again:\n"
    "  Input k=  the function's number, 1 to 5\n"
    "  x1=       the lower limit\n"
    "  x2=       the upper limit\n"
    "and the program prints the value after \"  Integral=\". Answers may be typed\n"
    "ahead, several on one line, and may come from a file or a pipe. The session\n"
    "ends when the answer to \"Input k=\" does not begin with an integer, such as e.\n"
    "\n"
    "At a terminal, the arrow keys, Home, End and the usual control keys edit the\n"
    "line being typed, and Up, Down and Ctrl+R recall the session's earlier lines.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "Any other argument is ignored.\n"
    "\n"
    "The manual: man simpson (README.md beside the program where there is no manual\n"
    "page).\n";

std::string_view version_text()
{
    // Adjacent literals are joined at compile time, so SIMPSON_VERSION must itself be a string
    // literal; the view stays valid for the whole run.
    return "simpson " SIMPSON_VERSION "\n";
}

// The first recognised argument wins: "x --version --help" gives version, since x is skipped and
// the scan stops at --version.
Invocation invocation_of(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        // A string_view must not be built from a null pointer; the empty text matches neither
        // option.
        std::string_view a = argv[i] != nullptr ? argv[i] : "";
        if (a == "--help")
            return Invocation::help;
        if (a == "--version")
            return Invocation::version;
    }
    return Invocation::dialogue;
}

// Returns false for the dialogue, leaving status untouched; otherwise true, with status 0, or 1
// when the write failed.
bool answer_arguments(int argc, const char* const* argv, int& status)
{
    Invocation what = invocation_of(argc, argv);
    if (what == Invocation::dialogue)
        return false;
    int error = 0;
    status = platform::write_stdout_text(what == Invocation::help ? help_text : version_text(), error) ? 0 : 1;
    if (status != 0) {
        std::string line = "simpson: write error: ";
        line += platform::error_text(error).view();
        platform::write_stderr_line(line);
    }
    return true;
}
