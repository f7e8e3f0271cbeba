// Batch forms of cr_exp and cr_sin: whole arrays at once, on the widest vector unit the processor has.
#pragma once

#include <cstddef>

namespace vector_math {

// The ways of evaluating a batch, narrowest first. Every path gives the same bits as cr_exp and
// cr_sin, which are correctly rounded.
enum class Path { scalar, avx2, avx512 };

// Tells whether this build and this processor can run path p.
bool supported(Path p);

// Returns the widest supported path.
Path best_path();

// Returns the path's name in lower case ("scalar", "avx2", "avx512"), for reports and labels.
const char* path_name(Path p);

// Sets y[i] = cr_exp(x[i]) for i < n on path p (on the scalar path where p is not supported), for
// any n, allocating nothing; x and y may be the same array.
void exp_batch(const double* x, double* y, std::size_t n, Path p);

// Sets y[i] = cr_sin(x[i]) for i < n on path p (on the scalar path where p is not supported), for
// any n, allocating nothing; x and y may be the same array.
void sin_batch(const double* x, double* y, std::size_t n, Path p);

// The same on best_path().
void exp_batch(const double* x, double* y, std::size_t n);
void sin_batch(const double* x, double* y, std::size_t n);

}  // namespace vector_math
