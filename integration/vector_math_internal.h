// Test and benchmark access to the vector paths of exp_batch and sin_batch: how many lanes they
// leave to the scalar functions.
#pragma once

#include "integration/vector_math.h"

#include <cstddef>

namespace vector_math_internal {

// Returns how many of x[0..n) the vector fast path of p leaves to cr_exp (all of them on the
// scalar path, which an unsupported p stands for).
std::size_t exp_fallbacks(const double* x, std::size_t n, vector_math::Path p);

// The same for sin_batch and cr_sin.
std::size_t sin_fallbacks(const double* x, std::size_t n, vector_math::Path p);

}  // namespace vector_math_internal
