/*
 * Gathers the vector batches chosen by build macros into one constant table, which callers read
 * through a pointer and a count.
 */
#include "bench/anchors.h"

#include "crmath/crmath.h"

namespace anchors {

namespace {

constexpr Anchor kAnchors[] = {
#if defined(SIMPSON_BENCH_MVEC)
    {"mvec_avx2", vector_math::Path::avx2, mvec_exp_avx2, mvec_sin_avx2},
    {"mvec_avx512", vector_math::Path::avx512, mvec_exp_avx512, mvec_sin_avx512},
#endif
#if defined(SIMPSON_BENCH_SLEEF)
    {"sleef_avx2", vector_math::Path::avx2, sleef_exp_avx2, sleef_sin_avx2},
    {"sleef_avx512", vector_math::Path::avx512, sleef_exp_avx512, sleef_sin_avx512},
#endif
    {nullptr, vector_math::Path::scalar, nullptr, nullptr},  // keeps the array non-empty
};

}  // namespace

const Anchor* list(std::size_t& count)
{
    // Leaves out the closing null row: with both libraries built in, 5 rows give 4; with neither,
    // 1 gives 0.
    count = sizeof kAnchors / sizeof kAnchors[0] - 1;
    return kAnchors;
}

}  // namespace anchors
