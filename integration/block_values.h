// A block's values for each integrand: the integrands' loops over arrays on each vector unit, and the batch exp and sine around them.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "crmath/chain.h"
#include "crmath/crmath.h"
#include "integration/blocks.h"
#include "integration/grid.h"
#include "integration/integrands.h"
#include "integration/lanes.h"

namespace simpson::detail {

using integrands::Integrand;

// The loops over a block's arrays: function 2 or 3 whole, what functions 1 and 5 do before and
// after exp, and the middles' product by 4 (on its own or as the last step of a loop).
enum class Loop { values, weighted_values, arguments, finish, weighted_finish, weights };

// Runs loop kLoop of function k over x[j] and v[j] for j < count; the compiler spreads it over the
// vector unit it is built for, whose lanes round each operation as the scalar unit does.
template <Loop kLoop, int k>
[[gnu::always_inline]] inline void loop_here(const double* x, double* v, int count)
{
    for (int j = 0; j < count; ++j) {
        if constexpr (kLoop == Loop::values) {
            Integrand<k>::value(x[j], v[j]);
        } else if constexpr (kLoop == Loop::weighted_values) {
            double y;
            Integrand<k>::value(x[j], y);
            v[j] = y * 4.0;
        } else if constexpr (kLoop == Loop::arguments) {
            Integrand<k>::argument(x[j], v[j]);
        } else if constexpr (kLoop == Loop::finish) {
            double e = v[j];
            Integrand<k>::finish(e, x[j], v[j]);
        } else if constexpr (kLoop == Loop::weighted_finish) {
            double y;
            Integrand<k>::finish(v[j], x[j], y);
            v[j] = y * 4.0;
        } else {
            v[j] = v[j] * 4.0;
        }
    }
}

#if defined(SIMPSON_X86_LANES)
// The same loops on the wider vector units (function 2 is bound by its divisions: there they keep
// up with the sum).
template <Loop kLoop, int k>
[[gnu::target("avx2")]] void loop_avx2(const double* x, double* v, int count)
{
    loop_here<kLoop, k>(x, v, count);
}

template <Loop kLoop, int k>
[[gnu::target("avx512f")]] void loop_avx512(const double* x, double* v, int count)
{
    loop_here<kLoop, k>(x, v, count);
}
#endif

// Runs loop kLoop of function k over x[j] and v[j] for j < count on path's vector unit.
template <Loop kLoop, int k>
void run_loop(const double* x, double* v, int count, [[maybe_unused]] vector_math::Path path)
{
#if defined(SIMPSON_X86_LANES)
    if (path == vector_math::Path::avx512)
        return loop_avx512<kLoop, k>(x, v, count);
    if (path == vector_math::Path::avx2)
        return loop_avx2<kLoop, k>(x, v, count);
#endif
    loop_here<kLoop, k>(x, v, count);
}

// Runs loop kPlain of function k over x[j] and v[j] for j < count, the values of a block of m
// panels (count > 2m), and kWeighted instead over its middles (j in [m, 2m)).
template <Loop kPlain, Loop kWeighted, int k>
void block_loop(const double* x, double* v, int count, int m, vector_math::Path path)
{
    run_loop<kPlain, k>(x, v, m, path);
    run_loop<kWeighted, k>(x + m, v + m, m, path);
    run_loop<kPlain, k>(x + 2 * m, v + 2 * m, count - 2 * m, path);
}

// The batch exp and sine times x of a path, as they are.
struct Batches {
    vector_math::Path path;

    void exp(const double* x, double* y, std::size_t n) const { vector_math::exp_batch(x, y, n, path); }
    void sin_times(const double* x, double* y, std::size_t n, vector_math::Arguments a) const
    {
        vector_math::sin_times_batch(x, y, n, path, a);
    }
};

// The batch exp and sine times x of a path adding chain's panels while they compute.
struct AddingBatches {
    vector_math::Path path;
    panel_chain::Chain& chain;

    void exp(const double* x, double* y, std::size_t n) const { vector_math::exp_batch_adding(x, y, n, path, chain); }
    void sin_times(const double* x, double* y, std::size_t n, vector_math::Arguments a) const
    {
        vector_math::sin_times_batch_adding(x, y, n, path, chain, a);
    }
};

// Returns what the batch sine may take for granted of the count points x of a block, laid out as
// Block's values: every point lies between the first left end, x[0], and the last right end,
// x[count - 1] (ends and middles are non-decreasing in the panel, and a middle lies between its
// panel's ends), so with both finite and at most 2^27 in magnitude, so is every point, and the
// sine leaves out two of its vector operations.
inline vector_math::Arguments block_arguments(const double* x, int count)
{
    constexpr double limit = 0x1p27;
    bool moderate = std::fabs(x[0]) <= limit && std::fabs(x[count - 1]) <= limit;
    return moderate ? vector_math::Arguments::moderate : vector_math::Arguments::any;
}

// Sets v[j] for j < count to the values at x[j] of a block of m panels of function k, k one of the
// functions of exp or sin, through batches; the integrands' own operations come before and after
// the batch, in their order.
template <int k, class Batch>
void transcendental_values(const double* x, double* v, int count, int m, const Batch& batch)
{
    static_assert(integrands::transcendental<k>);
    auto n = static_cast<std::size_t>(count);
    if constexpr (k == 4) {
        // The product by x is taken as each vector of sines is stored.
        batch.sin_times(x, v, n, block_arguments(x, count));
        run_loop<Loop::weights, 4>(nullptr, v + m, m, batch.path);
    } else {
        run_loop<Loop::arguments, k>(x, v, count, batch.path);
        batch.exp(v, v, n);
        block_loop<Loop::finish, Loop::weighted_finish, k>(x, v, count, m, batch.path);
    }
}

#if defined(SIMPSON_X86_LANES)
// Sets left to the left ends of panels p0 + j .. p0 + j + 7 (base is p0), where p0 + j + lane is
// below 2^53: base + (j + lane) is then that panel's number, exactly.
[[gnu::target("avx512f"), gnu::always_inline]] inline void lefts_avx512(double x1, double base, int j, __m512d& left)
{
    const __m512d lane = _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0);
    __m512d panel = base + (static_cast<double>(j) + lane);
    left_end_of(panel, x1, left);
}

