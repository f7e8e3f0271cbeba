// Owns the chain of additions that the adding batch forms advance: a block's panels summed in one fixed order, a few at a time.
#pragma once

#include <cstdint>

namespace panel_chain {

// A value's place in a block's values: blocks hold up to 3 * 256 of them.
using Index = std::uint16_t;

// The additions still to do over one block of m panels: panels j .. m - 1 of values v, laid out
// as the integrator's blocks are (left ends at [0, m), middles already times 4 at [m, 2m), panel
// j's right end at right[j]), go into sum. The product by 4 is the same operation wherever it is
// taken, so a middle's value times 4 is the same double in a vector lane before the additions.
struct Chain {
    double sum;
    const double* v;
    const Index* right;
    int m;
    int j;
};

// Adds panels chain.j .. to - 1 to the sum in the one order that fixes the result's last digits:
// per panel t1 = left + sum, t2 = (middle * 4) + t1, sum = right + t2.
[[gnu::always_inline]] inline void advance(Chain& chain, int to)
{
    const double* v = chain.v;
    int m = chain.m;
    double sum = chain.sum;
    for (int j = chain.j; j < to; ++j) {
        double t1 = v[j] + sum;
        double t2 = v[m + j] + t1;
        sum = v[chain.right[j]] + t2;
    }
    chain.sum = sum;
    chain.j = to > chain.j ? to : chain.j;
}

// Adds the panels of count independent chains (count <= 8), one panel of each in turn, until one
// of them has all its m panels; the others' rest is left to advance. Each sum gets exactly
// advance's additions, and the chains' latencies overlap.
template <int count>
[[gnu::always_inline]] inline void advance_together(Chain* const* chains)
{
    const double* base[count];
    const double* v[count];
    const Index* right[count];
    int m[count];
    double sum[count];
    int common = chains[0]->m - chains[0]->j;
#pragma GCC unroll 8
    for (int c = 0; c < count; ++c) {
        base[c] = chains[c]->v;
        v[c] = chains[c]->v + chains[c]->j;
        right[c] = chains[c]->right + chains[c]->j;
        m[c] = chains[c]->m;
        sum[c] = chains[c]->sum;
        common = chains[c]->m - chains[c]->j < common ? chains[c]->m - chains[c]->j : common;
    }
    for (int i = 0; i < common; ++i) {
        double t1[count];
#pragma GCC unroll 8
        for (int c = 0; c < count; ++c)
            t1[c] = v[c][i] + sum[c];
        double t2[count];
#pragma GCC unroll 8
        for (int c = 0; c < count; ++c)
            t2[c] = v[c][m[c] + i] + t1[c];
#pragma GCC unroll 8
        for (int c = 0; c < count; ++c)
            sum[c] = base[c][right[c][i]] + t2[c];
    }
#pragma GCC unroll 8
    for (int c = 0; c < count; ++c) {
        chains[c]->sum = sum[c];
        chains[c]->j += common;
    }
}

// Returns how many panels the chain takes after each of vectors vectors, so that the last has
// the block's m panels added: the same count after every vector (the loop's exit is then
// predicted, where a count varying between two values is mispredicted about every other time).
[[gnu::always_inline]] inline int stride(int vectors, int m)
{
    return vectors == 0 ? m : (m + vectors - 1) / vectors;
}

// Adds the next stride panels to the sum, or those left if fewer.
[[gnu::always_inline]] inline void advance_by(Chain& chain, int stride)
{
    int to = chain.m - chain.j > stride ? chain.j + stride : chain.m;
    advance(chain, to);
}

// advance_by for a stride known when compiling: the panels of a whole stride in straight-line
// code, without a loop's count and test per panel (the additions the same, in the same order).
template <int kStride>
[[gnu::always_inline]] inline void advance_by(Chain& chain)
{
    if (chain.m - chain.j >= kStride) [[likely]] {
        const double* left = chain.v + chain.j;
        const double* middle = left + chain.m;
        const Index* right = chain.right + chain.j;
        double sum = chain.sum;
        for (int q = 0; q < kStride; ++q) {
            double t1 = left[q] + sum;
            double t2 = middle[q] + t1;
            sum = chain.v[right[q]] + t2;
        }
        chain.sum = sum;
        chain.j += kStride;
    } else {
        advance(chain, chain.m);
    }
}

}  // namespace panel_chain
