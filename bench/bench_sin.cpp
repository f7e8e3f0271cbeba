#include "crmath/sin/cr_sin_internal.h"
#include "crmath/crmath.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// cr_sin against the platform's sin on the same in-cache arrays of 4096 arguments per range, the
// share of arguments the fast path cannot decide (counted on 10^6 arguments per range), and the
// cost of the accurate path alone. BM_ratio alternates the two functions pass by pass, so that
// both see the same machine load: its ratio is the figure to compare. The first five ranges are
// the bands of the argument reductions (0-10 and 1e6-1e7 by the short split of pi/2048, 1e7-1e8
// and 1e8-1e12 by the long split, 1e15-1e17 from the words of 2/pi).

namespace {

// A range of arguments: uniform over [lo, hi], or with a uniform logarithm when log_uniform.
struct Range {
    double lo;
    double hi;
    bool log_uniform;
};

constexpr Range kRanges[] = {
    {0.0, 10.0, false},
    {1e6, 1e7, false},
    {1e7, 1e8, false},
    {1e8, 1e12, false},
    {1e15, 1e17, false},
    {0.0, 2 * std::numbers::pi, false},
    {1e3, 1e6, false},
    {0x1p-26, 0x1p-5, true},
    {1e12, 1e15, false},
    {1e17, 1e300, true},
};
constexpr int kLastRange = static_cast<int>(std::size(kRanges)) - 1;

// Returns n arguments drawn from range r, the same ones on every call.
std::vector<double> arguments(const Range& r, int n)
{
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> d(r.log_uniform ? std::log(r.lo) : r.lo,
                                             r.log_uniform ? std::log(r.hi) : r.hi);
    std::vector<double> xs(n);
    for (double& x : xs)
        x = r.log_uniform ? std::exp(d(rng)) : d(rng);
    return xs;
}

// Returns the range as the benchmark's label shows it.
std::string label(const Range& r)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s[%g, %g]", r.log_uniform ? "log " : "", r.lo, r.hi);
    return buf;
}

// Returns the share of arguments of range r for which cr_sin needs its accurate path.
double accurate_share(const Range& r)
{
    std::vector<double> xs = arguments(r, 1000000);
    int slow = 0;
    for (double x : xs)
        slow += cr_sin_internal::fast_sin(x).decided ? 0 : 1;
    return static_cast<double>(slow) / static_cast<double>(xs.size());
}

template <double (*F)(double)>
void run(benchmark::State& state)
{
    const Range& r = kRanges[state.range(0)];
    std::vector<double> xs = arguments(r, 4096);
    for (auto _ : state) {
        for (double x : xs)
            benchmark::DoNotOptimize(F(x));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
    state.SetLabel(label(r));
}

double platform_sin(double x)
{
    return std::sin(x);
}

void BM_cr_sin(benchmark::State& state)
{
    run<cr_sin>(state);
    state.counters["accurate_share"] = accurate_share(kRanges[state.range(0)]);
}

void BM_std_sin(benchmark::State& state)
{
    run<platform_sin>(state);
}

void BM_accurate_path_only(benchmark::State& state)
{
    run<cr_sin_internal::accurate_sin>(state);
}

// Returns the nanoseconds one pass of f over xs takes.
template <double (*F)(double)>
double pass_ns(const std::vector<double>& xs)
{
    auto start = std::chrono::steady_clock::now();
    for (double x : xs)
        benchmark::DoNotOptimize(F(x));
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Times cr_sin, the platform's sin and cr_sin without fused multiply-adds (as on processors
// without them) in alternating passes over the same arguments, so that all see the same machine
// load; the counters give ns per call and the ratios to the platform's sin, from the total time
// and (the _best ones) from each function's fastest pass, which a busy machine disturbs least.
void BM_ratio(benchmark::State& state)
{
    const Range& r = kRanges[state.range(0)];
    std::vector<double> xs = arguments(r, 4096);
    double total[3] = {};
    double best[3] = {};
    for (auto _ : state) {
        const double ns[3] = {pass_ns<cr_sin>(xs), pass_ns<platform_sin>(xs),
                              pass_ns<cr_sin_internal::without_fma>(xs)};
        for (int i = 0; i < 3; ++i) {
            total[i] += ns[i];
            best[i] = best[i] == 0 || ns[i] < best[i] ? ns[i] : best[i];
        }
    }
    double calls = static_cast<double>(state.iterations()) * static_cast<double>(xs.size());
    double n = static_cast<double>(xs.size());
    state.counters["cr_sin_ns"] = total[0] / calls;
    state.counters["std_sin_ns"] = total[1] / calls;
    state.counters["ratio"] = total[0] / total[1];
    state.counters["cr_sin_best_ns"] = best[0] / n;
    state.counters["std_sin_best_ns"] = best[1] / n;
    state.counters["ratio_best"] = best[0] / best[1];
    state.counters["without_fma_ratio_best"] = best[2] / best[1];
    state.SetLabel(label(r));
}

}  // namespace

BENCHMARK(BM_ratio)->DenseRange(0, kLastRange);
BENCHMARK(BM_cr_sin)->DenseRange(0, kLastRange);
BENCHMARK(BM_std_sin)->DenseRange(0, kLastRange);
BENCHMARK(BM_accurate_path_only)->DenseRange(0, kLastRange);