// Sets v and right to function k's (2 or 3) values for panels p0 .. p0 + m - 1 from x1, laid out as
// a Block's without shared ends, where every p0 + j is below 2^53 (base is p0), 8 panels to a
// vector, without storing the points first.
template <int k>
[[gnu::target("avx512f")]] void cheap_values_avx512(double x1, double base, int m, double* v, Index* right)
{
    for (int j = 0; j < m; j += 8) {
        __m512d left;
        lefts_avx512(x1, base, j, left);
        auto lanes = static_cast<__mmask8>(m - j >= 8 ? 0xff : (1u << (m - j)) - 1);
        __m512d y;
        Integrand<k>::value(left, y);
        _mm512_mask_storeu_pd(v + j, lanes, y);
        Integrand<k>::value(left + h, y);
        _mm512_mask_storeu_pd(v + m + j, lanes, y * 4.0);
        Integrand<k>::value(width + left, y);
        _mm512_mask_storeu_pd(v + 2 * m + j, lanes, y);
    }
    for (int j = 0; j < m; ++j)
        right[j] = static_cast<Index>(2 * m + j);
}

// Stores the values of function k (2 or 3) of the panels whose left ends are the lanes of left, a
// Block's of m panels without shared ends from panel j on: the left ends', the middles' and the
// right ends' vectors, in that order.
template <int k>
[[gnu::target("avx2"), gnu::always_inline]] inline void cheap_lanes_avx2(__m256d left, int m, int j, double* v)
{
    __m256d y;
    Integrand<k>::value(left, y);
    _mm256_storeu_pd(v + j, y);
    Integrand<k>::value(left + h, y);
    _mm256_storeu_pd(v + m + j, y * 4.0);
    Integrand<k>::value(width + left, y);
    _mm256_storeu_pd(v + 2 * m + j, y);
}

// cheap_values_avx512 on the AVX2 unit, 4 panels to a vector, every store a whole vector (masked
// stores are slow on some of these processors). The last vector, partly past the panels, goes
// first: its left ends' lanes past them fall on the first middles and its middles' on the first
// right ends, which its own later stores or the whole vectors after it write again, and its right
// ends' lanes past the panels on the room after the values.
template <int k>
[[gnu::target("avx2")]] void cheap_values_avx2(double x1, double base, int m, double* v, Index* right)
{
    const __m256d lane = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    __m256d left;
    // base + (j + lane) is panel j's number, exactly
    int whole = m & ~3;
    if (whole < m) {
        left_end_of(base + (static_cast<double>(whole) + lane), x1, left);
        cheap_lanes_avx2<k>(left, m, whole, v);
    }
    for (int j = 0; j < whole; j += 4) {
        left_end_of(base + (static_cast<double>(j) + lane), x1, left);
        cheap_lanes_avx2<k>(left, m, j, v);
    }
    for (int j = 0; j < m; ++j)
        right[j] = static_cast<Index>(2 * m + j);
}
#endif

// Sets v and right to function k's (2 or 3) values for panels p0 .. p0 + m - 1 from x1, laid out
// as a Block's without shared ends (right[j] = 2m + j), x serving for their points where they are
// stored first; v and x have room for 8 doubles past the 3m values, which may be written over.
// Returns the number of values.
template <int k>
int cheap_values(double x1, std::int64_t p0, int m, double* x, double* v, Index* right, vector_math::Path path)
{
    static_assert(!integrands::transcendental<k>);
#if defined(SIMPSON_X86_LANES)
    if (path == vector_math::Path::avx512 && p0 + m <= kExact) {
        cheap_values_avx512<k>(x1, static_cast<double>(p0), m, v, right);
        return 3 * m;
    }
    if (path == vector_math::Path::avx2 && p0 + m <= kExact) {
        cheap_values_avx2<k>(x1, static_cast<double>(p0), m, v, right);
        return 3 * m;
    }
#endif
    int count = block_points_at(x1, p0, m, false, path, x, right);
    block_loop<Loop::values, Loop::weighted_values, k>(x, v, count, m, path);
    return count;
}

// Sets block to function k's (1, 4 or 5) values for panels p0 .. p0 + m - 1 from x1, the middles'
// times 4. The operations are those of the integrands, in their order; exp and sin come from the
// batch forms, which give the bits of cr_exp and cr_sin on every path.
template <int k>
void evaluate_block(double x1, std::int64_t p0, int m, Block& block, vector_math::Path path)
{
    static_assert(integrands::transcendental<k>, "the cheap functions' values go with their additions");
    Points points;
    block_points(x1, p0, m, true, path, points, block);
    transcendental_values<k>(points.x, block.v, block.count, m, Batches{path});
}

}  // namespace simpson::detail
