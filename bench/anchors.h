// Owns bench_vector's anchors: other libraries' vector sine and exp (glibc's libmvec and, where the
// build found it, SLEEF), each as a batch over arrays on the widest vector unit it was built for.
#pragma once

#include <cstddef>

#include "crmath/chain.h"

// The paths of crmath/crmath.h, declared alone: the files built for a wider unit include this
// header and no inline function of crmath's.
namespace vector_math {
enum class Path;
}

namespace anchors {

// Sets y[i] = f(x[i]) for i < n, any n.
using Batch = void (*)(const double* x, double* y, std::size_t n);

// One library's sine and exp on one instruction set, and the path of ours that needs the same.
struct Anchor {
    const char* name;  // "mvec_avx2", "sleef_avx512", ...
    vector_math::Path path;
    Batch exp;
    Batch sin;
};

// Returns the anchors this build has, their count in count: none where it found neither library
// or is not for x86-64. The caller runs only those whose path the processor supports.
const Anchor* list(std::size_t& count);

// The batches themselves, built for their instruction sets (anchors_unit.cpp).
void mvec_exp_avx2(const double* x, double* y, std::size_t n);
void mvec_sin_avx2(const double* x, double* y, std::size_t n);
void sleef_exp_avx2(const double* x, double* y, std::size_t n);
void sleef_sin_avx2(const double* x, double* y, std::size_t n);
void mvec_exp_avx512(const double* x, double* y, std::size_t n);
void mvec_sin_avx512(const double* x, double* y, std::size_t n);
void sleef_exp_avx512(const double* x, double* y, std::size_t n);
void sleef_sin_avx512(const double* x, double* y, std::size_t n);

// The shape of function 4's adding batch (vector_math::sin_times_batch_adding) with another
// library's sine in place of ours: y[i] = sin(x[i]) * x[i] for i < n, chain advancing by as many
// panels after each vector as the adding batch takes, then to the block's end. With group 4, the
// additions come after every fourth vector instead, four vectors' worth at once: each call of the
// library spills the sum, whose reload then lengthens the chain (no vector register survives a
// call), and once every four vectors that costs a quarter as much; with group 0, no panel is added
// (the values' time alone). bare_* is the same loop with no sine at all (values x * x): the loop's
// own time. Benchmark-only (bench_integrate).
void bare_times_adding_avx2(const double* x, double* y, std::size_t n, panel_chain::Chain& chain, int group);
void bare_times_adding_avx512(const double* x, double* y, std::size_t n, panel_chain::Chain& chain, int group);
void mvec_sin_times_adding_avx2(const double* x, double* y, std::size_t n, panel_chain::Chain& chain, int group);
void sleef_sin_times_adding_avx2(const double* x, double* y, std::size_t n, panel_chain::Chain& chain, int group);
void mvec_sin_times_adding_avx512(const double* x, double* y, std::size_t n, panel_chain::Chain& chain, int group);
void sleef_sin_times_adding_avx512(const double* x, double* y, std::size_t n, panel_chain::Chain& chain, int group);

}  // namespace anchors
