#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <benchmark/benchmark.h>

#include "bench/anchors.h"
#include "bench/plain_loop.h"
#include "integration/ahead.h"
#include "integration/block_values.h"
#include "integration/blocks.h"
#include "integration/integration.h"
#include "integration/simpson.h"
#include "platform/platform.h"
#include "crmath/crmath.h"

// The integrator per panel against the chain floor: three dependent additions per panel on values
// already in cache, the least any pass over non-zero values can take. Each iteration runs the
// variant and then the floor over the same number of panels, so the counter ratio compares the
// two under the same machine load; ns_panel and floor_ns are per panel.

namespace {

using Clock = std::chrono::steady_clock;

// Returns the sum of n panels' three additions, in the order the integrator adds them.
[[gnu::noinline]] double chain_floor(std::int64_t n, const double* v)
{
    double sum = 0.0;
    for (std::int64_t p = 0; p < n; ++p) {
        int j = static_cast<int>(p & 63);
        double t1 = v[j] + sum;
        double t2 = v[64 + j] + t1;
        sum = v[128 + j] + t2;
    }
    return sum;
}

// The plain loop, integrate, integrate_with on 1, 2 and 4 threads and on one for each processor the
// process may use, without the shortcuts (the integrand computed on every panel; on one thread and
// on all), and on the AVX2 path (as on processors without AVX-512).
enum Variant : int { kPlain, kIntegrate, kAlone, kTwo, kFour, kAll, kEvery, kAvx2, kEveryAll };

double run(Variant variant, double x1, double x2, std::int32_t k, simpson::RingWaits& waits)
{
    simpson::Options options;
    options.waits = &waits;
    switch (variant) {
    case kPlain:
        return plain_integrate(x1, x2, k);
    case kIntegrate:
        return integrate(x1, x2, k);
    case kAlone:
        options.threads = 1;
        return simpson::integrate_with(x1, x2, k, options);
    case kTwo:
        options.threads = 2;
        return simpson::integrate_with(x1, x2, k, options);
    case kFour:
        options.threads = 4;
        return simpson::integrate_with(x1, x2, k, options);
    case kAll:
        options.threads = platform::usable_cores();
        return simpson::integrate_with(x1, x2, k, options);
    case kEvery:
        options.shortcuts = false;
        options.threads = 1;
        return simpson::integrate_with(x1, x2, k, options);
    case kEveryAll:
        options.shortcuts = false;
        options.threads = platform::usable_cores();
        return simpson::integrate_with(x1, x2, k, options);
    case kAvx2:
        options.path = vector_math::Path::avx2;
        return simpson::integrate_with(x1, x2, k, options);
    }
    return 0.0;
}

// Args: function, panels, lower limit in thousandths, variant.
void BM_Panels(benchmark::State& state)
{
    auto k = static_cast<std::int32_t>(state.range(0));
    std::int64_t n = state.range(1);
    double x1 = static_cast<double>(state.range(2)) / 1000.0;
    auto variant = static_cast<Variant>(state.range(3));
    if (variant == kAvx2 && !vector_math::supported(vector_math::Path::avx2)) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    // Half a panel more than n whole panels, so that the truncated quotient is n.
    double x2 = x1 + static_cast<double>(n) * 0.1 + 0.05;
    static double values[192];
    for (int j = 0; j < 192; ++j)
        values[j] = 1.0 / (j + 1);
    double spent = 0.0;
    double floor = 0.0;
    std::int64_t floor_runs = 0;
    simpson::RingWaits waits;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(run(variant, x1, x2, k, waits));
        auto t1 = Clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        spent += s;
        state.SetIterationTime(s);
        // The chain runs as long as the variant has, at least once: a pass the shortcuts make
        // short does not repeat the whole chain each time.
        if (floor_runs == 0 || floor < spent) {
            benchmark::DoNotOptimize(chain_floor(n, values));
            floor += std::chrono::duration<double>(Clock::now() - t1).count();
            ++floor_runs;
        }
    }
    double per_panel = spent * 1e9 / (static_cast<double>(state.iterations()) * static_cast<double>(n));
    double floor_per_panel = floor * 1e9 / (static_cast<double>(floor_runs) * static_cast<double>(n));
    state.counters["ns_panel"] = per_panel;
    state.counters["floor_ns"] = floor_per_panel;
    state.counters["ratio"] = per_panel / floor_per_panel;
    // The summing thread's waits for the workers' blocks: the share of the time, the blocks it
    // computed itself having waited long enough, and the share of passes it finished alone.
    state.counters["waited"] = std::chrono::duration<double>(waits.waited).count() / spent;
    state.counters["own_blocks"] = static_cast<double>(waits.own_blocks) / static_cast<double>(state.iterations());
    state.counters["alone"] = static_cast<double>(waits.alone_from) / static_cast<double>(state.iterations());
}

