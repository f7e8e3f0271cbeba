#include "crmath/exp/cr_exp_internal.h"
#include "crmath/crmath.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

// cr_exp against the platform's std::exp on the same in-cache arrays; compare the rows of a range
// from one run, or better BM_ratio, which alternates the functions so that both see the same
// machine load. The counter accurate_ppm is the share of a million arguments from the same
// distribution that need the accurate path, in parts per million.

namespace {

constexpr std::size_t kValues = 4096;

enum Range : int { kNegative20, kFullRange, kIntegrandLike, kSubnormalResults };

// Draws one argument of the range.
double draw(Range range, std::mt19937_64& gen)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double u = unit(gen);
    switch (range) {
    case kNegative20:
        return -20.0 * u;
    case kFullRange:
        return -745.0 + 1455.0 * u;
    case kIntegrandLike: {
        // exp(-x) of x e^-x over [0, 30] and exp(-x^2/2) of the normal density over [-8, 8].
        double v = unit(gen);
        if (v < 0.5) {
            return -30.0 * u;
        }
        double x = -8.0 + 16.0 * u;
        return -x * x / 2.0;
    }
    case kSubnormalResults:
        return -745.0 + 36.6 * u;
    }
    return 0.0;
}

std::vector<double> arguments(Range range, std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 gen(seed);
    std::vector<double> xs(count);
    for (double& x : xs) {
        x = draw(range, gen);
    }
    return xs;
}

// Returns the share of a million arguments of the range that take the accurate path, in ppm.
double accurate_ppm(Range range)
{
    std::vector<double> xs = arguments(range, 1000000, 99);
    std::size_t slow = 0;
    for (double x : xs) {
        slow += cr_exp_internal::fast_path_decides(x) ? 0 : 1;
    }
    return static_cast<double>(slow);
}

double std_exp(double x)
{
    return std::exp(x);
}

// Returns count arguments of the range that the fast path decides.
std::vector<double> decided_arguments(Range range, std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 gen(seed);
    std::vector<double> xs;
    while (xs.size() < count) {
        double x = draw(range, gen);
        if (cr_exp_internal::fast_path_decides(x)) {
            xs.push_back(x);
        }
    }
    return xs;
}

// Returns the nanoseconds one pass of f over xs takes.
double pass_ns(double (*f)(double), const std::vector<double>& xs)
{
    auto start = std::chrono::steady_clock::now();
    double sum = 0.0;
    for (double x : xs) {
        sum += f(x);
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Returns the mean nanoseconds of a call that takes the accurate path.
double accurate_ns()
{
    std::vector<double> xs = arguments(kFullRange, 256, 8);
    double best = 0.0;
    for (int i = 0; i < 5; ++i) {
        double ns = pass_ns(cr_exp_internal::accurate, xs);
        best = i == 0 || ns < best ? ns : best;
    }
    return best / static_cast<double>(xs.size());
}

// Times cr_exp, std::exp and cr_exp without fused multiply-adds in alternating passes over the
// same arguments, so that all see the same machine load. The arguments are ones the fast path
// decides, for a rare accurate-path argument in a small array would swing the timing; the
// accurate path enters expected_ratio as its share times its cost instead.
void BM_ratio(benchmark::State& state)
{
    Range range = static_cast<Range>(state.range(0));
    std::vector<double> xs = decided_arguments(range, kValues, 7);
    double cr = 0.0;
    double platform = 0.0;
    double unfused = 0.0;
    for (auto _ : state) {
        cr += pass_ns(cr_exp, xs);
        platform += pass_ns(std_exp, xs);
        unfused += pass_ns(cr_exp_internal::without_fma, xs);
    }
    double calls = static_cast<double>(state.iterations()) * static_cast<double>(xs.size());
    double ppm = accurate_ppm(range);
    state.counters["cr_exp_ns"] = cr / calls;
    state.counters["std_exp_ns"] = platform / calls;
    state.counters["without_fma_ns"] = unfused / calls;
    state.counters["ratio"] = cr / platform;
    state.counters["without_fma_ratio"] = unfused / platform;
    state.counters["accurate_ppm"] = ppm;
    state.counters["expected_ratio"] = (cr / calls + ppm * 1e-6 * accurate_ns()) / (platform / calls);
}

// Times f over the in-cache array of the state's range, per call.
void time_calls(benchmark::State& state, double (*f)(double), const std::vector<double>& xs)
{
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : xs) {
            sum += f(x);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(xs.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_cr_exp(benchmark::State& state)
{
    Range range = static_cast<Range>(state.range(0));
    time_calls(state, cr_exp, arguments(range, kValues, 7));
    state.counters["accurate_ppm"] = accurate_ppm(range);
}

void BM_std_exp(benchmark::State& state)
{
    time_calls(state, std_exp, arguments(static_cast<Range>(state.range(0)), kValues, 7));
}

// cr_exp as on processors without fused multiply-adds (where the processor has them, cr_exp
// uses them).
void BM_cr_exp_without_fma(benchmark::State& state)
{
    time_calls(state, cr_exp_internal::without_fma,
               arguments(static_cast<Range>(state.range(0)), kValues, 7));
}

// The accurate path alone, to price the rare slow calls.
void BM_cr_exp_accurate_path(benchmark::State& state)
{
    time_calls(state, cr_exp_internal::accurate, arguments(kFullRange, 256, 8));
}

// Rows of one range sit next to each other: -20..0, -745..710, integrand-like, subnormal results.
void ranges(benchmark::internal::Benchmark* b)
{
    for (int r : {kNegative20, kFullRange, kIntegrandLike, kSubnormalResults}) {
        b->Arg(r);
    }
}

BENCHMARK(BM_ratio)->Apply(ranges);
BENCHMARK(BM_cr_exp)->Apply(ranges);
BENCHMARK(BM_std_exp)->Apply(ranges);
BENCHMARK(BM_cr_exp_without_fma)->Apply(ranges);
BENCHMARK(BM_cr_exp_accurate_path);

}  // namespace
