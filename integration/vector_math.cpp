#include "integration/vector_math.h"

#include "integration/integration.h"

namespace vector_math {

bool supported(Path p)
{
    return p == Path::scalar;
}

Path best_path()
{
    return Path::scalar;
}

void exp_batch(const double* x, double* y, std::size_t n, Path)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = cr_exp(x[i]);
}

void sin_batch(const double* x, double* y, std::size_t n, Path)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = cr_sin(x[i]);
}

void exp_batch(const double* x, double* y, std::size_t n)
{
    exp_batch(x, y, n, best_path());
}

void sin_batch(const double* x, double* y, std::size_t n)
{
    sin_batch(x, y, n, best_path());
}

}  // namespace vector_math
