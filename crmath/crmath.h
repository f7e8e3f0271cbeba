// Owns the correctly rounded exp and sin: cr_exp and cr_sin, and their batch forms on the widest vector unit the processor has.
#pragma once

#include <cstddef>

#include "crmath/chain.h"

// The calling convention of cr_exp_entry and cr_sin_entry, the functions behind cr_exp and cr_sin.
// The standard one of 32-bit x86 passes a double in two stack words and returns it on the x87
// stack; a caller that has the argument in memory pushes it as two 32-bit halves, which the
// processor cannot forward to the callee's 64-bit load: that load waits until the pushes have
// retired, and so every call waits for the ones before it (figures in doc/performance.md). There
// the entries take and return their double in an SSE register (GCC's sseregparm) instead; in the
// GNU spelling, since GCC 12 fails on [[gnu::sseregparm]] when it writes debug information.
#if defined(__i386__) && defined(__SSE2_MATH__) && defined(__GNUC__) && !defined(__clang__)
#define SIMPSON_SSE_CALL __attribute__((sseregparm))
#else
#define SIMPSON_SSE_CALL
#endif

SIMPSON_SSE_CALL double cr_exp_entry(double x);
SIMPSON_SSE_CALL double cr_sin_entry(double x);

// exp(x) correctly rounded to the nearest double, for every double x.
inline double cr_exp(double x)
{
    return cr_exp_entry(x);
}

// sin(x) correctly rounded to the nearest double, for every double x.
inline double cr_sin(double x)
{
    return cr_sin_entry(x);
}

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

// exp_batch that adds chain's panels meanwhile: the same values, and after each vector of them
// the chain has taken its next ceil(m / vectors) panels (of the call's vectors), all of its m
// panels on return; on the scalar path the values come first, then the panels. The additions are
// those of panel_chain::advance, so the sum is the same bits either way.
void exp_batch_adding(const double* x, double* y, std::size_t n, Path p, panel_chain::Chain& chain);

// What a caller knows of a batch's arguments.
enum class Arguments {
    any,
    moderate,  // every x[i] finite and at most 2^27 in magnitude: the sine leaves out that test
};

// sin_batch with each value times its argument: y[i] = cr_sin(x[i]) * x[i], the product rounded
// once (function 4's values); the adding form advances chain as exp_batch_adding does.
void sin_times_batch(const double* x, double* y, std::size_t n, Path p, Arguments a = Arguments::any);
void sin_times_batch_adding(const double* x, double* y, std::size_t n, Path p, panel_chain::Chain& chain,
                            Arguments a = Arguments::any);

// The same on best_path().
void exp_batch(const double* x, double* y, std::size_t n);
void sin_batch(const double* x, double* y, std::size_t n);

}  // namespace vector_math
