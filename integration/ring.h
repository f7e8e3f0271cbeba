// The ring of blocks: worker threads computing a long pass's blocks ahead of the sum into a fixed ring of slots, the summing thread adding them in order.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "integration/block_values.h"
#include "integration/blocks.h"
#include "integration/pool.h"
#include "integration/progress.h"
#include "integration/shortcuts.h"
#include "integration/transcendental_chain.h"

namespace simpson::detail {

// Computes the values of panels p0 .. p0 + m - 1 from x1 into a block.
using Evaluate = void (*)(double x1, std::int64_t p0, int m, Block& block, vector_math::Path path);

// Block c of a pass lives in slot c % kSlots. The workers claim blocks in order from next; a
// slot's tag is the last block whose turn in it is over (written, or passed over as no longer
// needed), so the worker that claims block c waits for the tag to be c - kSlots and for the sum to
// be past that block, and then the slot is its alone. The summing thread reads slot c once its
// tag is c; when a worker is slow to deliver, it computes the block itself into own.
struct Ring {
    static constexpr int kSlots = 32;
    struct alignas(64) Tag {
        std::atomic<std::int64_t> last;
    };
    Block slot[kSlots];
    Tag tag[kSlots];
    alignas(64) std::atomic<std::int64_t> next{0};    // the next block to claim
    alignas(64) std::atomic<std::int64_t> summed{0};  // blocks added to the sum so far
    alignas(64) std::atomic<bool> stop{false};
    Span span{};
    vector_math::Path path = vector_math::Path::scalar;
    Evaluate evaluate = nullptr;
    Block own;  // the summing thread's block
};

// The ring, for the thread the workers are lent to.
Ring& the_ring();

// Sets the ring for a pass whose block 0 the summing thread computes itself.
void prepare(Ring& ring, const Span& span, vector_math::Path path, Evaluate evaluate);

// A worker's part: claims and computes blocks until none is left or the pass is over.
void fill_blocks(void* ring);

// Returns block b's values for the summing thread: from its slot once it is there. While it is not,
// this thread computes unclaimed blocks into their slots, and once no block is left to claim and
// waiting has taken patience (then computing block b is quicker than waiting on), it computes
// block b itself into ring.own.
const Block& obtain_block(Ring& ring, std::int64_t b, std::chrono::steady_clock::duration patience,
                          RingWaits* waits);

// Returns the block b in its slot, or null while it is not there yet.
inline const Block* ready_block(const Ring& ring, std::int64_t b)
{
    if (ring.tag[b % Ring::kSlots].last.load(std::memory_order_acquire) != b)
        return nullptr;
    return &ring.slot[b % Ring::kSlots];
}

// Returns sum with the m panels of values added, asking the processor meanwhile for the cache
// lines of next, if any, a share of them every few panels. The values come from other cores'
// caches, and a core looks only some tens of panels ahead of a chain of additions: fetched this
// way, the next block's lines are at hand when the chain reaches them, without more requests at a
// time than the core keeps in flight.
double add_fetching(double sum, const Block& values, int m, const Block* next);

// Blocks over which the summing thread judges whether the workers gain.
constexpr std::int64_t kWindow = 64;

// Returns sum with the span's panels added, up to threads - 1 workers computing blocks ahead;
// nothing when no worker could be had (the pool busy or no thread to start). Whoever computes a
// block, it holds the same values, and the panels are added in the same order.
//
// The workers are watched as the sum goes: when over two windows of kWindow blocks in a row the
// sum has taken longer than this thread alone would to compute the values (other programs may
// hold the cores, or a worker be stopped for a while), the workers are told to stop and the rest
// of the pass is computed alone.
template <int k>
std::optional<double> sum_on_workers(double sum, const Span& span, const Options& options, int threads,
                                     Reporter& reporter)
{
    using Clock = std::chrono::steady_clock;
    Workers workers(threads - 1);
    if (workers.count() == 0)
        return std::nullopt;
    Ring& ring = the_ring();
    prepare(ring, span, options.path, &evaluate_block<k>);
    workers.run(Job{fill_blocks, &ring});
    // Block 0 is this thread's while the workers wake; the time it takes is how long this thread
    // waits for a later block before computing it itself, and what a block costs alone.
    auto t0 = Clock::now();
    evaluate_block<k>(span.x1, span.first(0), span.size(0), ring.own, options.path);
    auto window_start = Clock::now();
    auto patience = window_start - t0;
    int slow_windows = 0;
    std::int64_t blocks = span.blocks();
    for (std::int64_t b = 0; b < blocks; ++b) {
        const Block* values = b == 0 ? &ring.own : &obtain_block(ring, b, patience, options.waits);
        int m = span.size(b);
        sum = add_fetching(sum, *values, m, b + 1 < blocks ? ready_block(ring, b + 1) : nullptr);
        ring.summed.store(b + 1, std::memory_order_release);
        if (options.shortcuts && settled<k>(sum))
            break;
        reporter.reached(span.first(b) + m);
        if ((b + 1) % kWindow == 0 && b + 1 < blocks) {
            auto now = Clock::now();
            slow_windows = now - window_start > kWindow * patience ? slow_windows + 1 : 0;
            window_start = now;
            if (slow_windows == 2) {
                ring.stop.store(true, std::memory_order_relaxed);
                if (options.waits != nullptr)
                    ++options.waits->alone_from;
                Span rest = span;
                rest.begin = span.first(b + 1);
                sum = sum_transcendental<k>(sum, rest, options, reporter);
                break;
            }
        }
    }
    ring.stop.store(true, std::memory_order_relaxed);
    workers.finish();
    return sum;
}

}  // namespace simpson::detail
