#include "integration/ring.h"

#include <algorithm>
#include <thread>

#include "integration/backoff.h"

namespace simpson::detail {

Ring& the_ring()
{
    static Ring ring;
    return ring;
}

void prepare(Ring& ring, const Span& span, vector_math::Path path, Evaluate evaluate, int workers)
{
    for (auto& r : ring.record)
        r.store(-1, std::memory_order_relaxed);
    // Block 0 is the summing thread's own.
    ring.next.store(1, std::memory_order_relaxed);
    ring.summed.store(0, std::memory_order_relaxed);
    ring.stop.store(false, std::memory_order_relaxed);
    ring.joined.store(0, std::memory_order_relaxed);
    ring.per_worker = Ring::kSlots / std::max(1, workers);
    ring.span = span;
    ring.path = path;
    ring.evaluate = evaluate;
    ring.delivered = 0;
    ring.obtaining = {};
}

void fill_blocks(void* context)
{
    Ring& ring = *static_cast<Ring*>(context);
    const Span& span = ring.span;
    std::int64_t blocks = span.blocks();
    int first = ring.joined.fetch_add(1, std::memory_order_relaxed) * ring.per_worker;
    if (first + ring.per_worker > Ring::kSlots)
        return;  // more workers than the ring was prepared for
    // The block each of this worker's slots holds, -1 for none.
    std::int64_t held[Ring::kSlots];
    std::fill(held, held + ring.per_worker, std::int64_t{-1});
    int j = 0;
    for (;;) {
        std::int64_t c = ring.next.fetch_add(1, std::memory_order_relaxed);
        if (c >= blocks)
            return;
        // The slot and the record are free once the sum is past the blocks they held: only the
        // sum is waited for, never another worker.
        std::int64_t after = std::max(held[j], c - Ring::kRecords);
        for (Backoff backoff; ring.summed.load(std::memory_order_acquire) <= after;) {
            if (ring.stop.load(std::memory_order_relaxed))
                return;
            backoff.wait();
        }
        // A block the sum has passed (its thread computed it itself) is not computed again.
        if (ring.summed.load(std::memory_order_relaxed) > c)
            continue;
        std::atomic<std::int64_t>& record = ring.record[c % Ring::kRecords];
        std::int64_t before = record.load(std::memory_order_relaxed);
        ring.evaluate(span.x1, span.first(c), span.size(c), ring.slot[first + j], ring.path);
        held[j] = c;
        // Published unless the record has been taken for a later block meanwhile (the sum having
        // passed this one, computed by its own thread).
        record.compare_exchange_strong(before, c * Ring::kSlots + first + j, std::memory_order_release,
                                       std::memory_order_relaxed);
        j = j + 1 == ring.per_worker ? 0 : j + 1;
    }
}

namespace {

// How many blocks' time the summing thread waits for a worker's block before computing it itself:
// a worker that has just begun it takes one; one the system has stopped, far longer.
constexpr int kPatience = 4;

// Computes block c into block as the summing thread, keeping the least time it took.
void evaluate_timed(Ring& ring, std::int64_t c, Block& block)
{
    auto t0 = std::chrono::steady_clock::now();
    ring.evaluate(ring.span.x1, ring.span.first(c), ring.span.size(c), block, ring.path);
    ring.fastest = std::min(ring.fastest, std::chrono::steady_clock::now() - t0);
}

}  // namespace

const Block& obtain_block(Ring& ring, std::int64_t b, RingWaits* waits)
{
    if (const Block* ready = ready_block(ring, b)) {
        ++ring.delivered;
        return *ready;
    }
    auto start = std::chrono::steady_clock::now();
    const Block* values = nullptr;
    for (;;) {
        // Every block before b is summed, so next is past them: b itself may be unclaimed.
        std::int64_t c = b;
        if (ring.next.compare_exchange_strong(c, b + 1, std::memory_order_relaxed)) {
            evaluate_timed(ring, b, ring.own);
            values = &ring.own;
            break;
        }
        for (int spin = 0; spin < 32 && values == nullptr; ++spin) {
            pause();
            values = ready_block(ring, b);
        }
        if (values != nullptr) {
            ++ring.delivered;
            break;
        }
        if (std::chrono::steady_clock::now() - start > kPatience * ring.fastest) {
            // The worker computing block b is slow (the system may have stopped it for a while).
            evaluate_timed(ring, b, ring.own);
            values = &ring.own;
            if (waits != nullptr)
                ++waits->own_blocks;
            break;
        }
    }
    auto spent = std::chrono::steady_clock::now() - start;
    ring.obtaining += spent;
    if (waits != nullptr) {
        waits->waited += spent;
        ++waits->waits;
    }
    return *values;
}

double add_fetching(double sum, const Block& values, int m, const Block* next)
{
    constexpr int kChunk = 16;  // panels between two requests
    constexpr int kLine = 64;
    panel_chain::Chain chain{sum, values.v, values.right, m, 0};
    if (next == nullptr) {
        panel_chain::advance(chain, m);
        return chain.sum;
    }
    const char* v = reinterpret_cast<const char*>(next->v);
    const char* right = reinterpret_cast<const char*>(next->right);
    int v_lines = (next->count * static_cast<int>(sizeof(double)) + kLine - 1) / kLine;
    int right_lines = (static_cast<int>(sizeof next->right) + kLine - 1) / kLine;
    int chunks = (m + kChunk - 1) / kChunk;
    for (int q = 0; q < chunks; ++q) {
        for (int line = q * v_lines / chunks, end = (q + 1) * v_lines / chunks; line < end; ++line)
            __builtin_prefetch(v + line * kLine);
        for (int line = q * right_lines / chunks, end = (q + 1) * right_lines / chunks; line < end; ++line)
            __builtin_prefetch(right + line * kLine);
        panel_chain::advance(chain, std::min(m, (q + 1) * kChunk));
    }
    return chain.sum;
}

}  // namespace simpson::detail
