#include "integration/blocks.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "integration/grid.h"
#include "integration/lanes.h"

namespace simpson::detail {

namespace {

using vector_math::Path;

// Sets x to the left ends and middles of panels p0 .. p0 + m - 1.
void lefts_and_middles(double x1, std::int64_t p0, int m, double* x)
{
    if (p0 + m <= kExact) {
        // Every p0 + j is below 2^53: base + j is that panel's number, exactly, without a
        // conversion per panel.
        double base = static_cast<double>(p0);
        for (int j = 0; j < m; ++j) {
            double left;
            left_end_of(base + j, x1, left);
            x[j] = left;
            x[m + j] = left + h;
        }
        return;
    }
    for (int j = 0; j < m; ++j) {
        double left = left_end(x1, p0 + j);
        x[j] = left;
        x[m + j] = left + h;
    }
}

// Sets right[j] to d when kept is 1, to j + 1 (the next panel's left end) when it is 0, without a
// branch on data, which would be mispredicted on about a third of the panels; returns d, advanced
// past a right end kept.
inline int index_right(unsigned kept, int j, int d, Index* right)
{
    unsigned following = static_cast<unsigned>(j + 1);
    right[j] = static_cast<Index>(following ^ ((following ^ static_cast<unsigned>(d)) & (0u - kept)));
    return d + static_cast<int>(kept);
}

// Sets x[d ..] to the right ends of panels from .. m - 1, whose left ends are x[from .. m), leaving
// out those bit for bit the next left end, and right to where each right end's value will be;
// returns the number of points.
int shared_rights_from(double* x, Index* right, int m, int from, int d)
{
    // Written everywhere, kept only where it differs.
    for (int j = from; j + 1 < m; ++j) {
        double r = width + x[j];
        x[d] = r;
        unsigned kept = std::bit_cast<std::uint64_t>(r) != std::bit_cast<std::uint64_t>(x[j + 1]);
        d = index_right(kept, j, d, right);
    }
    x[d] = width + x[m - 1];
    right[m - 1] = static_cast<Index>(d);
    return d + 1;
}

// Sets x[2m ..] to the right ends of m panels whose left ends are x[0 .. m), as shared_rights_from.
int shared_rights(double* x, Index* right, int m)
{
    return shared_rights_from(x, right, m, 0, 2 * m);
}

#if defined(SIMPSON_X86_LANES)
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
    const __m512i lane_index = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    s.i = s.i + 16.0;
    __m512d later;
    step_point(s.i, x1, later);
    // now later holds the left ends of panels j + 8 .. j + 15 (past m: never stored)
    __m512d next = _mm512_castsi512_pd(
        _mm512_maskz_alignr_epi64(0xff, _mm512_castpd_si512(later), _mm512_castpd_si512(s.left), 1));
    _mm512_mask_storeu_pd(x + j, lanes, s.left);
    _mm512_mask_storeu_pd(x + m + j, lanes, s.left + h);
    __m512d r = width + s.left;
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
// (base is p0): each left end the point of step index 2.0 * (p0 + j), that index counted up by 16
// a vector (exact: even integers below 2^54), and each vector's next left ends taken from its own
// lanes and the next vector's first. The right ends kept are packed by the compress instruction;
// each panel's index is its slot among them or j + 1.
[[gnu::target("avx512f")]] int shared_points_avx512(double x1, double base, int m, double* x, Index* right)
{
    PointsState s;
    s.i = (2.0 * base) + _mm512_set_pd(14.0, 12.0, 10.0, 8.0, 6.0, 4.0, 2.0, 0.0);
    step_point(s.i, x1, s.left);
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
    double last;
    left_end_of(base + (m - 1), x1, last);
    x[s.d] = width + last;
    right[m - 1] = static_cast<Index>(s.d);
    return s.d + 1;
}

// What shared_points_avx2 needs of a set of lanes whose right ends are kept (bit l: lane l): the
// 32-bit halves that bring those lanes to the front of a vector, each lane's slot among them and
// the lanes themselves as 16-bit fields (all ones where kept), and how many there are.
struct KeptLanes {
    alignas(32) std::int32_t order[8];
    std::uint64_t slot;
    std::uint64_t lanes;
    int count;
};

constexpr std::array<KeptLanes, 16> kept_table()
{
    std::array<KeptLanes, 16> t{};
    for (unsigned keep = 0; keep < 16; ++keep) {
        KeptLanes& e = t[keep];
        int count = 0;
        for (int l = 0; l < 4; ++l) {
            if (((keep >> l) & 1u) == 0)
                continue;
            e.order[2 * count] = 2 * l;
            e.order[2 * count + 1] = 2 * l + 1;
            e.slot |= static_cast<std::uint64_t>(count) << (16 * l);
            e.lanes |= std::uint64_t{0xffff} << (16 * l);
            ++count;
        }
        e.count = count;
    }
    return t;
}

alignas(64) constexpr std::array<KeptLanes, 16> kept_lanes = kept_table();

// Four 16-bit indices in one word, lane 0 lowest, and the word of four ones.
using FourIndices = std::uint64_t;
constexpr FourIndices each_of_four = 0x0001000100010001u;

// Where shared_points_avx2 puts the next kept right end, and the indices j + 1 .. j + 4 of the
// next vector's panels.
struct KeptRights {
    int d;
    FourIndices following = 0x0004000300020001u;
};

// Stores the right ends r of the vector of panels j .. j + 3 kept in keep at x + s.d and the four
// panels' indices at right + j, and advances s.
[[gnu::target("avx2"), gnu::always_inline]] inline void keep_rights(KeptRights& s, int j, __m256d r, unsigned keep,
                                                                   double* x, Index* right)
{
    // A whole vector is stored (the points have room for it past the last one): its lanes past the
    // kept ones are written over by the next panels' right ends or never read.
    const KeptLanes& kept = kept_lanes[keep];
    __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(kept.order));
    _mm256_storeu_pd(x + s.d, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(r), order)));
    // Each lane's index: its slot among the kept ends, or j + l + 1.
    FourIndices own = static_cast<FourIndices>(s.d) * each_of_four + kept.slot;
    FourIndices index = (s.following & ~kept.lanes) | (own & kept.lanes);
    std::memcpy(right + j, &index, sizeof index);
    s.d += kept.count;
    s.following += 4 * each_of_four;
}

