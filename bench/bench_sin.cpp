#include "integration/cr_sin_internal.h"
#include "integration/integration.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

// cr_sin against the platform's sin on the same in-cache arrays of 4096 arguments per range, and
// the share of arguments the fast path cannot decide (counted on 10^6 arguments per range).

namespace {

struct Range {
    double lo;
    double hi;
};

constexpr Range kRanges[] = {
    {0.0, 10.0},
    {0.0, 2 * std::numbers::pi},
    {1e3, 1e6},
    {1e15, 1e17},
};

// Returns n arguments drawn uniformly from range r, the same ones on every call.
std::vector<double> arguments(const Range& r, int n)
{
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> d(r.lo, r.hi);
    std::vector<double> xs(n);
    for (double& x : xs)
        x = d(rng);
    return xs;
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
    state.SetLabel("[" + std::to_string(r.lo) + ", " + std::to_string(r.hi) + "]");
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

}  // namespace

BENCHMARK(BM_cr_sin)->DenseRange(0, 3);
BENCHMARK(BM_std_sin)->DenseRange(0, 3);
BENCHMARK(BM_accurate_path_only)->DenseRange(0, 3);
