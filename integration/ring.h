// The helper-thread ring: a second thread computing blocks ahead of the sum into a small ring of slots.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "integration/block_values.h"
#include "integration/blocks.h"
#include "integration/progress.h"
#include "integration/shortcuts.h"

namespace simpson::detail {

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
inline bool claim(Ring& ring, std::int64_t c)
{
    std::atomic<std::int64_t>& tag = ring.tag[c % Ring::kSlots];
    std::int64_t t = tag.load(std::memory_order_acquire);
    return (t & 1) != 0 && t < 2 * c && tag.compare_exchange_strong(t, 2 * c, std::memory_order_acq_rel);
}

// Computes the claimed block c into its slot and marks it ready.
template <int k>
void fill_slot(Ring& ring, const Span& span, std::int64_t c, vector_math::Path path)
{
    evaluate_block<k>(span.x1, span.first(c), span.size(c), ring.slot[c % Ring::kSlots], path);
    ring.tag[c % Ring::kSlots].store(2 * c + 1, std::memory_order_release);
}

// The helper thread: computes blocks ahead of the sum, never behind it, until none is left or
// the sum needs no more.
template <int k>
void help(Ring& ring, const Span& span, vector_math::Path path)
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

// Returns sum with the span's panels added, a second thread computing blocks ahead; nothing when
// no thread could be started. This thread never waits long for the helper: while the helper
// computes the block it needs, it computes a later unclaimed one, and when there is none and the
// helper is slow (a busy machine may stop it for a while) it computes the block once more on its
// own.
template <int k>
std::optional<double> sum_helped(double sum, const Span& span, const Options& options, Reporter& reporter)
{
    Ring ring;
    for (auto& t : ring.tag)
        t.store(-1, std::memory_order_relaxed);
    std::thread helper;
    try {
        helper = std::thread(help<k>, std::ref(ring), std::cref(span), options.path);
    } catch (const std::system_error&) {
        return std::nullopt;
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

}  // namespace simpson::detail