// Functions 1 and 5 over the widest ranges, where the shortcuts leave a few thousand panels.
void BM_Wide(benchmark::State& state)
{
    auto k = static_cast<std::int32_t>(state.range(0));
    double x1 = state.range(1) == 0 ? -1e17 : 0.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(integrate(x1, 1e17, k));
}

// Short passes of 44 or 45 panels from lower limits spread over [-2, 5.3), as in a batch of typed
// ranges: the time of one pass.
void BM_Short(benchmark::State& state)
{
    auto k = static_cast<std::int32_t>(state.range(0));
    int i = 0;
    for (auto _ : state) {
        double x1 = -2.0 + (i % 1000) * 0.00731;
        double x2 = x1 + 4.45 + (i % 10) * 0.01;
        benchmark::DoNotOptimize(integrate(x1, x2, k));
        ++i;
    }
}

// The short passes of BM_ShortGroups.
constexpr int kPasses = 1200;
static_assert(kPasses % group_passes == 0, "the groups divide the passes");

// Sets passes to the batch's short passes: lower limits spread over [-3, 3], 44 or 45 panels each,
// of function k, or with k = 0 the function going round 1 to 5.
void batch_passes(Request* passes, std::int32_t k)
{
    for (int i = 0; i < kPasses; ++i) {
        int x1 = (i * 7919) % 601 - 300;
        int x2 = x1 + 445 + (i * 31) % 10;
        passes[i] = {k == 0 ? i % 5 + 1 : k, x1 / 100.0, x2 / 100.0};
    }
}

// The batch's short passes, the function going round 1 to 5, computed by integrate_group in groups
// of the argument's size (1: one integrate call a pass). The time is per group; items_per_second
// counts passes.
void BM_ShortGroups(benchmark::State& state)
{
    auto size = static_cast<int>(state.range(0));
    static Request passes[kPasses];
    batch_passes(passes, 0);
    int i = 0;
    for (auto _ : state) {
        double out[group_passes];
        if (size == 1)
            out[0] = integrate(passes[i].x1, passes[i].x2, passes[i].k);
        else
            integrate_group(passes + i, size, out);
        benchmark::DoNotOptimize(out);
        i = (i + size) % kPasses;
    }
    state.SetItemsProcessed(size * state.iterations());
}

// The adding sine-times batch of function 4's blocks replaced by another library's sine (see
// anchors.h), for the same loop with that sine in place of ours.
struct AnchorAdding {
    vector_math::Path path;
    panel_chain::Chain& chain;
    void (*sin_times_adding)(const double*, double*, std::size_t, panel_chain::Chain&, int);
    int group;

    void sin_times(const double* x, double* y, std::size_t n, vector_math::Arguments) const
    {
        sin_times_adding(x, y, n, chain, group);
    }
};

