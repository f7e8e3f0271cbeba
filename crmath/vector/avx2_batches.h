// Owns the declarations of the AVX2 path's batch functions, defined by batch.inc in the AVX2 units (avx2_unit.inc) and called by vector_math.cpp.
#pragma once

#include "crmath/chain.h"
#include "crmath/target.h"
#include "crmath/vector_math_internal.h"

#include <cstddef>

#if defined(SIMPSON_TARGET_X86)

// Each is built for AVX2 and FMA, as its definition is (the attribute must be the same on both:
// another would declare another version of the function), and called only where the processor
// has them. What each computes: the entry points of the same names in crmath.h and
// vector_math_internal.h, on this path.
namespace vector_math::avx2 {

[[gnu::target("avx2,fma")]] void exp_batch(const double* x, double* y, std::size_t n);
[[gnu::target("avx2,fma")]] void exp_batch_adding(const double* x, double* y, std::size_t n,
                                                  panel_chain::Chain& chain);
[[gnu::target("avx2,fma")]] void sin_batch(const double* x, double* y, std::size_t n);
[[gnu::target("avx2,fma")]] void sin_times_batch_adding(const double* x, double* y, std::size_t n,
                                                        panel_chain::Chain& chain, bool moderate);
[[gnu::target("avx2,fma")]] void sin_times_batch(const double* x, double* y, std::size_t n, bool moderate);
[[gnu::target("avx2,fma")]] std::size_t exp_fallbacks(const double* x, std::size_t n);
[[gnu::target("avx2,fma")]] void exp_brackets(const double* x, vector_math_internal::ExpBracket* out,
                                              std::size_t n);
[[gnu::target("avx2,fma")]] std::size_t sin_fallbacks(const double* x, std::size_t n);
[[gnu::target("avx2,fma")]] void sin_brackets(const double* x, vector_math_internal::SinBracket* out,
                                              std::size_t n);

}  // namespace vector_math::avx2

#endif
