#include "integration/simpson.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <system_error>
#include <thread>

#include "integration/integrands.h"
#include "integration/panel_chain.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

// The sum runs through the panels in order, three additions per panel in a fixed order; they form
// one chain of dependent additions, and everything else is arranged around it:
// - the values of functions 1, 4 and 5 are computed a block of panels at a time (64 panels; 256
//   for function 4's passes of four such blocks or more), on the vector paths of exp and sin where
//   there are any, while the previous block's panels are added, a few panels after each vector of
//   values; a short pass of function 1 or 5, one block long, is cut into two half blocks for this;
// - functions 2 and 3, whose values take a few operations, compute them 8 panels at a time in the
//   vector lanes (AVX-512 or AVX2) next to those panels' additions, or one panel at a time on the
//   scalar path;
// - a block holds its middles' values already times 4, so that the chain has only additions;
// - a value shared by two panels (a right end bit for bit the next left end) is computed once;
// - on request a second thread computes blocks ahead into a small ring, and the summing thread
//   computes blocks too whenever the next one is not ready yet;
// - panels whose values provably leave the sum as it is are not computed at all;
// - up to four short passes asked for together have their chains run side by side in one loop.
// Whoever computes a block, it holds the same bits, and the additions are the same.

namespace {

using panel_chain::Index;
using simpson::block_panels;
using simpson::Helper;
using simpson::Options;
using vector_math::Path;

constexpr double h = 0.05;
// 2.0 * h is exactly the double nearest 0.1.
constexpr double width = 2.0 * h;
constexpr double inf = std::numeric_limits<double>::infinity();

// Integers up to 2^53 convert to double exactly.
constexpr std::int64_t kExact = std::int64_t{1} << 53;

// Returns the left end of panel p: x = (i * h) + x1 with the step index i = 2p. Doubling is exact
// in double, so this is i converted to double without forming 2p in an integer that could
// overflow. Non-decreasing in p: every step rounds monotonically and h > 0.
double left_end(double x1, std::int64_t p)
{
    double i = 2.0 * static_cast<double>(p);
    return (i * h) + x1;
}

// Returns the right end of panel p, taken from that panel's left end (not the next panel's).
double right_end(double x1, std::int64_t p)
{
    return width + left_end(x1, p);
}

// Tells whether the integrand of function k is computed through the batch exp or sin, whose
// values cost enough that a point shared by two panels is worth computing once.
template <int k>
constexpr bool reuses = k == 1 || k == 4 || k == 5;

// The values of a block of m panels, the middles' already times 4: at the left ends at [0, m), the
// middles at [m, 2m), then at the right ends that are not bit for bit the next panel's left end, in
// order. Panel j's right end value is at right[j]: where the right end equals the next left end,
// that one's value, since the integrand is a pure function of its argument.
struct Block {
    double v[3 * block_panels];
    Index right[block_panels];
    int count;  // points in v
};

static_assert(3 * block_panels <= 65536, "Block::right indexes v in 16 bits");
static_assert(block_panels % 8 == 0, "the vector points write right[] 8 panels at a time");

// Panels per block where a pass has no need of longer blocks.
constexpr int kShortBlock = 64;

// Returns the panels per block of a pass of function k over live panels. The sine's blocks cost
// something each (the batch call, a last vector partly empty, a few loop exits mispredicted): on
// passes of function 4 over 10^7 panels, blocks of 256 panels took 6% less time than blocks of
// 64 (512: no less than 256). A pass computes its first block before adding any panel, so shorter
// passes keep the short blocks.
template <int k>
int panels_per_block(std::int64_t live)
{
    return k == 4 && live >= 4 * block_panels ? block_panels : kShortBlock;
}

// The points of a block, laid out as Block's values, and room for one vector's store past them.
struct Points {
    double x[3 * block_panels + 8];
};

// Sets x to the left ends and middles of panels p0 .. p0 + m - 1.
[[gnu::always_inline]] inline void lefts_and_middles(double x1, std::int64_t p0, int m, double* x)
{
    if (p0 + m <= kExact) {
        // Every p0 + j is below 2^53: base + j is it, converted exactly.
        double base = static_cast<double>(p0);
        for (int j = 0; j < m; ++j) {
            double left = ((2.0 * (base + j)) * h) + x1;
            x[j] = left;
            x[m + j] = left + h;
        }
    } else {
        for (int j = 0; j < m; ++j) {
            double left = left_end(x1, p0 + j);
            x[j] = left;
            x[m + j] = left + h;
        }
    }
}

// Sets x[2m ..] to the right ends of m panels whose left ends are x[0 .. m), leaving out those bit
// for bit the next left end, and right to where each right end's value will be; returns the
// number of points.
int shared_rights(double* x, Index* right, int m)
{
    int d = 2 * m;
    // Written everywhere, kept only where it differs: no branch on data, which would be
    // mispredicted on about a third of the panels.
    for (int j = 0; j + 1 < m; ++j) {
        double r = width + x[j];
        x[d] = r;
        unsigned keep = std::bit_cast<std::uint64_t>(r) != std::bit_cast<std::uint64_t>(x[j + 1]);
        unsigned next = static_cast<unsigned>(j + 1);
        // now keep is 1 where the right end needs its own value, else 0
        right[j] = static_cast<Index>(next ^ ((next ^ static_cast<unsigned>(d)) & (0u - keep)));
        d += static_cast<int>(keep);
    }
    x[d] = width + x[m - 1];
    right[m - 1] = static_cast<Index>(d);
    return d + 1;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define SIMPSON_WIDE_POINTS 1
// The state of shared_points_avx512 between groups of 8 panels.
struct PointsState {
    __m512d i;          // the step indices 2 (p0 + j) of the group's panels, exactly
    __m512d left;       // the group's left ends
    __m512i following;  // j + 1 .. j + 8
    int d;              // the slot of the next kept right end
};

// Stores the points of panels j .. j + 7 of shared_points_avx512, their lanes in the block in
// lanes, those whose right end has a next left end in the block in paired, and advances s.
[[gnu::target("avx512f"), gnu::always_inline]] inline void shared_points_group(PointsState& s, double x1, int m,
                                                                             int j, __mmask8 lanes, __mmask8 paired,
                                                                             double* x, Index* right)
{
    const __m512d step = _mm512_set1_pd(h);
    const __m512i lane_index = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    s.i = _mm512_add_pd(s.i, _mm512_set1_pd(16.0));
    __m512d later = _mm512_add_pd(_mm512_mul_pd(s.i, step), _mm512_set1_pd(x1));
    // now later holds the left ends of panels j + 8 .. j + 15 (past m: never stored)
    __m512d next = _mm512_castsi512_pd(
        _mm512_maskz_alignr_epi64(0xff, _mm512_castpd_si512(later), _mm512_castpd_si512(s.left), 1));
    _mm512_mask_storeu_pd(x + j, lanes, s.left);
    _mm512_mask_storeu_pd(x + m + j, lanes, _mm512_add_pd(s.left, step));
    __m512d r = _mm512_add_pd(_mm512_set1_pd(width), s.left);
    __mmask8 keep = _mm512_mask_cmpneq_epi64_mask(paired, _mm512_castpd_si512(r), _mm512_castpd_si512(next));
    // A whole vector is stored (Points has room for it past the last point): its lanes past the
    // kept ones are written over by the next panels' right ends or never read.
    _mm512_storeu_pd(x + s.d, _mm512_maskz_compress_pd(keep, r));
    // now the kept right ends of these panels are at x[d .. d + kept), in order
    __m512i own = _mm512_maskz_expand_epi64(keep, _mm512_add_epi64(lane_index, _mm512_set1_epi64(s.d)));
    __m512i index = _mm512_mask_blend_epi64(keep, s.following, own);
    // Eight indices at right + j, j + 8 <= block_panels: the lanes past the block's panels are set
    // later or never read.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + j), _mm512_maskz_cvtepi64_epi16(0xff, index));
    s.d += __builtin_popcount(keep);
    s.following = _mm512_add_epi64(s.following, _mm512_set1_epi64(8));
    s.left = later;
}

// The points of a block with shared ends, 8 panels to a vector, where every p0 + j is below 2^53
// (base is p0): each left end as lefts_and_middles computes it, its step index 2.0 * (p0 + j)
// counted up by 16 a vector (exact: even integers below 2^54), and each vector's next left ends
// taken from its own lanes and the next vector's first. The right ends kept are packed by the
// compress instruction; each panel's index is its slot among them or j + 1.
[[gnu::target("avx512f")]] int shared_points_avx512(double x1, double base, int m, double* x, Index* right)
{
    PointsState s;
    s.i = _mm512_add_pd(_mm512_set1_pd(2.0 * base), _mm512_set_pd(14.0, 12.0, 10.0, 8.0, 6.0, 4.0, 2.0, 0.0));
    s.left = _mm512_add_pd(_mm512_mul_pd(s.i, _mm512_set1_pd(h)), _mm512_set1_pd(x1));
    s.following = _mm512_set_epi64(8, 7, 6, 5, 4, 3, 2, 1);
    s.d = 2 * m;
    // Every group but the last has all its lanes in the block and paired: no mask to form.
    int j = 0;
    for (; j + 8 < m; j += 8)
        shared_points_group(s, x1, m, j, 0xff, 0xff, x, right);
    // The last panel's right end has no next left end in the block.
    shared_points_group(s, x1, m, j, static_cast<__mmask8>((1u << (m - j)) - 1),
                        static_cast<__mmask8>((1u << (m - 1 - j)) - 1), x, right);
    // The last left end once more, as above, rather than read back from a masked store.
    double last = ((2.0 * (base + (m - 1))) * h) + x1;
    x[s.d] = width + last;
    right[m - 1] = static_cast<Index>(s.d);
    return s.d + 1;
}
#endif

// Sets points to the points of panels p0 .. p0 + m - 1 and block's right indices; with share, a
// right end that is bit for bit the next panel's left end is not stored again.
template <bool share>
void block_points(double x1, std::int64_t p0, int m, Points& points, Block& block, [[maybe_unused]] Path path)
{
    double* x = points.x;
    if constexpr (share) {
#if defined(SIMPSON_WIDE_POINTS)
        if (path == Path::avx512 && p0 + m <= kExact) {
            block.count = shared_points_avx512(x1, static_cast<double>(p0), m, x, block.right);
            return;
        }
#endif
        lefts_and_middles(x1, p0, m, x);
        block.count = shared_rights(x, block.right, m);
        return;
    }
    lefts_and_middles(x1, p0, m, x);
    int d = 2 * m;
    for (int j = 0; j < m; ++j) {
        x[d] = width + x[j];
        block.right[j] = static_cast<Index>(d);
        ++d;
    }
    block.count = d;
}

// Returns function 2 at x, in the integrand's operations.
[[gnu::always_inline]] inline double quotient(double x)
{
    double d = x * x;
    d = d + 1.0;
    return 4.0 / d;
}

// Sets v[j] to function 2 at x[j] for j < count; the compiler spreads the loop over the vector
// unit it is built for, whose lanes round each operation as the scalar unit does.
[[gnu::always_inline]] inline void quotients_here(const double* x, double* v, int count)
{
    for (int j = 0; j < count; ++j)
        v[j] = quotient(x[j]);
}

// Sets v[j] to function 2's value at x[j] times 4, for j < count (the middles' values).
[[gnu::always_inline]] inline void weighted_quotients_here(const double* x, double* v, int count)
{
    for (int j = 0; j < count; ++j)
        v[j] = quotient(x[j]) * 4.0;
}

// The batch exp and sine times x of a path, as they are.
struct Batches {
    Path path;

    void exp(const double* x, double* y, std::size_t n) const { vector_math::exp_batch(x, y, n, path); }
    void sin_times(const double* x, double* y, std::size_t n, vector_math::Arguments a) const
    {
        vector_math::sin_times_batch(x, y, n, path, a);
    }
};

// The batch exp and sine times x of a path adding chain's panels while they compute.
struct AddingBatches {
    Path path;
    panel_chain::Chain& chain;

    void exp(const double* x, double* y, std::size_t n) const { vector_math::exp_batch_adding(x, y, n, path, chain); }
    void sin_times(const double* x, double* y, std::size_t n, vector_math::Arguments a) const
    {
        vector_math::sin_times_batch_adding(x, y, n, path, chain, a);
    }
};

// Sets v[j] to the argument function k, 1 or 5, passes to exp at x[j], for j < count.
template <int k>
[[gnu::always_inline]] inline void arguments_here(const double* x, double* v, int count)
{
    if constexpr (k == 1) {
        for (int j = 0; j < count; ++j)
            v[j] = -x[j];
    } else if constexpr (k == 5) {
        for (int j = 0; j < count; ++j) {
            double a = (-x[j]) * x[j];
            v[j] = a / 2.0;
        }
    }
}

// Returns function k's value at x from e, the value of exp there.
template <int k>
[[gnu::always_inline]] inline double finished(double e, double x)
{
    if constexpr (k == 5) {
        // The square root is correctly rounded: the same double wherever it is taken.
        const double root = std::sqrt(6.283184);
        double t = e * 10.0;
        return t / root;
    } else {
        return e * x;
    }
}

// Sets v[j] from the value of exp in v[j] to function k's value at x[j], for j < count.
template <int k>
[[gnu::always_inline]] inline void finish_here(const double* x, double* v, int count)
{
    for (int j = 0; j < count; ++j)
        v[j] = finished<k>(v[j], x[j]);
}

// finish_here for the middles: each value then times 4.
template <int k>
[[gnu::always_inline]] inline void weighted_finish_here(const double* x, double* v, int count)
{
    for (int j = 0; j < count; ++j)
        v[j] = finished<k>(v[j], x[j]) * 4.0;
}

// The integrands' loops over arrays: function 2 whole, what functions 1 and 5 do before and after
// exp, and the middles' product by 4 (on its own or as the last step of a loop).
enum class Loop { quotients, weighted_quotients, arguments, finish, weighted_finish, weights };

// Runs loop kLoop of function k over x[j] and v[j] for j < count.
template <Loop kLoop, int k>
[[gnu::always_inline]] inline void loop_here(const double* x, double* v, int count)
{
    if constexpr (kLoop == Loop::quotients)
        quotients_here(x, v, count);
    else if constexpr (kLoop == Loop::weighted_quotients)
        weighted_quotients_here(x, v, count);
    else if constexpr (kLoop == Loop::arguments)
        arguments_here<k>(x, v, count);
    else if constexpr (kLoop == Loop::finish)
        finish_here<k>(x, v, count);
    else if constexpr (kLoop == Loop::weighted_finish)
        weighted_finish_here<k>(x, v, count);
    else
        for (int j = 0; j < count; ++j)
            v[j] = v[j] * 4.0;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SIMPSON_WIDE_LOOPS 1
// The same loops on the wider vector units, whose lanes round each operation as the scalar unit
// does (function 2 is bound by its divisions: there they keep up with the sum).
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
void run_loop(const double* x, double* v, int count, [[maybe_unused]] Path path)
{
#if defined(SIMPSON_WIDE_LOOPS)
    if (path == Path::avx512)
        return loop_avx512<kLoop, k>(x, v, count);
    if (path == Path::avx2)
        return loop_avx2<kLoop, k>(x, v, count);
#endif
    loop_here<kLoop, k>(x, v, count);
}

// Runs loop kPlain of function k over x[j] and v[j] for j < count, the values of a block of m
// panels (count > 2m), and kWeighted instead over its middles (j in [m, 2m)).
template <Loop kPlain, Loop kWeighted, int k>
void block_loop(const double* x, double* v, int count, int m, Path path)
{
    run_loop<kPlain, k>(x, v, m, path);
    run_loop<kWeighted, k>(x + m, v + m, m, path);
    run_loop<kPlain, k>(x + 2 * m, v + 2 * m, count - 2 * m, path);
}

// Sets v[j] for j < count to the values at x[j] of a block of m panels of function 2.
void block_quotients(const double* x, double* v, int count, int m, Path path)
{
    block_loop<Loop::quotients, Loop::weighted_quotients, 2>(x, v, count, m, path);
}

// Returns what the batch sine may take for granted of the count points x of a block, laid out as
// Block's values: every point lies between the first left end, x[0], and the last right end,
// x[count - 1] (ends and middles are non-decreasing in the panel, and a middle lies between its
// panel's ends), so with both finite and at most 2^27 in magnitude, so is every point. The sine
// then leaves out two of its vector operations: function 4 over 10^7 panels took 1.42 times the
// chain against 1.445 (least of 15 alternating runs).
vector_math::Arguments block_arguments(const double* x, int count)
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
    auto n = static_cast<std::size_t>(count);
    if constexpr (k == 4) {
        // The product by x is taken as each vector of sines is stored.
        batch.sin_times(x, v, n, block_arguments(x, count));
        run_loop<Loop::weights, 4>(nullptr, v + m, m, batch.path);
    } else {
        static_assert(k == 1 || k == 5);
        run_loop<Loop::arguments, k>(x, v, count, batch.path);
        batch.exp(v, v, n);
        block_loop<Loop::finish, Loop::weighted_finish, k>(x, v, count, m, batch.path);
    }
}

// Sets v[j] for j < count to the values at x[j] of a block of m panels of function k, k not 2 (see
// block_quotients). The operations are those of the integrands, in their order; exp and sin come
// from the batch forms, which give the bits of cr_exp and cr_sin on every path.
template <int k>
void block_values(const double* x, double* v, int count, int m, Path path)
{
    static_assert(k != 2);
    if constexpr (k == 3) {
        for (int j = 0; j < count; ++j) {
            double d = x[j] * x[j];
            v[j] = d - 2.0;
        }
        run_loop<Loop::weights, 3>(nullptr, v + m, m, path);
    } else {
        transcendental_values<k>(x, v, count, m, Batches{path});
    }
}

#if defined(SIMPSON_WIDE_POINTS)
// Returns the left ends of panels p0 + j .. p0 + j + 7 (base is p0), each as lefts_and_middles
// forms it where p0 + j + lane is below 2^53: base + (j + lane) is then exact, as base + j is there.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512d lefts_avx512(double x1, double base, int j)
{
    const __m512d lane = _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0);
    __m512d index = _mm512_add_pd(_mm512_set1_pd(base), _mm512_add_pd(_mm512_set1_pd(j), lane));
    __m512d i = _mm512_mul_pd(_mm512_set1_pd(2.0), index);
    return _mm512_add_pd(_mm512_mul_pd(i, _mm512_set1_pd(h)), _mm512_set1_pd(x1));
}

// Returns cheap_value<k> of each lane of x.
template <int k>
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512d cheap_values(__m512d x)
{
    __m512d d = _mm512_mul_pd(x, x);
    if constexpr (k == 2)
        return _mm512_div_pd(_mm512_set1_pd(4.0), _mm512_add_pd(d, _mm512_set1_pd(1.0)));
    else
        return _mm512_sub_pd(d, _mm512_set1_pd(2.0));
}

// Sets block to function 2's values for panels p0 .. p0 + m - 1 from x1, where every p0 + j is
// below 2^53 (base is p0), 8 panels to a vector: the points as lefts_and_middles and block_points
// form them, each quotient as quotients_here forms it (the middles' then times 4), without
// storing the points first.
[[gnu::target("avx512f")]] void quotient_block_avx512(double x1, double base, int m, Block& block)
{
    const __m512d four = _mm512_set1_pd(4.0);
    const __m512d step = _mm512_set1_pd(h);
    const __m512d w = _mm512_set1_pd(width);
    double* v = block.v;
    for (int j = 0; j < m; j += 8) {
        __m512d left = lefts_avx512(x1, base, j);
        auto lanes = static_cast<__mmask8>(m - j >= 8 ? 0xff : (1u << (m - j)) - 1);
        _mm512_mask_storeu_pd(v + j, lanes, cheap_values<2>(left));
        _mm512_mask_storeu_pd(v + m + j, lanes, _mm512_mul_pd(cheap_values<2>(_mm512_add_pd(left, step)), four));
        _mm512_mask_storeu_pd(v + 2 * m + j, lanes, cheap_values<2>(_mm512_add_pd(w, left)));
    }
    for (int j = 0; j < m; ++j)
        block.right[j] = static_cast<Index>(2 * m + j);
    block.count = 3 * m;
}
#endif

// Sets block to function k's values for panels p0 .. p0 + m - 1 from x1, the middles' times 4.
template <int k>
void evaluate_block(double x1, std::int64_t p0, int m, Block& block, Path path)
{
#if defined(SIMPSON_WIDE_POINTS)
    if (k == 2 && path == Path::avx512 && p0 + m <= kExact)
        return quotient_block_avx512(x1, static_cast<double>(p0), m, block);
#endif
    Points points;
    block_points<reuses<k>>(x1, p0, m, points, block, path);
    if constexpr (k == 2) {
        block_quotients(points.x, block.v, block.count, m, path);
    } else {
        block_values<k>(points.x, block.v, block.count, m, path);
    }
}

// Returns sum with panels j0 .. j1 - 1 of a block of m panels added, in panel_chain's order.
double add_panels(double sum, const Block& block, int m, int j0, int j1)
{
    panel_chain::Chain chain{sum, block.v, block.right, m, j0};
    panel_chain::advance(chain, j1);
    return chain.sum;
}

// Returns the integral from the weighted sum of a pass: the product by h first, then the division
// by 3.
double integral_of(double sum)
{
    return (sum * h) / 3.0;
}

// Tells whether no later panel of function k can change sum. Function 1's values are never +inf
// or NaN at a finite point (exp(-x) is finite and >= 0 for x >= 0, where e * x is then finite;
// for x < 0 the product is negative or -inf, x being nonzero), so -inf plus any of them is -inf:
// once the sum is -inf it stays so. The other functions' sums never become infinite.
template <int k>
bool settled(double sum)
{
    return k == 1 && sum == -inf;
}

// Tells the listener, if any, how far the pass has come, about every progress_every panels.
struct Reporter {
    simpson::ProgressListener* listener;
    std::int64_t n;
    std::int64_t next = simpson::progress_every;