// Returns function 4's one-thread sum over n panels from x1 (n of at least four long blocks, no
// panel left out), the loop of the integrator's sum_transcendental with its batches made by
// adding(path, chain): with AddingBatches, the integrator's own sum, bit for bit (before the
// factor that makes it the integral).
template <class MakeBatches>
[[gnu::noinline]] double pass_of_4(double x1, std::int64_t n, MakeBatches adding)
{
    using namespace simpson::detail;
    const vector_math::Path path = vector_math::Path::avx2;
    Span span{x1, 0, n, panels_per_block<4>(n)};
    Block block[2];
    Points points;
    double sum = 0.0;
    std::int64_t blocks = span.blocks();
    evaluate_block<4>(span.x1, span.first(0), span.size(0), block[0], path);
    for (std::int64_t b = 0; b < blocks; ++b) {
        const Block& now = block[b & 1];
        int m = span.size(b);
        if (b + 1 < blocks) {
            Block& next = block[(b + 1) & 1];
            block_points(span.x1, span.first(b + 1), span.size(b + 1), true, path, points, next);
            panel_chain::Chain chain{sum, now.v, now.right, m, 0};
            transcendental_values<4>(points.x, next.v, next.count, span.size(b + 1), adding(path, chain));
            sum = chain.sum;
        } else {
            sum = add_panels(sum, now, m, 0, m);
        }
    }
    return sum;
}

// What function 4's one-thread pass on the AVX2 path would take with the fastest vector sines
// at hand, not correctly rounded (glibc's libmvec, 4 ULP; SLEEF, 1 ULP), against ours and the
// chain, 10^7 panels from 0.123, the entries taking turns in each round: the integrator's pass
// (integrate_with on one thread), the same loop written here with our batch (the check that the
// loop is the pass: the same sum), and ours without the additions (ours_0: the values' time); the
// loop with each anchor's sine, and with none (bare: values x * x), the additions after every
// vector as ours (_1), after every fourth (_4, see anchors.h) and left out (_0); and the chain
// alone over as many panels. Counters: <entry>_ns per panel and <entry>_ratio to the chain, each
// the fastest round.
void BM_SineBound(benchmark::State& state)
{
    if (!vector_math::supported(vector_math::Path::avx2)) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    constexpr std::int64_t n = 10000000;
    const double x1 = 0.123;
    const double x2 = x1 + static_cast<double>(n) * 0.1 + 0.05;
    static double values[192];
    for (int j = 0; j < 192; ++j)
        values[j] = 1.0 / (j + 1);
    struct Entry {
        std::string name;
        std::function<double()> run;
        double best = HUGE_VAL;
    };
    auto ours = [](vector_math::Path p, panel_chain::Chain& c) { return simpson::detail::AddingBatches{p, c}; };
    std::vector<Entry> entries = {
        {"pass",
         [x1, x2] {
             simpson::Options options;
             options.threads = 1;
             options.path = vector_math::Path::avx2;
             return simpson::integrate_with(x1, x2, 4, options);
         }},
        {"ours", [x1, ours] { return simpson::detail::integral_of(pass_of_4(x1, n, ours)); }},
        {"chain", [] { return chain_floor(n, values); }},
        {"ours_0", [x1] {
             return pass_of_4(x1, n, [](vector_math::Path p, panel_chain::Chain&) { return simpson::detail::Batches{p}; });
         }},
    };
    using Adding = void (*)(const double*, double*, std::size_t, panel_chain::Chain&, int);
    std::vector<std::pair<std::string, Adding>> forms = {{"bare", anchors::bare_times_adding_avx2}};
    std::size_t count = 0;
    const anchors::Anchor* all = anchors::list(count);
    for (std::size_t a = 0; a < count; ++a) {
        if (all[a].path == vector_math::Path::avx2)
            forms.push_back({all[a].name, std::string(all[a].name) == "mvec_avx2"
                                              ? anchors::mvec_sin_times_adding_avx2
                                              : anchors::sleef_sin_times_adding_avx2});
    }
    for (auto [form, f] : forms) {
        for (int group : {1, 4, 0}) {
            entries.push_back({form + "_" + std::to_string(group), [x1, f, group] {
                                   return pass_of_4(x1, n, [f, group](vector_math::Path p, panel_chain::Chain& c) {
                                       return AnchorAdding{p, c, f, group};
                                   });
                               }});
        }
    }
    double sums[2] = {};
    for (auto _ : state) {
        for (std::size_t e = 0; e < entries.size(); ++e) {
            auto t0 = Clock::now();
            double sum = entries[e].run();
            double s = std::chrono::duration<double>(Clock::now() - t0).count();
            benchmark::DoNotOptimize(sum);
            if (e < 2)
                sums[e] = sum;
            entries[e].best = std::min(entries[e].best, s);
        }
    }
    if (sums[0] != sums[1]) {
        state.SkipWithError("the loop written here is not the integrator's pass");
        return;
    }
    double chain = entries[2].best;
    for (const Entry& e : entries) {
        state.counters[e.name + "_ns"] = e.best * 1e9 / static_cast<double>(n);
        state.counters[e.name + "_ratio"] = e.best / chain;
    }
}

