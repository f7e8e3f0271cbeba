// The console's number text and readers against the standard library's conversions on the same
// inputs: format_fixed6 against std::to_chars(fixed, 6), read_real and read_int through the
// input stream against std::from_chars with the least scanning a stream of answers needs.
// bench/console_ratios.sh prints each pair's time ratio.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "console/text/read.h"
#include "console/text/format.h"
#include "console/text/out_stream.h"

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

const char* const shape_names[] = {"-10..10", "-1e6..1e6", "near ties", "1e-3..1e3"};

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

// Returns value_count answers separated by blanks and line ends, of a shape: 0 reals as typed
// (up to six decimals in [-10, 10]), 1 reals with 17 significant digits, 2 reals with an
// exponent, 3 integers of one to three digits.
std::string answers(int shape)
{
    std::mt19937_64 rng(7 + static_cast<unsigned>(shape));
    std::string text;
    for (std::size_t i = 0; i < value_count; ++i) {
        char buf[64];
        double x = std::uniform_real_distribution<double>(-10, 10)(rng);
        switch (shape) {
        case 0: std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(rng() % 7), x); break;
        case 1: std::snprintf(buf, sizeof buf, "%.16e", x); break;
        case 2: std::snprintf(buf, sizeof buf, "%.4e", x * std::pow(10.0, static_cast<int>(rng() % 40) - 20)); break;
        default: std::snprintf(buf, sizeof buf, "%d", static_cast<int>(rng() % 1000));
        }
        text += buf;
        text += i % 3 == 2 ? '\n' : ' ';
    }
    return text;
}

const char* const answer_names[] = {"typed reals", "17 digits", "exponents", "integers"};

// Hands out the same text over and over, in reads of up to a chunk, as a file would.
struct RepeatingSource final : ByteSource {
    std::string text;
    std::size_t at = 0;
    long read(char* p, std::size_t cap) override
    {
        std::size_t n = std::min(cap, text.size() - at);
        std::memcpy(p, text.data() + at, n);
        at = (at + n) % text.size();
        return static_cast<long>(n);
    }
};

void BM_Read_stream(benchmark::State& state)
{
    int shape = static_cast<int>(state.range(0));
    RepeatingSource src;
    src.text = answers(shape);
    InStream in(&src, false);
    double x = 0;
    std::int32_t k = 0;
    for (auto _ : state) {
        if (shape == 3)
            read_int(in, k);
        else
            read_real(in, x);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(k);
    }
    state.SetLabel(answer_names[shape]);
}

void BM_Read_from_chars(benchmark::State& state)
{
    int shape = static_cast<int>(state.range(0));
    std::string text = answers(shape);
    const char* p = text.data();
    const char* end = text.data() + text.size();
    double x = 0;
    int k = 0;
    for (auto _ : state) {
        // The least scanning a stream of answers needs: skip white space, convert, move on.
        while (p < end && (*p == ' ' || *p == '\n'))
            ++p;
        if (p == end)
            p = text.data();
        // from_chars takes no leading "+"; these texts have none.
        auto r = shape == 3 ? std::from_chars(p, end, k) : std::from_chars(p, end, x);
        p = r.ptr;
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(k);
    }
    state.SetLabel(answer_names[shape]);
}

BENCHMARK(BM_Read_stream)->DenseRange(0, 3);
BENCHMARK(BM_Read_from_chars)->DenseRange(0, 3);

}  // namespace
