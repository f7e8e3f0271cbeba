#include "integration/integration.h"
#include "crmath/crmath.h"
#include "crmath/vector_math_internal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

// exp_batch and sin_batch on every path this processor has against a loop of cr_exp or cr_sin and
// one of the platform's exp or sin, over in-cache arrays of the integrands' typical arguments.
// Each benchmark alternates passes of all of them, so that they see the same machine load; the
// counters give ns per value (<path>_ns, cr_ns, std_ns), the ratios of each path to the scalar
// loop and to the platform's function, and the share of values each vector path leaves to the
// scalar function (<path>_fallback_ppm, counted on 10^6 arguments of the range). Run with
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians.

namespace {

constexpr std::size_t kValues = 4096;
constexpr int kPasses = 32;

struct Range {
    double lo;
    double hi;
};

constexpr Range kExpRanges[] = {{-20.0, 0.0}, {-700.0, 700.0}};
constexpr Range kSinRanges[] = {{0.0, 10.0}, {1e3, 1e6}, {1e6, 1e8}};

std::vector<double> arguments(const Range& r, std::size_t count)
{
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> dist(r.lo, r.hi);
    std::vector<double> xs(count);
    for (double& x : xs)
        x = dist(gen);
    return xs;
}

double std_exp(double x)
{
    return std::exp(x);
}

double std_sin(double x)
{
    return std::sin(x);
}

// The function under test: its scalar forms and its batch form.
struct Subject {
    double (*cr)(double);
    double (*platform)(double);
    void (*batch)(const double*, double*, std::size_t, vector_math::Path);
    std::size_t (*fallbacks)(const double*, std::size_t, vector_math::Path);
};

// Returns the processor time of the process in nanoseconds: on a shared machine the time this
// process waited for a core does not count. Reading it costs about a microsecond here (a system
// call), half a nanosecond per value of a 4096-value pass: each reading spans kPasses passes.
double cpu_ns()
{
    return static_cast<double>(std::clock()) * (1e9 / CLOCKS_PER_SEC);
}

// Returns the nanoseconds of kPasses passes of f over xs into ys.
double scalar_pass_ns(double (*f)(double), const std::vector<double>& xs, std::vector<double>& ys)
{
    double start = cpu_ns();
    for (int pass = 0; pass < kPasses; ++pass) {
        for (std::size_t i = 0; i < xs.size(); ++i)
            ys[i] = f(xs[i]);
        benchmark::DoNotOptimize(ys.data());
        benchmark::ClobberMemory();
    }
    return cpu_ns() - start;
}

// Returns the nanoseconds of kPasses batches over xs into ys on path p.
double batch_pass_ns(const Subject& s, vector_math::Path p, const std::vector<double>& xs, std::vector<double>& ys)
{
    double start = cpu_ns();
    for (int pass = 0; pass < kPasses; ++pass) {
        s.batch(xs.data(), ys.data(), xs.size(), p);
        benchmark::DoNotOptimize(ys.data());
        benchmark::ClobberMemory();
    }
    return cpu_ns() - start;
}

void compare(benchmark::State& state, const Subject& s, const Range& r)
{
    using vector_math::Path;
    std::vector<double> xs = arguments(r, kValues);
    std::vector<double> ys(xs.size());
    std::vector<Path> paths;
    for (Path p : {Path::scalar, Path::avx2, Path::avx512}) {
        if (vector_math::supported(p))
            paths.push_back(p);
    }
    double cr = 0.0;
    double platform = 0.0;
    std::vector<double> batch(paths.size(), 0.0);
    for (auto _ : state) {
        cr += scalar_pass_ns(s.cr, xs, ys);
        platform += scalar_pass_ns(s.platform, xs, ys);
        for (std::size_t i = 0; i < paths.size(); ++i)
            batch[i] += batch_pass_ns(s, paths[i], xs, ys);
    }
    double values = static_cast<double>(state.iterations()) * kPasses * static_cast<double>(xs.size());
    state.counters["cr_ns"] = cr / values;
    state.counters["std_ns"] = platform / values;
    std::vector<double> many = arguments(r, 1000000);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string name = vector_math::path_name(paths[i]);
        state.counters[name + "_ns"] = batch[i] / values;
        state.counters[name + "_vs_cr"] = batch[i] / cr;
        state.counters[name + "_vs_std"] = batch[i] / platform;
        if (paths[i] != Path::scalar) {
            state.counters[name + "_fallback_ppm"] =
                static_cast<double>(s.fallbacks(many.data(), many.size(), paths[i]));
        }
    }
    char label[64];
    std::snprintf(label, sizeof label, "[%g, %g]", r.lo, r.hi);
    state.SetLabel(label);
}

const Subject kExp = {cr_exp, std_exp, vector_math::exp_batch, vector_math_internal::exp_fallbacks};
const Subject kSin = {cr_sin, std_sin, vector_math::sin_batch, vector_math_internal::sin_fallbacks};

void BM_exp(benchmark::State& state)
{
    compare(state, kExp, kExpRanges[state.range(0)]);
}

void BM_sin(benchmark::State& state)
{
    compare(state, kSin, kSinRanges[state.range(0)]);
}

BENCHMARK(BM_exp)->DenseRange(0, 1);
BENCHMARK(BM_sin)->DenseRange(0, 2);

}  // namespace
