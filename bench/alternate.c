/* Times two programs as whole processes, run alternately on the same input file with output to
   a file, and prints each one's median and fastest wall time and the ratios of the medians and of
   the fastest runs (on a busy machine the fastest runs are the least disturbed).
   Alternating keeps a busy machine's ups and downs from favouring either. With more programs,
   they run in turn, and each one's times and ratios are printed against the first.
   Usage: alternate runs input output program_a program_b [program_c ...] */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Runs program once with stdin from input and stdout to output; returns its wall time in ms. The
   output left by the run before is emptied before the clock starts: freeing the pages of a batch's
   35 MB took about 50 ms, which is no part of either program's work. */
static double run_once(const char* program, const char* input, const char* output)
{
    struct timespec t0, t1;
    int emptied = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (emptied >= 0)
        close(emptied);
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input, O_RDONLY);
        int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0)
            _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        execl(program, program, (char*)NULL);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed\n", program);
        exit(1);
    }
    return (double)(t1.tv_sec - t0.tv_sec) * 1e3 + (double)(t1.tv_nsec - t0.tv_nsec) / 1e6;
}

static int by_value(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: %s runs input output program_a program_b [program_c ...]\n", argv[0]);
        return 2;
    }
    int runs = atoi(argv[1]);
    int programs = argc - 4;
    double* t = malloc(sizeof(double) * (size_t)runs * (size_t)programs);
    for (int i = 0; i < runs; i++)
        for (int p = 0; p < programs; p++)
            t[p * runs + i] = run_once(argv[4 + p], argv[2], argv[3]);
    for (int p = 0; p < programs; p++)
        qsort(t + p * runs, (size_t)runs, sizeof(double), by_value);
    double* a = t;
    if (programs == 2) {
        double* b = t + runs;
        printf("%-12s median %9.3f ms  fastest %9.3f ms\n", "reference", a[runs / 2], a[0]);
        printf("%-12s median %9.3f ms  fastest %9.3f ms\n", "simpson", b[runs / 2], b[0]);
        printf("ratio (reference / simpson, medians): %.2f\n", a[runs / 2] / b[runs / 2]);
        printf("ratio (reference / simpson, fastest): %.2f\n", a[0] / b[0]);
    } else {
        for (int p = 0; p < programs; p++) {
            double* b = t + p * runs;
            printf("%s: median %9.3f ms  fastest %9.3f ms  first / this: medians %.2f, fastest %.2f\n", argv[4 + p],
                   b[runs / 2], b[0], a[runs / 2] / b[runs / 2], a[0] / b[0]);
        }
    }
    free(t);
    return 0;
}
