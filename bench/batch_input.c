/* Writes the batch of bench/batch.sh: count passes "k x1 x2", k going round 1 to 5, x1 from -3.00
   to 3.00 and x2 4.45 to 4.54 above it (44 or 45 panels), then "e". The same bytes on every
   machine: a fixed 64-bit generator and integer printing only.
   Usage: batch_input [count]   (default 1000000) */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static uint64_t state = 0x9E3779B97F4A7C15u;

static unsigned next(unsigned bound)
{
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (unsigned)(state >> 33) % bound;
}

/* Prints hundredths as a decimal with two places. */
static void put_hundredths(int v)
{
    printf("%s%d.%02d", v < 0 ? "-" : "", abs(v) / 100, abs(v) % 100);
}

int main(int argc, char** argv)
{
    long count = argc > 1 ? atol(argv[1]) : 1000000;
    for (long i = 0; i < count; i++) {
        int x1 = (int)next(601) - 300;
        int x2 = x1 + 445 + (int)next(10);
        printf("%ld ", i % 5 + 1);
        put_hundredths(x1);
        putchar(' ');
        put_hundredths(x2);
        putchar('\n');
    }
    printf("e\n");
    return 0;
}
