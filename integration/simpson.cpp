#include "integration/simpson.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "integration/blocks.h"
#include "integration/cheap_chain.h"
#include "integration/grid.h"
#include "integration/integrands.h"
#include "integration/lanes.h"
#include "integration/progress.h"
#include "integration/ring.h"
#include "integration/shortcuts.h"
#include "integration/transcendental_chain.h"
#include "platform/platform.h"

// The sum runs through the panels in order, three additions per panel in a fixed order; they form
// one chain of dependent additions, and everything else is arranged around it:
// - the values of functions 1, 4 and 5 are computed a block of panels at a time (64 panels; 256
//   for function 4's passes of four such blocks or more), on the vector paths of exp and sin where
//   there are any, while the previous block's panels are added, a few panels after each vector of
//   values; a short pass of function 1 or 5, one block long, is cut into two half blocks for this
//   (transcendental_chain.h);
// - functions 2 and 3, whose values take a few operations, compute them 8 panels at a time in the
//   vector lanes (AVX-512 or AVX2) next to those panels' additions, or one panel at a time on the
//   scalar path (cheap_chain.h);
// - a block holds its middles' values already times 4, so that the chain has only additions;
// - a value shared by two panels (a right end bit for bit the next left end) is computed once
//   (blocks.h);
// - on long passes of functions 1, 4 and 5, worker threads compute blocks ahead into a fixed ring,
//   and the summing thread adds them in order, computing a block itself whenever the one it needs
//   is late (ring.h, pool.h);
// - panels whose values provably leave the sum as it is are not computed at all (shortcuts.h);
// - short passes asked for together have their values computed in one batch for each of exp and
//   the sine, and their chains run side by side, six at a time (group.cpp).
// Whoever computes a block, it holds the same bits, and the additions are the same.

namespace simpson::detail {

namespace {

// Returns sum with the span's panels added, every value computed on this thread.
template <int k>
double sum_alone(double sum, const Span& span, const Options& options, Reporter& reporter)
{
    if constexpr (integrands::transcendental<k>)
        return sum_transcendental<k>(sum, span, options, reporter);
    else
        return sum_cheap<k>(sum, span, options.path, options.shortcuts, reporter);
}

// Live panels from which a pass of function 1, 4 or 5 takes workers by itself: waking them takes
// some microseconds, and function 4's passes on 8 threads measured as fast as on one at about
// 2000 panels, 1.4 to 2.3 times faster at 8192 (doc/performance.md).
constexpr std::int64_t kSharedFrom = std::int64_t{1} << 13;

// The most threads a pass takes by itself: with more, the sum reads the values no faster (they
// come from other cores' caches) and the workers only wait for free slots (doc/performance.md).
constexpr int kMostThreads = 8;

// Returns how many threads compute the values of a pass of function 1, 4 or 5 over the span (those
// of 2 and 3 cost less than handing them over): the summing thread alone for short passes,
// otherwise one for each processor the process may use, up to kMostThreads.
int threads_for(const Span& span, const Options& options)
{
    if (options.threads > 0)
        return options.threads;
    if (span.end - span.begin < kSharedFrom)
        return 1;
    return std::min(platform::usable_cores(), kMostThreads);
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
    std::optional<double> shared;
    if constexpr (integrands::transcendental<k>) {
        if (int threads = threads_for(span, options); threads > 1 && span.blocks() > 1) {
            // Handed between threads, every block costs its tag and its claim: long blocks.
            Span longer = span;
            longer.panels = block_panels;
            shared = sum_on_workers<k>(sum, longer, options, threads, reporter);
        }
    }
    sum = shared ? *shared : sum_alone<k>(sum, span, options, reporter);
    // A panel of three +0.0 values turns a -0.0 sum into +0.0 and leaves every other sum as it is
    // (+0.0 + s is s, NaN and infinities included); more such panels change nothing more.
    if (end < n)
        sum = sum + 0.0;
    return sum;
}

}  // namespace

}  // namespace simpson::detail

std::int64_t panel_count(double x1, double x2)
{
    double q = (x2 - x1) / simpson::detail::width;
    // 2^63 and beyond, infinities and NaN give no panel; everything else truncates toward zero.
    if (!(std::fabs(q) < 9223372036854775808.0))
        return 0;
    return static_cast<std::int64_t>(q);
}

namespace simpson {

double integrate_with(double x1, double x2, std::int32_t k, const Options& options)
{
    Options taken = options;
    taken.path = detail::usable(options.path);
    std::int64_t n = panel_count(x1, x2);
    // The zero function adds +0.0 to +0.0 throughout: the sum is +0.0 however many panels.
    double sum = 0.0;
    if (integrands::numbered(k) && n > 0)
        sum = integrands::with_integrand(
            k, [&](auto c) { return detail::sum_panels<decltype(c)::value>(x1, n, taken); });
    return detail::integral_of(sum);
}

}  // namespace simpson

double integrate(double x1, double x2, std::int32_t k)
{
    return simpson::integrate_with(x1, x2, k, simpson::Options{});
}
