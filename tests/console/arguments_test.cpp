/*
 * Checks which of three invocations the command line selects, and what the version and help texts
 * hold. The table's cases pass through a helper that puts a program name first, while the case of
 * an empty command line calls invocation_of directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/arguments.h"

namespace {

Invocation of(std::vector<const char*> args)
{
    // The vector is a copy, so the caller's table stays as it is. No null pointer follows the last
    // argument, so only the count bounds the reading.
    args.insert(args.begin(), "simpson");
    return invocation_of(static_cast<int>(args.size()), args.data());
}

TEST(Arguments, OnlyHelpAndVersionAreRequests)
{
    struct Case {
        std::vector<const char*> args;
        Invocation want;
    };
    const Case cases[] = {
        {{}, Invocation::dialogue},
        {{"--help"}, Invocation::help},
        {{"--version"}, Invocation::version},
        // The first request counts; everything else is ignored, near misses too.
        {{"x", "--version", "--help"}, Invocation::version},
        {{"--help", "--version"}, Invocation::help},
        {{"-h", "-V", "-v", "help", "--Help", "--help=1", "--versio", "-", "--", ""}, Invocation::dialogue},
        {{"--", "--help"}, Invocation::help},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end())));
        EXPECT_EQ(of(c.args), c.want);
    }
}

TEST(Arguments, NoArgumentsAtAll)
{
    // A program may be started with no argv[0].
    const char* none[] = {nullptr};
    // With a count of 0, not even the first entry may be read as a string.
    EXPECT_EQ(invocation_of(0, none), Invocation::dialogue);
}

TEST(Arguments, VersionIsTheProjects)
{
    EXPECT_EQ(version_text(), std::string("simpson ") + SIMPSON_VERSION + "\n");
}

TEST(Arguments, HelpTellsTheDialogueItsEndAndTheManual)
{
    for (const char* part : {"Usage: simpson [--help | --version]\n", "Input k=", "x1=", "x2=",
                             "does not begin with an integer", "Ctrl+R", "man simpson"})
        EXPECT_NE(help_text.find(part), std::string_view::npos) << part;
    // The loop below measures only lines that end in a line feed; this makes sure the last one
    // does.
    EXPECT_EQ(help_text.back(), '\n');
    // Lines fit a terminal of 80 columns.
    std::size_t start = 0;
    // The length leaves out the line feed: from start 0, an end at 79 passes and one at 80 fails.
    for (std::size_t end; (end = help_text.find('\n', start)) != std::string_view::npos; start = end + 1)
        EXPECT_LE(end - start, 79u) << help_text.substr(start, end - start);
}

}  // namespace
