/* The plain reference for bench/batch.sh: the same dialogue written the plain way, reading with
   scanf, printing with printf and integrating with the C library's exp and sin in the same
   Simpson loop. Only its time matters; its texts differ from the program's in line ends and in
   the last digits of some results. */
#include <math.h>
#include <stdio.h>

static double f(double x, int k)
{
    switch (k) {
    case 1: return x * exp(-x);
    case 2: return 4.0 / (x * x + 1.0);
    case 3: return x * x - 2.0;
    case 4: return x * sin(x);
    case 5: return 10.0 * exp(-x * x / 2.0) / sqrt(6.283184);
    default: return 0.0;
    }
}

int main(void)
{
    int k = 0;
    double x1 = 0.0, x2 = 0.0;
    printf("Select f(x)\n");
    printf(" 1...x*exp(-x)   2...4/(x*x+1)   3...x*x-2   4...x*sin(x)  5...10*exp(-x*x/2)/"
           "\x81\xE3(2\x83\xCE)   e...End\n");
    for (;;) {
        printf("Input k=");
        if (scanf("%d", &k) != 1)
            break;
        printf("x1=");
        scanf("%lf", &x1);
        printf("x2=");
        scanf("%lf", &x2);
        double h = 0.05, sum = 0.0;
        long n = (long)((x2 - x1) / 0.1);
        for (long i = 0; i < n; i++) {
            double x = x1 + 2.0 * (double)i * h;
            sum += f(x, k) + 4.0 * f(x + h, k) + f(x + 2.0 * h, k);
        }
        printf("  Integral=%f\n", sum * h / 3.0);
    }
    return 0;
}
