// Passes together: the short ones have their values laid out as a block each, side by side, those
// of exp and those of the sine each computed in one batch for all of them, and then all their
// chains of additions run in one loop, so that each one's additions wait on its own previous ones
// while the others' go on; the long ones are computed at the same time, each on a thread of its
// own, the calling thread one of them.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "crmath/chain.h"
#include "integration/block_values.h"
#include "integration/blocks.h"
#include "integration/grid.h"
#include "integration/integrands.h"
#include "integration/lanes.h"
#include "integration/pool.h"
#include "integration/shortcuts.h"
#include "integration/simpson.h"
#include "platform/platform.h"

namespace simpson::detail {

namespace {

static_assert(group_panels <= block_panels, "a short pass's values fit one block");
static_assert(3 * group_passes * group_panels <= 65536, "a group's values are indexed in 16 bits");

// The most values of a group's short passes: three a panel.
constexpr int kGroupValues = group_passes * 3 * static_cast<int>(group_panels);

// The values of a group's short passes side by side, each pass's laid out as a Block's from its
// start: the passes of functions 2 and 3 first, then those of exp, then those of the sine, so
// that each batch form runs once over all of its passes (a whole vector's store past a pass falls
// on the next pass, written later, or on the room after the last).
struct GroupBlocks {
    alignas(64) double x[kGroupValues + 8];  // the points
    alignas(64) double v[kGroupValues + 8];  // the values
    Index right[group_passes][group_panels];
};

// A group's plain short passes (see plain_pass) as they are computed: each one's values at
// blocks.v + start[q] and its chain of additions.
struct ShortGroup {
    const Request* passes;
    int which[group_passes];  // the passes' places in passes
    int panels[group_passes];
    int start[group_passes];
    int count[group_passes];  // values
    panel_chain::Chain chain[group_passes];
    int size = 0;
    vector_math::Path path;
    GroupBlocks blocks;
};

// Tells whether a short pass of function k of n panels from x1 is a plain block of values: 1 <= n
// <= group_panels, all panels live (or the shortcuts off).
template <int k>
bool plain_pass(double x1, std::int64_t n, const Options& options)
{
    return n >= 1 && n <= group_panels && (!options.shortcuts || all_live<k>(x1, n));
}

// Calls fn(std::integral_constant<int, k>{}) where k is one of ks.
template <int... ks, class Fn>
void with_one_of(int k, Fn fn)
{
    ((k == ks ? fn(std::integral_constant<int, ks>{}) : void()), ...);
}

// Sets the values of the group's passes of functions 2 and 3 from at on; returns the value past
// them.
int cheap_passes(ShortGroup& s, int at)
{
    GroupBlocks& g = s.blocks;
    for (int q = 0; q < s.size; ++q) {
        const Request& r = s.passes[s.which[q]];
        with_one_of<2, 3>(r.k, [&](auto kc) {
            constexpr int k = decltype(kc)::value;
            s.start[q] = at;
            s.count[q] = cheap_values<k>(r.x1, 0, s.panels[q], g.x + at, g.v + at, g.right[q], s.path);
            s.chain[q] = panel_chain::Chain{0.0, g.v + at, g.right[q], s.panels[q], 0};
            at += s.count[q];
        });
    }
    return at;
}

// Sets the points of the group's passes of function k (1, 4 or 5) from at on; returns the point
// past them. Clears moderate where a point does not lie within 2^27.
template <int k>
int transcendental_points(ShortGroup& s, int at, bool& moderate)
{
    GroupBlocks& g = s.blocks;
    for (int q = 0; q < s.size; ++q) {
        const Request& r = s.passes[s.which[q]];
        if (r.k != k)
            continue;
        s.start[q] = at;
        s.count[q] = block_points_at(r.x1, 0, s.panels[q], true, s.path, g.x + at, g.right[q]);
        s.chain[q] = panel_chain::Chain{0.0, g.v + at, g.right[q], s.panels[q], 0};
        moderate = moderate && block_arguments(g.x + at, s.count[q]) == vector_math::Arguments::moderate;
        at += s.count[q];
    }
    return at;
}

// Multiplies the middles' values of the group's passes of functions ks by 4.
template <int... ks>
void multiply_middles(ShortGroup& s)
{
    for (int q = 0; q < s.size; ++q)
        if (((s.passes[s.which[q]].k == ks) || ...))
            run_loop<Loop::weights, 4>(nullptr, s.blocks.v + s.start[q] + s.panels[q], s.panels[q], s.path);
}

// Sets the values of the group's short passes: those of functions 2 and 3; those of exp (the
// passes of function 1, then those of 5) in one batch, each of the integrands' operations before
// and after it over all of a function's passes at once; those of the sine in one batch. The
// middles' product by 4 is the last operation of each of their values, wherever it is taken.
void short_values(ShortGroup& s)
{
    GroupBlocks& g = s.blocks;
    vector_math::Path path = s.path;
    int begin = cheap_passes(s, 0);
    bool moderate = true;
    int fives = transcendental_points<1>(s, begin, moderate);
    int end = transcendental_points<5>(s, fives, moderate);
    if (end > begin) {
        run_loop<Loop::arguments, 1>(g.x + begin, g.v + begin, fives - begin, path);
        run_loop<Loop::arguments, 5>(g.x + fives, g.v + fives, end - fives, path);
        vector_math::exp_batch(g.v + begin, g.v + begin, static_cast<std::size_t>(end - begin), path);
        run_loop<Loop::finish, 1>(g.x + begin, g.v + begin, fives - begin, path);
        run_loop<Loop::finish, 5>(g.x + fives, g.v + fives, end - fives, path);
        multiply_middles<1, 5>(s);
    }
    begin = end;
    moderate = true;
    end = transcendental_points<4>(s, begin, moderate);
    if (end > begin) {
        vector_math::sin_times_batch(g.x + begin, g.v + begin, static_cast<std::size_t>(end - begin), path,
                                     moderate ? vector_math::Arguments::moderate : vector_math::Arguments::any);
        multiply_middles<4>(s);
    }
}

// Adds every panel of count chains, as many of them side by side as have panels left (six at most
// at a time: the processor adds two a cycle, and six chains' additions keep both adders busy
// through the latency of each addition).
void advance_all(panel_chain::Chain* chains, int count)
{
    panel_chain::Chain* left[group_passes];
    for (;;) {
        int live = 0;
        for (int c = 0; c < count; ++c)
            if (chains[c].j < chains[c].m)
                left[live++] = &chains[c];
        switch (live) {
        case 0:
            return;
        case 1:
            panel_chain::advance(*left[0], left[0]->m);
            return;
        case 2:
            panel_chain::advance_together<2>(left);
            break;
        case 3:
            panel_chain::advance_together<3>(left);
            break;
        case 4:
            panel_chain::advance_together<4>(left);
            break;
        case 5:
            panel_chain::advance_together<5>(left);
            break;
        default:
            panel_chain::advance_together<6>(left);
            break;
        }
    }
}

// Computes the short passes of a group (those with n[c] <= group_panels) into out.
void short_passes(const Request* passes, const std::int64_t* n, int count, double* out, const Options& options)
{
    ShortGroup s;
    s.passes = passes;
    s.path = options.path;
    for (int c = 0; c < count; ++c) {
        if (n[c] > group_panels)
            continue;
        const Request& r = passes[c];
        bool plain = integrands::numbered(r.k) && integrands::with_integrand(r.k, [&](auto kc) {
                         return plain_pass<decltype(kc)::value>(r.x1, n[c], options);
                     });
        if (plain) {
            s.panels[s.size] = static_cast<int>(n[c]);
            s.which[s.size++] = c;
        } else {
            // A pass of no panel, of the zero function or with a run of zero panels: on its own.
            out[c] = integrate_with(r.x1, r.x2, r.k, options);
        }
    }
    if (s.size == 0)
        return;
    short_values(s);
    advance_all(s.chain, s.size);
    for (int q = 0; q < s.size; ++q)
        out[s.which[q]] = integral_of(s.chain[q].sum);
}

// Where one long pass of a group has come, written by the thread computing it.
struct PassProgress final : ProgressListener {
    std::atomic<std::int64_t> done{0};  // panels
    std::int64_t n = 0;

