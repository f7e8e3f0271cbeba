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

// Blocks computed ahead of the sum. The workers claim blocks in order from next and each computes
// its blocks into slots of its own (worker w's are slot[w * per_worker, (w + 1) * per_worker)), a
// slot being free again once the sum is past the block it held. A worker publishes block c by
// storing where it put it in record[c % kRecords], free again once the sum is past c - kRecords.
// The summing thread reads block b from the slot published for it; when the worker of b is slow
// to deliver, it computes the block itself into own. So a worker that the system stops for a while
// holds up only its own blocks, which the sum then computes itself, and never another worker's.
struct Ring {
    static constexpr int kSlots = 64;
    static constexpr int kRecords = 128;
    Block slot[kSlots];
    // Block c in slot s as c * kSlots + s; -1 for none.
    std::atomic<std::int64_t> record[kRecords];
    alignas(64) std::atomic<std::int64_t> next{0};    // the next block to claim
    alignas(64) std::atomic<std::int64_t> summed{0};  // blocks added to the sum so far
    alignas(64) std::atomic<bool> stop{false};
    alignas(64) std::atomic<int> joined{0};  // workers that have begun, each taking the next number
    int per_worker = 1;
    Span span{};
    vector_math::Path path = vector_math::Path::scalar;
    Evaluate evaluate = nullptr;
    Block own;                   // the summing thread's block
    std::int64_t delivered = 0;  // blocks the summing thread found ready from a worker
    // The least time the summing thread has taken to compute a block: what a block costs alone.
    std::chrono::steady_clock::duration fastest{};
    // The time the summing thread has spent on blocks not ready when it needed them: waiting, and
    // computing blocks itself.
    std::chrono::steady_clock::duration obtaining{};
};

// The ring, for the thread the workers are lent to.
Ring& the_ring();

// Sets the ring for a pass computed with workers workers (at least 1), whose block 0 the summing
// thread computes itself.
void prepare(Ring& ring, const Span& span, vector_math::Path path, Evaluate evaluate, int workers);

// A worker's part: claims and computes blocks until none is left or the pass is over.
void fill_blocks(void* ring);

// Returns block b's values for the summing thread: from the slot its worker published, once it is
// there. A block no worker has claimed, this thread claims and computes itself into ring.own; a
// claimed block not delivered after a few times as long as computing a block takes
// (ring.fastest), too.
const Block& obtain_block(Ring& ring, std::int64_t b, RingWaits* waits);

// Returns block b in the slot its worker published, or null while it is not there yet.
inline const Block* ready_block(const Ring& ring, std::int64_t b)
{
    std::int64_t where = ring.record[b % Ring::kRecords].load(std::memory_order_acquire);
    if (where < 0 || where / Ring::kSlots != b)
        return nullptr;
    return &ring.slot[where % Ring::kSlots];
}

// Returns sum with the m panels of values added, asking the processor meanwhile for the cache
// lines of next, if any, a share of them every few panels. The values come from other cores'
// caches, and a core looks only some tens of panels ahead of a chain of additions: fetched this
// way, the next block's lines are at hand when the chain reaches them, without more requests at a
// time than the core keeps in flight.
double add_fetching(double sum, const Block& values, int m, const Block* next);

// Blocks over which the summing thread judges whether the workers gain.
constexpr std::int64_t kWindow = 256;

// Windows in a row in which the workers do not gain before the summing thread goes on alone: a
// busy machine stops a worker now and then for a few milliseconds, which is no reason to.
constexpr int kSlowWindows = 3;

// Returns sum with the span's panels added, up to threads - 1 workers computing blocks ahead;
// nothing when no worker could be had (the pool busy or no thread to start). Whoever computes a
// block, it holds the same values, and the panels are added in the same order.
//
// The workers are watched as the sum goes, once they have delivered a window's blocks (waking them
// may take a while on a busy machine, and meanwhile this thread computes blocks itself): when over
// kSlowWindows windows of kWindow blocks in a row this thread has spent longer on blocks not ready in time
// (waiting for them, or computing blocks itself) than computing all the window's blocks alone
// would take, the workers are not gaining (other programs may hold the cores): they are told to
// stop, and the rest of the pass is computed alone. A window slow for other reasons (this thread
// itself stopped for a while) is no reason to stop them.
template <int k>
std::optional<double> sum_on_workers(double sum, const Span& span, const Options& options, int threads,
                                     Reporter& reporter)
{
    using Clock = std::chrono::steady_clock;
    Workers workers(threads - 1);
    if (workers.count() == 0)
        return std::nullopt;
    Ring& ring = the_ring();
    prepare(ring, span, options.path, &evaluate_block<k>, workers.count());
    workers.run(Job{fill_blocks, &ring});
    // Block 0 is this thread's while the workers wake.
    auto t0 = Clock::now();
    evaluate_block<k>(span.x1, span.first(0), span.size(0), ring.own, options.path);
    ring.fastest = Clock::now() - t0;
    Clock::duration window_start{};
    int slow_windows = 0;
    std::int64_t judged_from = -1;  // the first block of the first window judged
    std::int64_t blocks = span.blocks();
    for (std::int64_t b = 0; b < blocks; ++b) {
        const Block* values = b == 0 ? &ring.own : &obtain_block(ring, b, options.waits);
        int m = span.size(b);
        sum = add_fetching(sum, *values, m, b + 1 < blocks ? ready_block(ring, b + 1) : nullptr);
        ring.summed.store(b + 1, std::memory_order_release);
        if (options.shortcuts && settled<k>(sum))
            break;
        reporter.reached(span.first(b) + m);
        if (judged_from < 0 && ring.delivered >= kWindow) {
            judged_from = b + 1;
            window_start = ring.obtaining;
        } else if (judged_from >= 0 && (b + 1 - judged_from) % kWindow == 0 && b + 1 < blocks) {
            slow_windows = ring.obtaining - window_start > kWindow * ring.fastest ? slow_windows + 1 : 0;
            window_start = ring.obtaining;
            if (slow_windows == kSlowWindows) {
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
