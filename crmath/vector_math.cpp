#include "crmath/crmath.h"
#include "crmath/vector_math_internal.h"

#include "crmath/target.h"
#include "crmath/vector/avx2_batches.h"
#include "crmath/vector/kernel_tables.h"

#include <algorithm>
#include <array>
#include <cstdint>

// The vector paths run fast approximations of exp and sin on 4 or 8 lanes at once, with their own
// reductions, small tables and written error bounds, and keep a lane's result only where its
// rounding test proves it to be the correctly rounded value. Every other lane (outside the fast range, NaN,
// infinite, undecided) is recomputed by cr_exp or cr_sin. So each path returns the correctly
// rounded bits, the same as the scalar functions.
//
// The vector code is built for its instruction set function by function (gnu::target) and lives
// in a namespace of its own, AVX-512's in this file's anonymous namespace, AVX2's in
// crmath/vector/avx2_unit.inc: no inline function shared with plain code is compiled for a wider unit, so
// the program still runs on processors without it.

#if defined(SIMPSON_TARGET_X86)
#include <immintrin.h>
#endif

namespace vector_math {

namespace {

// Returns y[i] = f(x[i]) for i < n, the portable path.
void scalar_batch(target::Entry f, const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = f(x[i]);
}

#if defined(SIMPSON_TARGET_X86)

// Returns whether this build and the processor run path p, the operating system saving its
// registers included: AVX-512 is built for 64-bit x86 only.
bool cpu_runs(Path p)
{
    switch (p) {
    case Path::scalar:
        return true;
    case Path::avx2:
        return target::avx2_fma();
    case Path::avx512:
#if defined(SIMPSON_TARGET_X86_64)
        return target::avx512();
#else
        return false;
#endif
    }
    return false;
}

// The kernels read the tables unqualified.
using namespace vector_tables;

#if defined(SIMPSON_TARGET_X86_64)

// ---------------------------------------------------------------------------------------------
// AVX-512F and DQ: 8 lanes, masks in mask registers.

namespace avx512 {

#define SIMPSON_BATCH_EXP 1
#define SIMPSON_BATCH_SIN 1
#include "crmath/vector/lanes_avx512.inc"
#include "crmath/vector/kernels.inc"
#include "crmath/vector/batch.inc"

#undef SIMPSON_LANE_OP
#undef SIMPSON_VECTOR_TARGET
#undef SIMPSON_BATCH_EXP
#undef SIMPSON_BATCH_SIN

}  // namespace avx512

#endif  // SIMPSON_TARGET_X86_64

// AVX2 and FMA (4 lanes): vector_math_avx2_exp.cpp and vector_math_avx2_sin.cpp, declared in
// crmath/vector/avx2_batches.h.

#endif  // SIMPSON_TARGET_X86

}  // namespace

namespace {

// Returns the paths this build and processor run, bit p for path p, found on the first call. One
// guarded static: the batch functions ask on every call, and short calls feel each check.
unsigned runnable_paths()
{
#if defined(SIMPSON_TARGET_X86)
    static const unsigned paths = 1u << static_cast<unsigned>(Path::scalar) |
                                  unsigned{cpu_runs(Path::avx2)} << static_cast<unsigned>(Path::avx2) |
                                  unsigned{cpu_runs(Path::avx512)} << static_cast<unsigned>(Path::avx512);
    return paths;
#else
    return 1u << static_cast<unsigned>(Path::scalar);
#endif
}

}  // namespace

bool supported(Path p)
{
    return ((runnable_paths() >> static_cast<unsigned>(p)) & 1u) != 0;
}

Path best_path()
{
    static const Path best = supported(Path::avx512) ? Path::avx512
                             : supported(Path::avx2)  ? Path::avx2
                                                      : Path::scalar;
    return best;
}

const char* path_name(Path p)
{
    switch (p) {
    case Path::scalar:
        return "scalar";
    case Path::avx2:
        return "avx2";
    case Path::avx512:
        return "avx512";
    }
    return "?";
}

namespace {

// Returns p where this build and processor run it, the scalar path otherwise: a path forced on a
// processor without it must not reach an instruction the processor lacks.
Path runnable(Path p)
{
    return supported(p) ? p : Path::scalar;
}

}  // namespace

#if defined(SIMPSON_TARGET_X86_64)
// Runs the statements with isa naming p's instruction set where p, already runnable, is a vector
// path; on the scalar path it does nothing.
#define SIMPSON_ON_VECTOR_PATH(p, ...)              \
    if ((p) == vector_math::Path::avx512) {         \
        namespace isa = vector_math::avx512;        \
        __VA_ARGS__;                                \
    } else if ((p) == vector_math::Path::avx2) {    \
        namespace isa = vector_math::avx2;          \
        __VA_ARGS__;                                \
    }
#elif defined(SIMPSON_TARGET_X86)
// 32-bit x86: the AVX2 path only (runnable() never gives AVX-512 here).
#define SIMPSON_ON_VECTOR_PATH(p, ...)              \
    if ((p) == vector_math::Path::avx2) {           \
        namespace isa = vector_math::avx2;          \
        __VA_ARGS__;                                \
    }
#else
// This build has only the scalar path, which runnable() always gives.
#define SIMPSON_ON_VECTOR_PATH(p, ...) (void)(p)
#endif

void exp_batch(const double* x, double* y, std::size_t n, Path p)
{
    p = runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::exp_batch(x, y, n));
    scalar_batch(cr_exp_entry, x, y, n);
}

void sin_batch(const double* x, double* y, std::size_t n, Path p)
{
    p = runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::sin_batch(x, y, n));
    scalar_batch(cr_sin_entry, x, y, n);
}

void exp_batch_adding(const double* x, double* y, std::size_t n, Path p, panel_chain::Chain& chain)
{
    p = runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::exp_batch_adding(x, y, n, chain));
    scalar_batch(cr_exp_entry, x, y, n);
    panel_chain::advance(chain, chain.m);
}

void sin_times_batch(const double* x, double* y, std::size_t n, Path p, [[maybe_unused]] Arguments a)
{
    p = runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::sin_times_batch(x, y, n, a == Arguments::moderate));
    for (std::size_t i = 0; i < n; ++i)
        y[i] = cr_sin(x[i]) * x[i];
}

void sin_times_batch_adding(const double* x, double* y, std::size_t n, Path p, panel_chain::Chain& chain,
                            [[maybe_unused]] Arguments a)
{
    p = runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::sin_times_batch_adding(x, y, n, chain, a == Arguments::moderate));
    sin_times_batch(x, y, n, Path::scalar);
    panel_chain::advance(chain, chain.m);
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

namespace vector_math_internal {

using vector_math::Path;

std::size_t exp_fallbacks([[maybe_unused]] const double* x, std::size_t n, Path p)
{
    p = vector_math::runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::exp_fallbacks(x, n));
    return n;
}

bool exp_brackets([[maybe_unused]] const double* x, [[maybe_unused]] ExpBracket* out,
                  [[maybe_unused]] std::size_t n, Path p)
{
    p = vector_math::runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, isa::exp_brackets(x, out, n); return true);
    return false;
}

std::size_t sin_fallbacks([[maybe_unused]] const double* x, std::size_t n, Path p)
{
    p = vector_math::runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::sin_fallbacks(x, n));
    return n;
}

bool sin_brackets([[maybe_unused]] const double* x, [[maybe_unused]] SinBracket* out,
                  [[maybe_unused]] std::size_t n, Path p)
{
    p = vector_math::runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, isa::sin_brackets(x, out, n); return true);
    return false;
}

}  // namespace vector_math_internal
