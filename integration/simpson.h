// The integrator's forced paths and its progress reports, for the program, the tests and the benchmarks.
#pragma once

#include <chrono>
#include <cstdint>

#include "integration/integration.h"
#include "crmath/crmath.h"

namespace simpson {

// Receives a long pass's progress; called on the thread that called integrate_with.
struct ProgressListener {
    // done is the share of the pass's panels summed or skipped so far, from 0 to 1.
    virtual void progressed(double done) = 0;

protected:
    ~ProgressListener() = default;
};

// How long the summing thread of a pass waited for blocks from the workers, for the benchmarks.
struct RingWaits {
    std::chrono::steady_clock::duration waited{};  // in all
    std::int64_t waits = 0;                         // blocks it had to wait for
    std::int64_t own_blocks = 0;                    // blocks it computed itself, having waited long enough
    std::int64_t alone_from = 0;                    // passes it went on with alone, the workers not gaining
};

// How integrate_with computes; every choice gives the same bits.
struct Options {
    vector_math::Path path = vector_math::best_path();  // one the processor lacks: the widest below it
    // The threads a pass's values are computed on: 0 lets the integrator choose from the pass and
    // the processors the process may use; n >= 1 is this thread and up to n - 1 workers on every
    // pass of functions 1, 4 and 5 of more than one block of live panels, and n threads for a
    // group's long passes (for the tests and the benchmarks).
    int threads = 0;
    bool shortcuts = true;                // skip panels that provably leave the sum as it is
    ProgressListener* progress = nullptr;  // told of the progress about every progress_every panels
    RingWaits* waits = nullptr;            // added to when the summing thread waits for workers
};

// Panels between two progress reports (a power of two).
inline constexpr std::int64_t progress_every = std::int64_t{1} << 20;

// Panels per block at most: the values of a block are computed together, then added in order.
// Passes of function 4 of 4 * block_panels panels or more take blocks this long, other passes
// blocks of 64.
inline constexpr int block_panels = 256;

// The smallest x at which function 1 is +0.0: exp(-x) is +0 from there on, so is +0 * x; below
// it exp(-x) >= 2^-1074 and x > 745, so the product is not zero.
inline constexpr double zero_from_1 = 0x1.74910d52d3052p+9;

// The smallest positive x at which function 5 is +0.0; it is +0.0 exactly where |x| >= zero_from_5.
inline constexpr double zero_from_5 = 0x1.34d4edce2b7d6p+5;

// integrate(x1, x2, k) computed as options say.
double integrate_with(double x1, double x2, std::int32_t k, const Options& options);

// integrate_group(passes, count, out) computed as options say.
bool integrate_group_with(const Request* passes, int count, double* out, const Options& options);

}  // namespace simpson