    void progressed(double share) override
    {
        done.store(static_cast<std::int64_t>(share * static_cast<double>(n)), std::memory_order_relaxed);
    }
};

// The long passes of a group and what the threads computing them share: each thread takes the
// next pass not yet taken until none is left.
struct LongPasses {
    const Request* passes;
    double* out;
    int which[group_passes];  // the long passes' places in passes
    int count = 0;
    Options options;          // one thread each
    PassProgress progress[group_passes];
    double panels = 0.0;  // of all long passes (a sum that may be beyond 64 bits)
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
};

// Passes on the share of the group's long panels done to listener, on the calling thread, as its
// own passes report theirs.
struct GroupReporter final : ProgressListener {
    LongPasses* group;
    ProgressListener* listener;
    PassProgress* own = nullptr;  // the pass this thread computes

    void progressed(double share) override
    {
        if (own != nullptr)
            own->progressed(share);
        report();
    }

    void report()
    {
        double done = 0.0;
        for (int i = 0; i < group->count; ++i)
            done += static_cast<double>(group->progress[i].done.load(std::memory_order_relaxed));
        listener->progressed(done / group->panels);
    }
};

// Computes the long passes one after the other until none is left to take, each telling its
// progress to its PassProgress, or through reporter when there is one.
void take_passes(LongPasses& group, GroupReporter* reporter)
{
    for (;;) {
        int i = group.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= group.count)
            return;
        const Request& r = group.passes[group.which[i]];
        Options options = group.options;
        options.progress = &group.progress[i];
        if (reporter != nullptr) {
            reporter->own = &group.progress[i];
            options.progress = reporter;
        }
        group.out[group.which[i]] = integrate_with(r.x1, r.x2, r.k, options);
        group.progress[i].done.store(group.progress[i].n, std::memory_order_relaxed);
        group.finished.fetch_add(1, std::memory_order_release);
    }
}

// A worker's part of a group's long passes.
void compute_long(void* context)
{
    take_passes(*static_cast<LongPasses*>(context), nullptr);
}

// The calling thread's part of a group's long passes: as a worker's, its passes reporting the
// group's progress to listener; then, while others are still being computed, the progress every
// few milliseconds, when the group is long enough to show it.
void compute_long_reporting(LongPasses& group, ProgressListener* listener)
{
    if (listener == nullptr)
        return take_passes(group, nullptr);
    GroupReporter reporter;
    reporter.group = &group;
    reporter.listener = listener;
    take_passes(group, &reporter);
    if (group.panels < static_cast<double>(4 * progress_every))
        return;
    while (group.finished.load(std::memory_order_acquire) < group.count) {
        reporter.report();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The time of a pass of function 4, in chains of its panels' additions: on one thread, and at best
// on the workers (doc/performance.md: about 2.5 on two threads, 1.6 on four, 1.1 on eight); the
// other functions' long passes take about a chain either way.
constexpr double kAlone4 = 3.5;
constexpr double kShared4 = 1.1;

// Returns the time of a pass of function 4 on threads threads, in chains.
double shared4(int threads)
{
    return std::max(kShared4, 5.0 / threads);
}

// Tells whether the group's long passes, by the time of their panels' chains, end sooner one after
// the other, each on the threads, than side by side, each on one thread: a few passes of function 4
// and processors to spare.
bool one_by_one_sooner(const LongPasses& group, int threads)
{
    double longest = 0.0;
    double alone = 0.0;
    double shared = 0.0;
    for (int i = 0; i < group.count; ++i) {
        auto n = static_cast<double>(group.progress[i].n);
        bool sine = group.passes[group.which[i]].k == 4;
        longest = std::max(longest, sine ? kAlone4 * n : n);
        alone += sine ? kAlone4 * n : n;
        shared += sine ? shared4(threads) * n : n;
    }
    return shared < std::max(longest, alone / threads);
}

// Computes the long passes of a group (those with n[c] > group_panels) into out: a single one on
// as many threads as it takes; more side by side, one thread each, unless one after the other on
// all the threads ends sooner.
void long_passes(const Request* passes, const std::int64_t* n, int count, double* out, const Options& options)
{
    LongPasses group;
    group.passes = passes;
    group.out = out;
    for (int c = 0; c < count; ++c) {
        if (n[c] <= group_panels)
            continue;
        group.progress[group.count].n = n[c];
        group.panels += static_cast<double>(n[c]);
        group.which[group.count++] = c;
    }
    if (group.count == 0)
        return;
    if (group.count == 1) {
        const Request& r = passes[group.which[0]];
        out[group.which[0]] = integrate_with(r.x1, r.x2, r.k, options);
        return;
    }
    int threads = options.threads > 0 ? options.threads : platform::usable_cores();
    group.options = options;
    if (one_by_one_sooner(group, threads)) {
        // Each pass on all the threads, one after the other.
        return compute_long_reporting(group, options.progress);
    }
    group.options.threads = 1;
    // The workers take passes as this thread does; with none to be had, it computes them all.
    Workers workers(std::min(threads, group.count) - 1);
    if (workers.count() > 0)
        workers.run(Job{compute_long, &group});
    compute_long_reporting(group, options.progress);
    workers.finish();
}

}  // namespace

}  // namespace simpson::detail

namespace simpson {

bool integrate_group_with(const Request* passes, int count, double* out, const Options& options)
{
    std::int64_t n[group_passes];
    for (int c = 0; c < count; ++c)
        n[c] = panel_count(passes[c].x1, passes[c].x2);
    Options taken = options;
    taken.path = detail::usable(options.path);
    detail::short_passes(passes, n, count, out, taken);
    detail::long_passes(passes, n, count, out, taken);
    return true;
}

}  // namespace simpson

bool integrate_group(const Request* passes, int count, double* out)
{
    return simpson::integrate_group_with(passes, count, out, simpson::Options{});
}
