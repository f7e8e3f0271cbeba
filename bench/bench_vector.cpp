#include "bench/anchors.h"
#include "crmath/crmath.h"
#include "crmath/vector_math_internal.h"
#include "integration/simpson.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

// exp_batch, sin_batch and sin_times_batch on every path this processor has against a loop of
// cr_exp or cr_sin, one of the platform's exp or sin, and other libraries' vector forms (glibc's
// libmvec and SLEEF, where the build found them; see anchors.h), over in-cache arrays of each
// band's arguments, and function 4's passes on each path.
//
// Every entry is timed with the caller's stack at each of kOffsets offsets, the entries taking
// turns at each offset so that they see the same machine load. A function's speed can hang on where
// its frame falls (a 32-byte store that crosses a 64-byte line is not forwarded to the loads after
// it), and a process's stack falls where address randomisation puts it: over the offsets no figure
// depends on that. The counters give ns per value (per panel for the passes), each offset's figure
// the fastest of the benchmark's iterations: <entry>_ns the mean over the offsets, <entry>_min and
// <entry>_max at the fastest and slowest offset; the ratios of each of our paths to the scalar loop
// and to the platform's function; and the share of values each vector path leaves to the scalar
// function (<path>_fallback_ppm, counted on 10^6 arguments of the band). Run with
// --benchmark_repetitions=5 --benchmark_report_aggregates_only=true for medians.

namespace {

constexpr std::size_t kValues = 4096;
constexpr int kPasses = 32;

// The offsets by which the stack is moved: 528 bytes apart (16 more than 512), so that the eight
// of them put a callee's frame at each 16-byte position of a 64-byte line twice, over a window of
// 3.7 KiB, which also moves it against the tables' addresses modulo 4 KiB.
constexpr std::size_t kOffsets = 8;
constexpr std::size_t kOffsetStep = 528;

struct Range {
    double lo;
    double hi;
};

constexpr Range kExpRanges[] = {{-20.0, 0.0}, {-700.0, 700.0}};
// All within 2^27, where the sine-times batch may be told its arguments are moderate.
constexpr Range kSinRanges[] = {{0.0, 10.0}, {1e3, 1e6}, {1e6, 1e7}, {1e7, 1e8}};

std::vector<double> arguments(const Range& r, std::size_t count)
{
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> dist(r.lo, r.hi);
    std::vector<double> xs(count);
    for (double& x : xs)
        x = dist(gen);
    return xs;
}

// Returns the processor time of the process in nanoseconds: on a shared machine the time this
// process waited for a core does not count. Reading it costs about a microsecond here (a system
// call), half a nanosecond per value of a 4096-value pass: each reading spans kPasses passes.
double cpu_ns()
{
    return static_cast<double>(std::clock()) * (1e9 / CLOCKS_PER_SEC);
}

// Returns the result of f() called with the stack moved down by bytes (a multiple of 16).
template <class F>
[[gnu::noinline]] double at_offset(std::size_t bytes, const F& f)
{
    auto* pad = static_cast<char*>(__builtin_alloca(bytes));
    benchmark::DoNotOptimize(pad);
    return f();
}

// One timed entry: a name for its counters and what it runs, the number of values or panels one
// run computes.
struct Entry {
    std::string name;
    std::function<void()> run;
    double units;
};

// The fastest time of one entry at each offset over the benchmark's iterations: on a shared
// machine the fastest is the least disturbed, so that the spread over offsets is the offsets'.
struct Times {
    double at[kOffsets];
    Times() { std::fill(at, at + kOffsets, HUGE_VAL); }
};

// Times every entry kPasses times at each offset, as many times as the state asks, and sets the
// counters <entry>_ns, _min and _max; returns each entry's mean ns per unit over all offsets.
std::vector<double> time_entries(benchmark::State& state, const std::vector<Entry>& entries)
{
    std::vector<Times> times(entries.size());
    for (auto _ : state) {
        for (std::size_t o = 0; o < kOffsets; ++o) {
            for (std::size_t e = 0; e < entries.size(); ++e) {
                const Entry& entry = entries[e];
                double t = at_offset(o * kOffsetStep, [&entry] {
                    double start = cpu_ns();
                    for (int pass = 0; pass < kPasses; ++pass) {
                        entry.run();
                        benchmark::ClobberMemory();
                    }
                    return cpu_ns() - start;
                });
                times[e].at[o] = std::min(times[e].at[o], t);
            }
        }
    }
    std::vector<double> mean(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
        double per = kPasses * entries[e].units;
        const double* at = times[e].at;
        double sum = 0.0;
        for (std::size_t o = 0; o < kOffsets; ++o)
            sum += at[o];
        mean[e] = sum / kOffsets / per;
        state.counters[entries[e].name + "_ns"] = mean[e];
        state.counters[entries[e].name + "_min"] = *std::min_element(at, at + kOffsets) / per;
        state.counters[entries[e].name + "_max"] = *std::max_element(at, at + kOffsets) / per;
    }
    return mean;
}

// The paths of ours this processor runs, narrowest first.
std::vector<vector_math::Path> our_paths()
{
    std::vector<vector_math::Path> paths;
    for (auto p : {vector_math::Path::scalar, vector_math::Path::avx2, vector_math::Path::avx512}) {
        if (vector_math::supported(p))
            paths.push_back(p);
    }
    return paths;
}

// The anchors this build has and this processor runs.
std::vector<anchors::Anchor> runnable_anchors()
{
    std::size_t count = 0;
    const anchors::Anchor* all = anchors::list(count);
    std::vector<anchors::Anchor> runnable;
    for (std::size_t i = 0; i < count; ++i) {
        if (vector_math::supported(all[i].path))
            runnable.push_back(all[i]);
    }
    return runnable;
}

// The function under test: its scalar forms, its batch form and the anchors' batch.
struct Subject {
    double (*cr)(double);
    double (*platform)(double);
    void (*batch)(const double*, double*, std::size_t, vector_math::Path);
    std::size_t (*fallbacks)(const double*, std::size_t, vector_math::Path);
    anchors::Batch anchors::Anchor::*anchor;
};

void compare(benchmark::State& state, const Subject& s, const Range& r)
{
    const std::vector<double> xs = arguments(r, kValues);
    std::vector<double> ys(xs.size());
    const double* x = xs.data();
    double* y = ys.data();
    const auto n = static_cast<double>(xs.size());
    auto loop = [x, y](double (*f)(double)) {
        return [x, y, f] {
            for (std::size_t i = 0; i < kValues; ++i)
                y[i] = f(x[i]);
        };
    };
    std::vector<Entry> entries = {{"cr", loop(s.cr), n}, {"std", loop(s.platform), n}};
    const std::vector<vector_math::Path> paths = our_paths();
    for (vector_math::Path p : paths)
        entries.push_back({vector_math::path_name(p), [&s, x, y, p] { s.batch(x, y, kValues, p); }, n});
    for (const anchors::Anchor& a : runnable_anchors())
        entries.push_back({a.name, [f = a.*s.anchor, x, y] { f(x, y, kValues); }, n});
    std::vector<double> mean = time_entries(state, entries);
    std::vector<double> many = arguments(r, 1000000);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::string name = vector_math::path_name(paths[i]);
        state.counters[name + "_vs_cr"] = mean[2 + i] / mean[0];
        state.counters[name + "_vs_std"] = mean[2 + i] / mean[1];
        if (paths[i] != vector_math::Path::scalar) {
            state.counters[name + "_fallback_ppm"] =
                static_cast<double>(s.fallbacks(many.data(), many.size(), paths[i]));
        }
    }
    char label[64];
    std::snprintf(label, sizeof label, "[%g, %g]", r.lo, r.hi);
    state.SetLabel(label);
}