// The passes of BM_ShortGroups as runs of the argument's count, about a 4096-byte chunk of the batch,
// computed ahead on threads threads (the second argument): each pass taken, the run closed, the
// results asked for in turn and the run finished, as the dialogue does. The time is per run;
// items_per_second counts passes.
void BM_Runs(benchmark::State& state)
{
    auto size = static_cast<int>(state.range(0));
    simpson::Options options;
    options.threads = static_cast<int>(state.range(1));
    static Request passes[kPasses];
    batch_passes(passes, 0);
    static std::optional<simpson::PassesAhead> runs;
    runs.emplace(options);
    int i = 0;
    for (auto _ : state) {
        for (int c = 0; c < size; ++c)
            runs->take(passes[(i + c) % kPasses]);
        runs->close();
        double sum = 0.0;
        for (int c = 0; c < size; ++c)
            sum += runs->result(c);
        runs->finish();
        benchmark::DoNotOptimize(sum);
        i = (i + size) % kPasses;
    }
    runs->release();
    state.SetItemsProcessed(size * state.iterations());
}

// BM_ShortGroups' passes of one function (the argument) only, in groups of group_passes: the time
// per group, items_per_second counting passes.
void BM_ShortGroupsOf(benchmark::State& state)
{
    auto k = static_cast<std::int32_t>(state.range(0));
    static Request passes[kPasses];
    batch_passes(passes, k);
    int i = 0;
    for (auto _ : state) {
        double out[group_passes];
        integrate_group(passes + i, group_passes, out);
        benchmark::DoNotOptimize(out);
        i = (i + group_passes) % kPasses;
    }
    state.SetItemsProcessed(group_passes * state.iterations());
}

void panel_args(benchmark::internal::Benchmark* b)
{
    for (int k = 1; k <= 5; ++k)
        for (std::int64_t n : {10000000, 100000000})
            for (std::int64_t from : {0, 123})
                for (int v : {kPlain, kIntegrate, kAlone, kTwo, kFour, kAll, kEvery, kAvx2, kEveryAll}) {
                    // Threads only for the functions of exp and sin: 2 and 3 keep to the summing
                    // thread, their values costing less than the chain.
                    bool threaded = v == kTwo || v == kFour || v == kAll;
                    bool every = v == kEvery || v == kEveryAll;
                    if ((!every || k == 1 || k == 5) && (v != kAvx2 || (k >= 2 && k <= 4)) &&
                        (!threaded || k == 1 || k == 4 || k == 5))
                        b->Args({k, n, from, v});
                }
}

BENCHMARK(BM_Panels)->Apply(panel_args)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_SineBound)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wide)->ArgsProduct({{1, 5}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Short)->DenseRange(1, 5);
// Group sizes that divide kPasses.
BENCHMARK(BM_ShortGroups)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Arg(group_passes);
BENCHMARK(BM_ShortGroupsOf)->DenseRange(1, 5);
// Runs take no pass without a worker: one thread is BM_ShortGroups over 17 groups.
BENCHMARK(BM_Runs)->ArgsProduct({{272}, {2, 4, 8}})->UseRealTime();

}  // namespace
