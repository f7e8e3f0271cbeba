// Runs a program on this process's standard input and output, writes the most memory the program
// held (its peak resident set, in KiB) to a file, and exits with the program's status.
// Usage: peak_memory REPORT_FILE PROGRAM [ARGS...]
//
// A child's peak counts the pages of the process it was forked from as well, so a test that forks
// the program directly measures itself too, and its own memory varies from run to run. Forked from
// this small process instead, the figure is the program's own plus a fixed floor.
#include <cerrno>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 125;
    pid_t pid = fork();
    if (pid < 0)
        return 125;
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0) {
        if (errno != EINTR)
            return 125;
    }
    std::FILE* report = std::fopen(argv[1], "w");
    if (report == nullptr || std::fprintf(report, "%ld\n", ru.ru_maxrss) < 0 || std::fclose(report) != 0)
        return 125;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
