#include <cstdint>

#include <benchmark/benchmark.h>

#include "integration/integration.h"

namespace {

// Integrates function k over range.range(1) panels from -5; reports the time per panel.
void BM_Integrate(benchmark::State& state)
{
    auto k = static_cast<std::int32_t>(state.range(0));
    auto panels = static_cast<double>(state.range(1));
    double x1 = -5.0;
    double x2 = x1 + panels * 0.1 + 0.05;
    for (auto _ : state)
        benchmark::DoNotOptimize(integrate(x1, x2, k));
    state.SetItemsProcessed(state.iterations() * state.range(1));
    state.counters["ns/panel"] = benchmark::Counter(
        static_cast<double>(state.iterations() * state.range(1)),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Integrate)->ArgsProduct({{1, 2, 3, 4, 5}, {100000}})->Unit(benchmark::kMicrosecond);

}  // namespace

