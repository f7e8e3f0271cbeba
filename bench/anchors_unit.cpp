// The anchors of one vector unit. This file is built twice, with -mavx2 -mfma and with -mavx512f
// (which defines __AVX512F__), and includes only declarations, the intrinsics and SLEEF's header,
// so that no inline function of a shared header is built here for a wider unit; bench_vector
// calls each only where the processor runs its unit.
#include "bench/anchors.h"

#include <immintrin.h>
#if defined(SIMPSON_BENCH_SLEEF)
#include <sleef.h>
#endif

// ANCHOR(f) is the unit's name of batch f; MVEC_* are glibc's vector forms (libmvec, within 4
// ULP), SLEEF_* SLEEF's 1-ULP ones, for the unit.
#if defined(__AVX512F__)
#define ANCHOR(f) f##_avx512
#define MVEC_EXP _ZGVeN8v_exp
#define MVEC_SIN _ZGVeN8v_sin
#define SLEEF_EXP Sleef_expd8_u10avx512f
#define SLEEF_SIN Sleef_sind8_u10avx512f
using V = __m512d;
constexpr std::size_t kLanes = 8;
#else
#define ANCHOR(f) f##_avx2
#define MVEC_EXP _ZGVdN4v_exp
#define MVEC_SIN _ZGVdN4v_sin
#define SLEEF_EXP Sleef_expd4_u10avx2
#define SLEEF_SIN Sleef_sind4_u10avx2
using V = __m256d;
constexpr std::size_t kLanes = 4;
#endif

extern "C" V MVEC_EXP(V);
extern "C" V MVEC_SIN(V);

namespace anchors {

namespace {

V loadu(const double* p)
{
#if defined(__AVX512F__)
    return _mm512_loadu_pd(p);
#else
    return _mm256_loadu_pd(p);
#endif
}

void storeu(double* p, V v)
{
#if defined(__AVX512F__)
    _mm512_storeu_pd(p, v);
#else
    _mm256_storeu_pd(p, v);
#endif
}

// Sets y[i] = f(x[i]) for i < n, whole vectors first, then the rest through a padded vector.
template <class F>
void over_lanes(F f, const double* x, double* y, std::size_t n)
{
    std::size_t i = 0;
    for (; n - i >= kLanes; i += kLanes)
        storeu(y + i, f(loadu(x + i)));
    if (i < n) {
        double in[kLanes] = {};
        double out[kLanes];
        for (std::size_t j = 0; i + j < n; ++j)
            in[j] = x[i + j];
        storeu(out, f(loadu(in)));
        for (std::size_t j = 0; i + j < n; ++j)
            y[i + j] = out[j];
    }
}

}  // namespace

// Defines the unit's batch name from the library's vector function f.
#define ANCHOR_BATCH(name, f)                                        \
    void ANCHOR(name)(const double* x, double* y, std::size_t n)     \
    {                                                                \
        over_lanes([](V v) { return f(v); }, x, y, n);               \
    }

#if defined(SIMPSON_BENCH_MVEC)
ANCHOR_BATCH(mvec_exp, MVEC_EXP)
ANCHOR_BATCH(mvec_sin, MVEC_SIN)
#endif
#if defined(SIMPSON_BENCH_SLEEF)
ANCHOR_BATCH(sleef_exp, SLEEF_EXP)
ANCHOR_BATCH(sleef_sin, SLEEF_SIN)
#endif

}  // namespace anchors