double std_exp(double x)
{
    return std::exp(x);
}

double std_sin(double x)
{
    return std::sin(x);
}

const Subject kExp = {cr_exp, std_exp, vector_math::exp_batch, vector_math_internal::exp_fallbacks,
                      &anchors::Anchor::exp};
const Subject kSin = {cr_sin, std_sin, vector_math::sin_batch, vector_math_internal::sin_fallbacks,
                      &anchors::Anchor::sin};

void BM_exp(benchmark::State& state)
{
    compare(state, kExp, kExpRanges[state.range(0)]);
}

void BM_sin(benchmark::State& state)
{
    compare(state, kSin, kSinRanges[state.range(0)]);
}

// sin_times_batch on each path, told nothing of its arguments (<path>_ns) and told they are
// moderate (<path>_moderate_ns).
void BM_sin_times(benchmark::State& state)
{
    const Range& r = kSinRanges[state.range(0)];
    const std::vector<double> xs = arguments(r, kValues);
    std::vector<double> ys(xs.size());
    const double* x = xs.data();
    double* y = ys.data();
    const auto n = static_cast<double>(xs.size());
    std::vector<Entry> entries;
    for (vector_math::Path p : our_paths()) {
        std::string name = vector_math::path_name(p);
        for (auto a : {vector_math::Arguments::any, vector_math::Arguments::moderate}) {
            entries.push_back({a == vector_math::Arguments::any ? name : name + "_moderate",
                               [x, y, p, a] { vector_math::sin_times_batch(x, y, kValues, p, a); }, n});
        }
    }
    time_entries(state, entries);
    char label[64];
    std::snprintf(label, sizeof label, "[%g, %g]", r.lo, r.hi);
    state.SetLabel(label);
}

// Function 4's passes of 10^6 panels from 0.123, on one thread, on each vector path: the
// integrator's own calls of the batches, at the same stack offsets (ns per panel).
void BM_pass(benchmark::State& state)
{
    constexpr double kPanels = 1e6;
    std::vector<Entry> entries;
    for (vector_math::Path p : our_paths()) {
        if (p == vector_math::Path::scalar)
            continue;
        simpson::Options options;
        options.threads = 1;
        options.path = p;
        entries.push_back({vector_math::path_name(p),
                           [options] {
                               double x1 = 0.123;
                               benchmark::DoNotOptimize(
                                   simpson::integrate_with(x1, x1 + kPanels * 0.1 + 0.05, 4, options));
                           },
                           kPanels});
    }
    time_entries(state, entries);
}

BENCHMARK(BM_exp)->DenseRange(0, 1);
BENCHMARK(BM_sin)->DenseRange(0, 3);
BENCHMARK(BM_sin_times)->DenseRange(0, 3);
BENCHMARK(BM_pass)->Iterations(3);

}  // namespace
