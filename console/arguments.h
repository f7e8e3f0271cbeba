// Owns the command line: the two requests that every console tool answers, --help and --version.
#pragma once

#include <string_view>

// What the command line asks for. Every argument but --help and --version is ignored.
enum class Invocation {
    dialogue,  // no request: the dialogue on standard input and output
    help,      // --help: the usage text
    version,   // --version: the program's name and version
};

// The usage text, lines ended by line feeds.
extern const std::string_view help_text;

// "simpson " and the version, with a line feed.
std::string_view version_text();

// Tells what the arguments argv[1..argc) ask for: the first --help or --version among them.
Invocation invocation_of(int argc, const char* const* argv);

// Answers --help and --version on standard output and sets status: 0, or 1 when the text could
// not be written (told on standard error). Returns false, and writes nothing, for the dialogue.
bool answer_arguments(int argc, const char* const* argv, int& status);
