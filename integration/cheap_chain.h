// The chain of the cheap functions, 2 and 3: each panel's values computed next to its additions, 8 panels at a time in the vector lanes.
#pragma once

#include <cstdint>

#include "integration/block_values.h"
#include "integration/blocks.h"
#include "integration/grid.h"
#include "integration/integrands.h"
#include "integration/lanes.h"
#include "integration/progress.h"
#include "integration/shortcuts.h"

namespace simpson::detail {

// Returns sum with the panel of left end x of function k added: left end, middle times 4, right end.
template <int k>
[[gnu::always_inline]] inline double add_cheap_panel(double sum, double x)
{
    using F = integrands::Integrand<k>;
    double y;
    F::value(x, y);
    double t1 = y + sum;
    F::value(x + h, y);
    double t2 = y * 4.0 + t1;
    F::value(width + x, y);
    return y + t2;
}

// Returns sum with panels p0 .. p0 + m - 1 of a cheap function added, each value computed where
// it is added: the processor computes the next panels' values while the additions wait on each
// other.
template <int k>
double add_cheap(double sum, double x1, std::int64_t p0, int m)
{
    if (p0 + m <= kExact) {
        // Every p0 + j is below 2^53: base + j is that panel's number, exactly.
        double base = static_cast<double>(p0);
        for (int j = 0; j < m; ++j) {
            double x;
            left_end_of(base + j, x1, x);
            sum = add_cheap_panel<k>(sum, x);
        }
        return sum;
    }
    for (int j = 0; j < m; ++j)
        sum = add_cheap_panel<k>(sum, left_end(x1, p0 + j));
    return sum;
}

#if defined(SIMPSON_X86_LANES)
// Returns sum with 8 panels added in order, their values parked in v: the left ends' at [0, 8), the
// middles' (times 4) at [8, 16), the right ends' at [16, 24).
[[gnu::always_inline]] inline double add_parked(double sum, const double* v)
{
    for (int q = 0; q < 8; ++q) {
        double t1 = v[q] + sum;
        double t2 = v[8 + q] + t1;
        sum = v[16 + q] + t2;
    }
    return sum;
}

// Parks the values of the panels whose left ends are the lanes of left, as add_parked reads them
// (lane q of vector half at v[half + q]).
template <int k, class Lanes>
[[gnu::always_inline]] inline void park_values(const Lanes& left, double* v)
{
    using F = integrands::Integrand<k>;
    Lanes y;
    F::value(left, y);
    __builtin_memcpy(v, &y, sizeof y);
    F::value(left + h, y);
    y = y * 4.0;
    __builtin_memcpy(v + 8, &y, sizeof y);
    F::value(width + left, y);
    __builtin_memcpy(v + 16, &y, sizeof y);
}

// add_cheap where every p0 + j is below 2^53 (base is p0), 8 panels at a time: their points and
// values in vector lanes, parked in a small array, then their additions, in order. The processor
// forms the next 8 panels' values while these additions wait on each other, and the values take a
// few vector operations where add_cheap takes a scalar one for every lane.
template <int k>
[[gnu::target("avx512f")]] double add_cheap_avx512(double sum, double x1, double base, int m)
{
    alignas(64) double v[3 * 8];
    int j = 0;
    for (; j + 8 <= m; j += 8) {
        __m512d left;
        lefts_avx512(x1, base, j, left);
        park_values<k>(left, v);
        sum = add_parked(sum, v);
    }
    // The vector registers' upper halves cleared before the scalar code: GCC leaves them set on
    // this tail call, and every legacy SSE addition after it would then be slower.
    _mm256_zeroupper();
    return add_cheap<k>(sum, x1, static_cast<std::int64_t>(base) + j, m - j);
}

// add_cheap_avx512 on the AVX2 unit, for processors without AVX-512: the same 8-panel groups, each
// formed as two halves of 4 lanes.
template <int k>
[[gnu::target("avx2")]] double add_cheap_avx2(double sum, double x1, double base, int m)
{
    const __m256d lane = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    alignas(32) double v[3 * 8];
    int j = 0;
    for (; j + 8 <= m; j += 8) {
        for (int half = 0; half < 8; half += 4) {
            // base + (j + lane) is that panel's number, exactly, as base + j is in add_cheap
            __m256d panel = base + (static_cast<double>(j + half) + lane);
            __m256d left;
            left_end_of(panel, x1, left);
            park_values<k>(left, v + half);
        }
        sum = add_parked(sum, v);
    }
    // As in add_cheap_avx512: the upper halves cleared before the scalar code.
    _mm256_zeroupper();
    return add_cheap<k>(sum, x1, static_cast<std::int64_t>(base) + j, m - j);
}
#endif

// Returns sum with the span's panels of function 2 or 3 added, each value computed where it is
// added (see add_cheap); with shortcuts, function 2's sum stops at the first boundary of 16 blocks
// from which no later panel can change it (see final_sum_2).
template <int k>
double sum_cheap(double sum, const Span& span, [[maybe_unused]] vector_math::Path path, bool shortcuts,
                 Reporter& reporter)
{
    for (std::int64_t b = 0, blocks = span.blocks(); b < blocks; ++b) {
        int m = span.size(b);
        std::int64_t p0 = span.first(b);
#if defined(SIMPSON_X86_LANES)
        if (path == vector_math::Path::avx512 && p0 + m <= kExact)
            sum = add_cheap_avx512<k>(sum, span.x1, static_cast<double>(p0), m);
        else if (path == vector_math::Path::avx2 && p0 + m <= kExact)
            sum = add_cheap_avx2<k>(sum, span.x1, static_cast<double>(p0), m);
        else
#endif
            sum = add_cheap<k>(sum, span.x1, p0, m);
        // Asked every 16 blocks: the question costs about as much as a few panels.
        if (k == 2 && shortcuts && (b & 15) == 15 && b + 1 < blocks &&
            final_sum_2(sum, left_end(span.x1, p0 + m)))
            break;
        reporter.reached(p0 + m);
    }
    return sum;
}

}  // namespace simpson::detail
