// The chain of the functions of exp and sin, 1, 4 and 5: each block's values computed by the batch forms while the previous block's panels are added.
#pragma once

#include <cstdint>

#include "crmath/chain.h"
#include "integration/block_values.h"
#include "integration/blocks.h"
#include "integration/progress.h"
#include "integration/shortcuts.h"

namespace simpson::detail {

// Passes of functions 1 and 5 with this many live panels up to a block's are cut into two half
// blocks; the lower bound is a judgement, not a measurement.
constexpr std::int64_t kHalvedFrom = 16;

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
        // (Function 4's short passes are faster as one block.)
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
            block_points(span.x1, span.first(b + 1), span.size(b + 1), true, options.path, points, next);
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

}  // namespace simpson::detail
