// The console's number text and readers against the standard library's conversions on the same
// inputs: format_fixed6 against std::to_chars(fixed, 6), read_real and read_int through the
// input stream against std::from_chars with the least scanning a stream of answers needs.
// bench/console_ratios.sh prints each pair's time ratio.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "console/input.h"
#include "console/output.h"

namespace {

constexpr std::size_t value_count = 4096;

// Returns value_count doubles of a shape: 0 uniform in [-10, 10], 1 in [-1e6, 1e6], 2 the
// doubles nearest to n + 0.5 millionths, 3 integrals' sizes (|v| from 1e-3 to 1e3).
std::vector<double> values(int shape)
{
    std::mt19937_64 rng(42 + static_cast<unsigned>(shape));
    std::vector<double> v(value_count);
    for (double& x : v) {
        switch (shape) {
        case 0: x = std::uniform_real_distribution<double>(-10, 10)(rng); break;
        case 1: x = std::uniform_real_distribution<double>(-1e6, 1e6)(rng); break;
        case 2: x = (static_cast<double>(rng() % 100000000) + 0.5) / 1e6; break;
        default:
            x = std::pow(10.0, std::uniform_real_distribution<double>(-3, 3)(rng)) *
                (rng() % 2 ? 1 : -1);
        }
    }
    return v;
}

const char* const shape_names[] = {"[-10,10]", "[-1e6,1e6]", "near ties", "1e-3..1e3"};

void BM_Format_format_fixed6(benchmark::State& state)
{
    std::vector<double> v = values(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        Fixed6 t = format_fixed6(v[i]);
        benchmark::DoNotOptimize(t.buf);
        benchmark::DoNotOptimize(t.len);
        i = (i + 1) % value_count;
    }
    state.SetLabel(shape_names[state.range(0)]);
}

void BM_Format_to_chars(benchmark::State& state)
{
    std::vector<double> v = values(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        char buf[400];
        auto r = std::to_chars(buf, buf + sizeof buf, v[i], std::chars_format::fixed, 6);
        benchmark::DoNotOptimize(buf);
        benchmark::DoNotOptimize(r.ptr);
        i = (i + 1) % value_count;
    }
    state.SetLabel(shape_names[state.range(0)]);
}

BENCHMARK(BM_Format_format_fixed6)->DenseRange(0, 3);
BENCHMARK(BM_Format_to_chars)->DenseRange(0, 3);

}  // namespace