    void reached(std::int64_t done)
    {
        if (listener != nullptr && done >= next) {
            listener->progressed(static_cast<double>(done) / static_cast<double>(n));
            next = done + simpson::progress_every;
        }
    }
};

// The live panels begin .. end - 1 of a pass, cut into blocks of panels each; the last may be short.
struct Span {
    double x1;
    std::int64_t begin;
    std::int64_t end;
    int panels = kShortBlock;

    std::int64_t blocks() const { return (end - begin + panels - 1) / panels; }
    std::int64_t first(std::int64_t b) const { return begin + b * panels; }
    int size(std::int64_t b) const { return static_cast<int>(std::min<std::int64_t>(panels, end - first(b))); }
};

// Returns function k at x, for the functions that need neither exp nor sin.
template <int k>
double cheap_value(double x)
{
    double d = x * x;
    if constexpr (k == 2) {
        d = d + 1.0;
        return 4.0 / d;
    } else {
        return d - 2.0;
    }
}

// Returns sum with panels p0 .. p0 + m - 1 of a cheap function added, each value computed where
// it is added: the processor computes the next panels' values while the additions wait on each
// other.
template <int k>
double add_cheap(double sum, double x1, std::int64_t p0, int m)
{
    if (p0 + m <= kExact) {
        double base = static_cast<double>(p0);
        for (int j = 0; j < m; ++j) {
            double x = ((2.0 * (base + j)) * h) + x1;
            double t1 = cheap_value<k>(x) + sum;
            double t2 = cheap_value<k>(x + h) * 4.0 + t1;
            sum = cheap_value<k>(width + x) + t2;
        }
        return sum;
    }
    for (int j = 0; j < m; ++j) {
        double x = left_end(x1, p0 + j);
        double t1 = cheap_value<k>(x) + sum;
        double t2 = cheap_value<k>(x + h) * 4.0 + t1;
        sum = cheap_value<k>(width + x) + t2;
    }
    return sum;
}

#if defined(SIMPSON_WIDE_POINTS)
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

// add_cheap where every p0 + j is below 2^53 (base is p0), 8 panels at a time: their points as
// lefts_and_middles forms them and their values as cheap_value forms them (the middles' then times
// 4), each in a vector lane, parked in a small array; then their additions, in order. The
// processor forms the next 8 panels' values while these additions wait on each other, and the
// values take a few vector operations where add_cheap took a scalar one for every lane. Over 10^7
// panels (alternating runs) function 2 took 1.08 times the chain against 1.34-1.56 with its blocks
// in slices, and function 3 1.04-1.05 against 1.26 with add_cheap.
template <int k>
[[gnu::target("avx512f")]] double add_cheap_avx512(double sum, double x1, double base, int m)
{
    const __m512d four = _mm512_set1_pd(4.0);
    const __m512d step = _mm512_set1_pd(h);
    const __m512d w = _mm512_set1_pd(width);
    alignas(64) double v[3 * 8];
    int j = 0;
    for (; j + 8 <= m; j += 8) {
        __m512d left = lefts_avx512(x1, base, j);
        _mm512_store_pd(v, cheap_values<k>(left));
        _mm512_store_pd(v + 8, _mm512_mul_pd(cheap_values<k>(_mm512_add_pd(left, step)), four));
        _mm512_store_pd(v + 16, cheap_values<k>(_mm512_add_pd(w, left)));
        sum = add_parked(sum, v);
    }
    // The vector registers' upper halves cleared before the scalar code: GCC leaves them set on
    // this tail call, and every legacy SSE addition after it then took 3 cycles instead of 2 here.
    _mm256_zeroupper();
    return add_cheap<k>(sum, x1, static_cast<std::int64_t>(base) + j, m - j);
}

// Returns cheap_value<k> of each lane of x.
template <int k>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d cheap_values_avx2(__m256d x)
{
    __m256d d = _mm256_mul_pd(x, x);
    if constexpr (k == 2)
        return _mm256_div_pd(_mm256_set1_pd(4.0), _mm256_add_pd(d, _mm256_set1_pd(1.0)));
    else
        return _mm256_sub_pd(d, _mm256_set1_pd(2.0));
}

// add_cheap_avx512 on the AVX2 unit, for processors without AVX-512: the same 8-panel groups, each
// formed as two halves of 4 lanes. Over 10^7 panels on the AVX2 path (alternating runs on an
// AVX-512 machine) function 2 took 1.07 times the chain against 1.36 with its blocks in slices
// between slices of additions, and function 3 1.07 against 1.26 with add_cheap; groups of 4
// panels measured 1.09 and 1.08.
template <int k>
[[gnu::target("avx2")]] double add_cheap_avx2(double sum, double x1, double base, int m)
{
    const __m256d lane = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    const __m256d step = _mm256_set1_pd(h);
    const __m256d w = _mm256_set1_pd(width);
    const __m256d four = _mm256_set1_pd(4.0);
    alignas(32) double v[3 * 8];
    int j = 0;
    for (; j + 8 <= m; j += 8) {
        for (int half = 0; half < 8; half += 4) {
            // base + (j + lane) is exact, as base + j is in lefts_and_middles
            __m256d index = _mm256_add_pd(_mm256_set1_pd(base), _mm256_add_pd(_mm256_set1_pd(j + half), lane));
            __m256d i = _mm256_mul_pd(_mm256_set1_pd(2.0), index);
            __m256d left = _mm256_add_pd(_mm256_mul_pd(i, step), _mm256_set1_pd(x1));
            _mm256_store_pd(v + half, cheap_values_avx2<k>(left));
            _mm256_store_pd(v + 8 + half, _mm256_mul_pd(cheap_values_avx2<k>(_mm256_add_pd(left, step)), four));
            _mm256_store_pd(v + 16 + half, cheap_values_avx2<k>(_mm256_add_pd(w, left)));
        }
        sum = add_parked(sum, v);
    }
    // As in add_cheap_avx512: the upper halves cleared before the scalar code.
    _mm256_zeroupper();
    return add_cheap<k>(sum, x1, static_cast<std::int64_t>(base) + j, m - j);
}
#endif

// Passes of functions 1 and 5 with this many live panels up to a block's are cut into two half
// blocks: 44 or 45 panels measured faster so; the lower bound is a judgement, not a measurement.
constexpr std::int64_t kHalvedFrom = 16;

// Returns sum with the span's panels of function 2 or 3 added, each value computed where it is
// added (see add_cheap).
template <int k>
double sum_cheap(double sum, const Span& span, [[maybe_unused]] const Options& options, Reporter& reporter)
{
    for (std::int64_t b = 0, blocks = span.blocks(); b < blocks; ++b) {
        int m = span.size(b);
#if defined(SIMPSON_WIDE_POINTS)
        if (options.path == Path::avx512 && span.first(b) + m <= kExact)
            sum = add_cheap_avx512<k>(sum, span.x1, static_cast<double>(span.first(b)), m);
        else if (options.path == Path::avx2 && span.first(b) + m <= kExact)
            sum = add_cheap_avx2<k>(sum, span.x1, static_cast<double>(span.first(b)), m);
        else
#endif
            sum = add_cheap<k>(sum, span.x1, span.first(b), m);
        reporter.reached(span.first(b) + m);
    }
    return sum;
}

// Returns sum with the span's panels of function 1, 4 or 5 added, every block computed on this
// thread: the values of block b + 1 through exp or sin, with a few of block b's panels added after
// each vector of values. So the processor, which looks only so far ahead, always has both at hand.
template <int k>
double sum_transcendental(double sum, Span span, const Options& options, Reporter& reporter)
{
    Block block[2];
    Points points;
    if constexpr (k == 1 || k == 5) {
        // A pass of one block would compute all its values before the first addition: as two
        // half blocks, the second half's values are computed while the first half is added.
        // (Function 4 measured slower so: 256 against 248 ns a pass of 44 or 45 panels.)
        std::int64_t live = span.end - span.begin;
        if (live >= kHalvedFrom && live <= span.panels)
            span.panels = static_cast<int>((live + 1) / 2);
    }
    std::int64_t blocks = span.blocks();
    if (blocks == 0)
        return sum;
    evaluate_block<k>(span.x1, span.first(0), span.size(0), block[0], options.path);
    for (std::int64_t b = 0; b < blocks; ++b) {
        const Block& now = block[b & 1];
        int m = span.size(b);
        if (b + 1 < blocks) {
            Block& next = block[(b + 1) & 1];
            block_points<true>(span.x1, span.first(b + 1), span.size(b + 1), points, next, options.path);
            panel_chain::Chain chain{sum, now.v, now.right, m, 0};
            transcendental_values<k>(points.x, next.v, next.count, span.size(b + 1),
                                     AddingBatches{options.path, chain});
            sum = chain.sum;
        } else {
            sum = add_panels(sum, now, m, 0, m);
        }
        if (options.shortcuts && settled<k>(sum))
            break;
        reporter.reached(span.first(b) + m);
    }
    return sum;
}

// Returns sum with the span's panels added, every value computed on this thread.
template <int k>
double sum_alone(double sum, const Span& span, const Options& options, Reporter& reporter)
{
    if constexpr (reuses<k>)
        return sum_transcendental<k>(sum, span, options, reporter);
    else
        return sum_cheap<k>(sum, span, options, reporter);
}

// Blocks computed ahead of the sum in a fixed ring: block c lives in slot c % kSlots. A slot's
// tag says what it holds: 2c while block c is being written into it, 2c + 1 once block c is
// ready, -1 at first. Either thread claims block c by moving an odd tag below 2c to 2c, so each
// block is written once and never over a block still being written; the helper also waits until
// the sum is past block c - kSlots, whose values the summing thread may still be reading.
struct Ring {
    static constexpr int kSlots = 16;
    Block slot[kSlots];
    std::atomic<std::int64_t> tag[kSlots];
    alignas(64) std::atomic<std::int64_t> summed{0};  // blocks added to the sum so far
    alignas(64) std::atomic<bool> stop{false};
};

// Claims block c for the calling thread; false when it is taken or its slot is still being written.
bool claim(Ring& ring, std::int64_t c)
{
    std::atomic<std::int64_t>& tag = ring.tag[c % Ring::kSlots];
    std::int64_t t = tag.load(std::memory_order_acquire);
    return (t & 1) != 0 && t < 2 * c && tag.compare_exchange_strong(t, 2 * c, std::memory_order_acq_rel);
}

// Computes the claimed block c into its slot and marks it ready.
template <int k>
void fill_slot(Ring& ring, const Span& span, std::int64_t c, Path path)
{
    evaluate_block<k>(span.x1, span.first(c), span.size(c), ring.slot[c % Ring::kSlots], path);
    ring.tag[c % Ring::kSlots].store(2 * c + 1, std::memory_order_release);
}

// The helper thread: computes blocks ahead of the sum, never behind it, until none is left or
// the sum needs no more.
template <int k>
void help(Ring& ring, const Span& span, Path path)
{
    std::int64_t blocks = span.blocks();
    for (std::int64_t c = 1; c < blocks; ++c) {
        // Blocks the sum has reached are the summing thread's own.
        c = std::max(c, ring.summed.load(std::memory_order_acquire) + 1);
        // The ring is full: wait for the sum to free this block's slot.
        for (int spins = 0; c >= ring.summed.load(std::memory_order_acquire) + Ring::kSlots; ++spins) {
            if (ring.stop.load(std::memory_order_relaxed))
                return;
            if (spins > 64)
                std::this_thread::yield();
        }
        if (ring.stop.load(std::memory_order_relaxed))
            return;
        if (c < blocks && claim(ring, c))
            fill_slot<k>(ring, span, c, path);
    }
}

// Returns sum with the span's panels added, a second thread computing blocks ahead. This thread
// never waits long for it: while the helper computes the block it needs, it computes a later
// unclaimed one, and when there is none and the helper is slow (a busy machine may stop it for a
// while) it computes the block once more on its own.
template <int k>
double sum_helped(double sum, const Span& span, const Options& options, Reporter& reporter)
{
    Ring ring;
    for (auto& t : ring.tag)
        t.store(-1, std::memory_order_relaxed);
    std::thread helper;
    try {
        helper = std::thread(help<k>, std::ref(ring), std::cref(span), options.path);
    } catch (const std::system_error&) {
        return sum_alone<k>(sum, span, options, reporter);
    }
    constexpr int kPatience = 1 << 10;  // checks of a block the helper is computing
    std::int64_t blocks = span.blocks();
    Block own;
    for (std::int64_t b = 0; b < blocks; ++b) {
        std::atomic<std::int64_t>& tag = ring.tag[b % Ring::kSlots];
        const Block* values = &ring.slot[b % Ring::kSlots];
        std::int64_t ahead = b + 1;
        for (int waits = 0; tag.load(std::memory_order_acquire) != 2 * b + 1;) {
            if (claim(ring, b)) {
                fill_slot<k>(ring, span, b, options.path);
                break;
            }
            // The helper is computing block b: compute a later block meanwhile, if one is free.
            while (ahead < std::min(blocks, b + Ring::kSlots) && !claim(ring, ahead))
                ++ahead;
            if (ahead < std::min(blocks, b + Ring::kSlots)) {
                fill_slot<k>(ring, span, ahead, options.path);
                ++ahead;
            } else if (++waits > kPatience) {
                evaluate_block<k>(span.x1, span.first(b), span.size(b), own, options.path);
                values = &own;
                break;
            }
        }
        int m = span.size(b);
        sum = add_panels(sum, *values, m, 0, m);
        ring.summed.store(b + 1, std::memory_order_release);
        if (options.shortcuts && settled<k>(sum))
            break;
        reporter.reached(span.first(b) + m);
    }
    ring.stop.store(true, std::memory_order_relaxed);
    helper.join();
    return sum;
}

// Returns the first p in [lo, hi) at which holds(p), or hi; holds must be false up to some p and
// true from there on.
template <class Holds>
std::int64_t first_where(std::int64_t lo, std::int64_t hi, Holds holds)
{
    while (lo < hi) {
        std::int64_t mid = lo + (hi - lo) / 2;
        if (holds(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Narrows [0, n) to the panels of function k whose values are not all +0.0; the panels outside
// are a run at either end whose three values are all +0.0. The ends of a panel are
// non-decreasing in p (see left_end), and its middle lies between them, so a run is found by
// bisection on the panel index, without computing an integrand.
template <int k>
void live_panels(double x1, std::int64_t n, std::int64_t& begin, std::int64_t& end)
{
    begin = 0;
    end = n;
    // Most passes lie wholly among the live panels: the outermost panels tell, without bisection.
    if constexpr (k == 1) {
        // Function 1 is +0.0 from zero_from_1 up.
        auto zero = [x1](std::int64_t p) { return left_end(x1, p) >= simpson::zero_from_1; };
        if (zero(n - 1))
            end = first_where(0, n - 1, zero);
    } else if constexpr (k == 5) {
        // Function 5 is even and +0.0 where |x| >= zero_from_5: a panel whose right end lies at or
        // below -zero_from_5, or whose left end lies at or above zero_from_5, is all zero.
        auto live = [x1](std::int64_t p) { return right_end(x1, p) > -simpson::zero_from_5; };
        auto zero = [x1](std::int64_t p) { return left_end(x1, p) >= simpson::zero_from_5; };
        if (!live(0))
            begin = first_where(1, n, live);
        if (begin < n && zero(n - 1))
            end = first_where(begin, n - 1, zero);
    }
}

// Tells whether a pass is to have a second thread. Helper::automatic chooses one thread. On the
// two-core AVX-512 machines measured, the ring lost or barely gained (function 4 over 1e7 panels:
// 2.0-2.2 times the chain against 1.75 on one thread; the helper computing every block with the
// summing thread only adding, 2.5-4.1). What limits it is handing the values from one core to the
// other, not computing them: both processors run the batch sine at the same speed, also both at
// once, but a bare ring of 16 blocks of 256 panels whose helper only stores the values (no sine)
// took about 6.3 ns a panel to add, 3.5 times the chain, as the 24 bytes of every panel move
// between the cores; streaming stores, prefetching the next block and pausing in the waits did
// not change that much. A helper computing only function 4's middles (8 bytes a panel to hand
// over, the summing thread computing the ends) did no better: 1.8-2.2 times the chain, 1.6 with
// streaming stores and the slots prefetched four blocks ahead, against 1.45 on one thread. Where
// cores share data faster, the ring may gain; it stays, tested, behind Helper::on.
bool use_helper(const Options& options)
{
    return options.helper == Helper::on;
}

// Returns the weighted sum of function k's values over panels 0 .. n - 1 from x1, n >= 1.
template <int k>
double sum_panels(double x1, std::int64_t n, const Options& options)
{
    std::int64_t begin = 0;
    std::int64_t end = n;
    if (options.shortcuts)
        live_panels<k>(x1, n, begin, end);
    // The panels before begin add +0.0 three times each to a sum that starts at +0.0: it stays +0.0.
    double sum = 0.0;
    Reporter reporter{options.progress, n};
    reporter.reached(begin);
    Span span{x1, begin, end, panels_per_block<k>(end - begin)};
    if (use_helper(options))
        sum = sum_helped<k>(sum, span, options, reporter);
    else
        sum = sum_alone<k>(sum, span, options, reporter);
    // A panel of three +0.0 values turns a -0.0 sum into +0.0 and leaves every other sum as it is
    // (+0.0 + s is s, NaN and infinities included); more such panels change nothing more.
    if (end < n)
        sum = sum + 0.0;
    return sum;
}

}  // namespace

std::int64_t panel_count(double x1, double x2)
{
    double q = (x2 - x1) / (2.0 * h);
    // 2^63 and beyond, infinities and NaN give no panel; everything else truncates toward zero.
    if (!(std::fabs(q) < 9223372036854775808.0))
        return 0;
    return static_cast<std::int64_t>(q);
}

namespace simpson {

double integrate_with(double x1, double x2, std::int32_t k, const Options& options)
{
    // One instantiation of the sum per integrand, so that each computes its function inline.
    constexpr double (*sums[])(double, std::int64_t, const Options&) = {
        sum_panels<1>, sum_panels<2>, sum_panels<3>, sum_panels<4>, sum_panels<5>,
    };
    std::int64_t n = panel_count(x1, x2);
    // The zero function adds +0.0 to +0.0 throughout: the sum is +0.0 however many panels.
    double sum = integrands::numbered(k) && n > 0 ? sums[k - 1](x1, n, options) : 0.0;
    return integral_of(sum);
}

}  // namespace simpson

double integrate(double x1, double x2, std::int32_t k)
{
    return simpson::integrate_with(x1, x2, k, simpson::Options{});
}

// Short passes together: each pass's values are computed as a block of its own, as sum_alone
// computes a block, and then all their chains of additions run in one loop, so that each one's
// additions wait on its own previous ones while the others' go on.

namespace {

static_assert(group_panels <= block_panels, "a short pass's values fit one block");

// Tells whether a short pass of function k with n >= 1 panels from x1 has no panel that the
// shortcuts would leave out; such a pass is the block of panels 0 .. n - 1 and nothing more.
template <int k>
bool all_live(double x1, std::int64_t n)
{
    std::int64_t begin = 0;
    std::int64_t end = n;
    live_panels<k>(x1, n, begin, end);
    return begin == 0 && end == n;
}

// Sets block to the values of a short pass of function k, panels 0 .. n - 1 from x1, when they
// are all live (or the shortcuts are off); returns false, setting nothing, when they are not.
template <int k>
bool short_block(double x1, int n, Block& block, const Options& options)
{
    if (options.shortcuts && !all_live<k>(x1, n))
        return false;
    evaluate_block<k>(x1, 0, n, block, options.path);
    return true;
}

// Sets block to a pass's values as short_block does, for a function number and panel count that
// may be any; returns false when the pass is not the plain block of panels 0 .. n - 1.
bool pass_block(double x1, std::int64_t n, std::int32_t k, Block& block, const Options& options)
{
    constexpr bool (*blocks[])(double, int, Block&, const Options&) = {
        short_block<1>, short_block<2>, short_block<3>, short_block<4>, short_block<5>,
    };
    if (!integrands::numbered(k) || n < 1 || n > group_panels)
        return false;
    return blocks[k - 1](x1, static_cast<int>(n), block, options);
}

// Adds every panel of count chains, as many of them side by side as have panels left.
void advance_all(panel_chain::Chain* chains, int count)
{
    panel_chain::Chain* left[group_passes];
    for (;;) {
        int live = 0;
        for (int c = 0; c < count; ++c)
            if (chains[c].j < chains[c].m)
                left[live++] = &chains[c];
        switch (live) {
        case 0:
            return;
        case 1:
            panel_chain::advance(*left[0], left[0]->m);
            return;
        case 2:
            panel_chain::advance_together<2>(left);
            break;
        case 3:
            panel_chain::advance_together<3>(left);
            break;
        default:
            panel_chain::advance_together<4>(left);
            break;
        }
    }
}

}  // namespace

namespace simpson {

bool integrate_group_with(const Request* passes, int count, double* out, const Options& options)
{
    std::int64_t n[group_passes];
    for (int c = 0; c < count; ++c) {
        n[c] = panel_count(passes[c].x1, passes[c].x2);
        if (n[c] > group_panels)
            return false;
    }
    Block blocks[group_passes];
    panel_chain::Chain chains[group_passes];
    int plain = 0;
    for (int c = 0; c < count; ++c) {
        const Request& r = passes[c];
        if (pass_block(r.x1, n[c], r.k, blocks[c], options)) {
            chains[c] = panel_chain::Chain{0.0, blocks[c].v, blocks[c].right, static_cast<int>(n[c]), 0};
            ++plain;
        } else {
            // A pass of no panel, of the zero function or with a run of zero panels: on its own.
            chains[c] = panel_chain::Chain{0.0, nullptr, nullptr, 0, 0};
            out[c] = integrate_with(r.x1, r.x2, r.k, options);
        }
    }
    if (plain == 0)
        return true;
    advance_all(chains, count);
    for (int c = 0; c < count; ++c)
        if (chains[c].m > 0)
            out[c] = integral_of(chains[c].sum);
    return true;
}

}  // namespace simpson

bool integrate_group(const Request* passes, int count, double* out)
{
    return simpson::integrate_group_with(passes, count, out, simpson::Options{});
}