// Returns the lanes of pairs whose right ends r are not bit for bit the next left ends, the points
// of step indices i + 2.
[[gnu::target("avx2"), gnu::always_inline]] inline unsigned kept_of(__m256d r, __m256d i, double x1, unsigned pairs)
{
    __m256d next;
    step_point(i + 2.0, x1, next);
    __m256i same = _mm256_cmpeq_epi64(_mm256_castpd_si256(r), _mm256_castpd_si256(next));
    return pairs & ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same)));
}

// The points of a block with shared ends, 4 panels to a vector, where every p0 + j is below 2^53
// (base is p0): each left end the point of step index 2.0 * (p0 + j), counted up by 8 a vector
// (exact, as in shared_points_avx512), and each vector's next left ends the points of its indices
// plus 2, which are those same doubles. The right ends kept are moved to the front of their vector
// by a permutation chosen by the lanes kept, and the four panels' indices are formed in one 64-bit
// word. The last vector, partly past the panels, stores its left ends and middles first: its lanes
// past them fall on the first middles and right ends, which the vectors after write again.
[[gnu::target("avx2")]] int shared_points_avx2(double x1, double base, int m, double* x, Index* right)
{
    const __m256d steps = _mm256_set_pd(6.0, 4.0, 2.0, 0.0);
    // The last vector's panels: last .. m - 1, its lane m - 1 - last the block's last panel.
    int last = (m - 1) & ~3;
    __m256d last_i = (2.0 * base + 2.0 * last) + steps;
    __m256d last_left;
    step_point(last_i, x1, last_left);
    _mm256_storeu_pd(x + last, last_left);
    _mm256_storeu_pd(x + m + last, last_left + h);
    KeptRights s{2 * m};
    __m256d i = (2.0 * base) + steps;
    for (int j = 0; j < last; j += 4) {
        // Every lane of these vectors has its next left end in the block: j + 4 <= last.
        __m256d left;
        step_point(i, x1, left);
        _mm256_storeu_pd(x + j, left);
        _mm256_storeu_pd(x + m + j, left + h);
        __m256d r = width + left;
        keep_rights(s, j, r, kept_of(r, i, x1, 0xfu), x, right);
        i = i + 8.0;
    }
    // The last vector's lanes before the last panel have their next left ends in the block; the
    // last panel's right end is always kept; the lanes past it are never read.
    unsigned end = 1u << (m - 1 - last);
    __m256d r = width + last_left;
    keep_rights(s, last, r, kept_of(r, last_i, x1, end - 1) | end, x, right);
    return s.d;
}
#endif

}  // namespace

int block_points_at(double x1, std::int64_t p0, int m, bool share, [[maybe_unused]] Path path, double* x,
                    Index* right)
{
    if (share) {
#if defined(SIMPSON_X86_LANES)
        if (path == Path::avx512 && p0 + m <= kExact)
            return shared_points_avx512(x1, static_cast<double>(p0), m, x, right);
        if (path == Path::avx2 && p0 + m <= kExact)
            return shared_points_avx2(x1, static_cast<double>(p0), m, x, right);
#endif
        lefts_and_middles(x1, p0, m, x);
        return shared_rights(x, right, m);
    }
    lefts_and_middles(x1, p0, m, x);
    int d = 2 * m;
    for (int j = 0; j < m; ++j) {
        x[d] = width + x[j];
        right[j] = static_cast<Index>(d);
        ++d;
    }
    return d;
}

void block_points(double x1, std::int64_t p0, int m, bool share, Path path, Points& points, Block& block)
{
    block.count = block_points_at(x1, p0, m, share, path, points.x, block.right);
}

}  // namespace simpson::detail
