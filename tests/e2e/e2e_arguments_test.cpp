#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "console/arguments.h"
#include "tests/e2e/e2e_support.h"

// The program's command line: --help and --version answer on standard output with status 0 and
// read nothing; any other argument leaves the dialogue as it is without arguments.

namespace {

e2e::Command with(std::initializer_list<const char*> args)
{
    e2e::Command c = e2e::native();
    c.insert(c.end(), args.begin(), args.end());
    return c;
}

TEST(E2eArguments, HelpAndVersionAnswerAndReadNothing)
{
    struct Case {
        e2e::Command program;
        std::string want;
    };
    const Case cases[] = {
        {with({"--help"}), std::string(help_text)},
        {with({"--version"}), std::string(version_text())},
        {with({"-x", "--version", "--help"}), std::string(version_text())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.back());
        // The answers of a session wait on standard input: none is read.
        for (bool pipe : {false, true}) {
            e2e::Run r = pipe ? e2e::run_pipe_to_pipe("2 0 1\ne\n", c.program)
                              : e2e::run_file_to_file("2 0 1\ne\n", c.program);
            e2e::expect_exit(r.exit);
            EXPECT_EQ(r.out, c.want);
        }
    }
}

TEST(E2eArguments, OtherArgumentsAreIgnored)
{
    const std::string input = "2 0 1\n4 0 3\ne\n";
    e2e::Run plain = e2e::run_file_to_file(input);
    e2e::expect_exit(plain.exit);
    for (const e2e::Command& program : {with({"-h"}), with({"--help=yes", "x", "2"}), with({"-V", "--"}), with({""})}) {
        SCOPED_TRACE(program.back());
        e2e::Run r = e2e::run_file_to_file(input, program);
        e2e::expect_exit(r.exit);
        EXPECT_EQ(r.out, plain.out);
    }
}

TEST(E2eArguments, VersionThatCannotBeWrittenFails)
{
    // A full device refuses the text: status 1 and the system's reason on standard error.
    int out = open("/dev/full", O_WRONLY);
    ASSERT_GE(out, 0);
    std::string err_path = e2e::temp_file("");
    int err = open(err_path.c_str(), O_WRONLY);
    pid_t pid = e2e::spawn(-1, out, err, with({"--version"}));
    close(out);
    close(err);
    e2e::expect_exit(e2e::wait_exit(pid, 5000), 1);
    EXPECT_EQ(e2e::read_file(err_path), "simpson: write error: No space left on device\n");
}

}  // namespace
