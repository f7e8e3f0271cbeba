#include "integration/integration.h"

#include <cmath>

// Each case carries out its operations in the order written; every one rounds to double.
double f(double x, std::int32_t k)
{
    if (k < 1 || k > 5)
        return 0.0;
    switch (k) {
    case 1: {
        double e = cr_exp(-x);
        return e * x;
    }
    case 2: {
        double d = x * x;
        d = d + 1.0;
        return 4.0 / d;
    }
    case 3: {
        double d = x * x;
        return d - 2.0;
    }
    case 4: {
        double s = cr_sin(x);
        return s * x;
    }
    default: {
        // 6.283184 stands for 2*pi but is not 2*pi; its square root is taken each time.
        double a = (-x) * x;
        a = a / 2.0;
        double t = cr_exp(a) * 10.0;
        return t / std::sqrt(6.283184);
    }
    }
}
