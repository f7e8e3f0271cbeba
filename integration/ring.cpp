#include "integration/ring.h"

#include <algorithm>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace simpson::detail {

namespace {

// A moment's pause in a wait, easing the core for its sibling thread.
inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A worker's wait for its slot: spinning briefly, then giving the core away, then sleeping, so
// that workers the sum does not keep busy leave the cores to whoever needs them.
struct Backoff {
    int spins = 0;

    void wait()
    {
        ++spins;
        if (spins < 64)
            pause();
        else if (spins < 64 + 256)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
};

}  // namespace

Ring& the_ring()
{
    static Ring ring;
    return ring;
}

void prepare(Ring& ring, const Span& span, vector_math::Path path, Evaluate evaluate)
{
    for (int s = 0; s < Ring::kSlots; ++s)
        ring.tag[s].last.store(s - Ring::kSlots, std::memory_order_relaxed);
    // Block 0 is the summing thread's own: its turn in slot 0 is over from the start.
    ring.tag[0].last.store(0, std::memory_order_relaxed);
    ring.next.store(1, std::memory_order_relaxed);
    ring.summed.store(0, std::memory_order_relaxed);
    ring.stop.store(false, std::memory_order_relaxed);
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
    for (;;) {
        std::int64_t c = ring.next.fetch_add(1, std::memory_order_relaxed);
        if (c >= blocks)
            return;
        std::atomic<std::int64_t>& tag = ring.tag[c % Ring::kSlots].last;
        for (Backoff backoff; tag.load(std::memory_order_acquire) != c - Ring::kSlots ||
                              ring.summed.load(std::memory_order_acquire) <= c - Ring::kSlots;) {
            if (ring.stop.load(std::memory_order_relaxed))
                return;
            backoff.wait();
        }
        // A block the sum has passed (its thread computed it itself) is not computed again.
        if (ring.summed.load(std::memory_order_relaxed) <= c)
            ring.evaluate(span.x1, span.first(c), span.size(c), ring.slot[c % Ring::kSlots], ring.path);
        tag.store(c, std::memory_order_release);
    }
}

namespace {

// Claims the first unclaimed block for the summing thread, when it is below limit and its slot
// is free (the slot's last block written and, c being below limit, the sum past it); returns it,
// or -1 when there is none such.
std::int64_t claim_free(Ring& ring, std::int64_t limit)
{
    std::int64_t c = ring.next.load(std::memory_order_relaxed);
    while (c < limit) {
        // The tag cannot move on while c is unclaimed: only the writer of block c - kSlots sets it.
        if (ring.tag[c % Ring::kSlots].last.load(std::memory_order_acquire) != c - Ring::kSlots)
            return -1;
        if (ring.next.compare_exchange_weak(c, c + 1, std::memory_order_relaxed))
            return c;
    }
    return -1;
}

}  // namespace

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
    std::atomic<std::int64_t>& tag = ring.tag[b % Ring::kSlots].last;
    const Block& slot = ring.slot[b % Ring::kSlots];
    if (tag.load(std::memory_order_acquire) == b) {
        ++ring.delivered;
        return slot;
    }
    const Span& span = ring.span;
    std::int64_t limit = std::min(span.blocks(), b + Ring::kSlots);
    auto start = std::chrono::steady_clock::now();
    auto t0 = start;
    const Block* values = &slot;
    for (;;) {
        if (std::int64_t c = claim_free(ring, limit); c >= 0) {
            // A block no worker has claimed yet: better computed here than waited for.
            evaluate_timed(ring, c, ring.slot[c % Ring::kSlots]);
            ring.tag[c % Ring::kSlots].last.store(c, std::memory_order_release);
            if (c == b)
                break;
            t0 = std::chrono::steady_clock::now();
            continue;
        }
        bool ready = false;
        for (int spin = 0; spin < 32 && !ready; ++spin) {
            pause();
            ready = tag.load(std::memory_order_acquire) == b;
        }
        if (ready) {
            ++ring.delivered;
            break;
        }
        if (std::chrono::steady_clock::now() - t0 > kPatience * ring.fastest) {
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
