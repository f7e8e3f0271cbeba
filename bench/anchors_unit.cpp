// The anchors of one vector unit. This file is built twice, with -mavx2 -mfma and with -mavx512f
// (which defines __AVX512F__), and includes only declarations, the intrinsics, SLEEF's header and
// the chain's always-inline additions (crmath/chain.h, inlined wherever they are used), so that no
// inline function of a shared header is built here out of line for a wider unit; the benchmarks
// call each only where the processor runs its unit.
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

// over_lanes with each value times its argument and chain advancing by stride panels (kStride
// where it is not 0) after every group vectors, as the adding batch does after every vector;
// group 0 leaves the chain as it is (the values' time alone).
template <int kStride, class F>
void over_lanes_adding(F f, const double* x, double* y, std::size_t n, panel_chain::Chain& c, int stride,
                       int group)
{
    auto advance = [&c, stride](int times) {
        for (int t = 0; t < times; ++t) {
            if constexpr (kStride > 0)
                panel_chain::advance_by<kStride>(c);
            else
                panel_chain::advance_by(c, stride);
        }
    };
    std::size_t i = 0;
    int since = 0;
    for (; n - i >= kLanes; i += kLanes) {
        V v = loadu(x + i);
        storeu(y + i, f(v) * v);
        if (++since == group && group != 0) {
            advance(group);
            since = 0;
        }
    }
    if (i < n) {
        double in[kLanes] = {};
        double out[kLanes];
        for (std::size_t j = 0; i + j < n; ++j)
            in[j] = x[i + j];
        V v = loadu(in);
        storeu(out, f(v) * v);
        for (std::size_t j = 0; i + j < n; ++j)
            y[i + j] = out[j];
        ++since;
    }
    if (group != 0)
        advance(since);
}

// The adding batch's dispatch on the stride (strides 3 and 4 unrolled), then the block's rest.
template <class F>
void sin_times_adding(F f, const double* x, double* y, std::size_t n, panel_chain::Chain& chain, int group)
{
    panel_chain::Chain c = chain;
    int stride = panel_chain::stride(static_cast<int>((n + kLanes - 1) / kLanes), c.m);
    if (stride == 4)
        over_lanes_adding<4>(f, x, y, n, c, stride, group);
    else if (stride == 3)
        over_lanes_adding<3>(f, x, y, n, c, stride, group);
    else
        over_lanes_adding<0>(f, x, y, n, c, stride, group);
    if (group != 0)
        panel_chain::advance(c, c.m);
    chain = c;
}

// The sine replaced by the argument itself (values x * x): the loop's time without any sine.
V bare(V v)
{
    return v;
}

}  // namespace

// Defines the unit's batch name from the library's vector function f.
#define ANCHOR_BATCH(name, f)                                        \
    void ANCHOR(name)(const double* x, double* y, std::size_t n)     \
    {                                                                \
        over_lanes([](V v) { return f(v); }, x, y, n);               \
    }

// Defines the unit's adding sine-times form from the library's vector sine f.
#define ANCHOR_ADDING(name, f)                                                                            \
    void ANCHOR(name)(const double* x, double* y, std::size_t n, panel_chain::Chain& chain, int group) \
    {                                                                                                     \
        sin_times_adding([](V v) { return f(v); }, x, y, n, chain, group);                               \
    }

ANCHOR_ADDING(bare_times_adding, bare)
#if defined(SIMPSON_BENCH_MVEC)
ANCHOR_BATCH(mvec_exp, MVEC_EXP)
ANCHOR_BATCH(mvec_sin, MVEC_SIN)
ANCHOR_ADDING(mvec_sin_times_adding, MVEC_SIN)
#endif
#if defined(SIMPSON_BENCH_SLEEF)
ANCHOR_BATCH(sleef_exp, SLEEF_EXP)
ANCHOR_BATCH(sleef_sin, SLEEF_SIN)
ANCHOR_ADDING(sleef_sin_times_adding, SLEEF_SIN)
#endif

}  // namespace anchors
