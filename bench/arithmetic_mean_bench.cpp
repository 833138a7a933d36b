// Throughput of arithmetic_mean, beside the bound that strict left-to-right
// summation allows: every addition waits for the one before it, so no
// summation of n values can take less than n floating-point add latencies.

#include "arithmetic_mean.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void arithmetic_mean_throughput(benchmark::State& state)
{
    const auto count = static_cast<std::uint32_t>(state.range(0));
    std::vector<double> values(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        values[i] = 1.0 + (static_cast<double>(i % 1000) / 1024.0);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(values.data());
        double mean = arithmetic_mean(SampleView{count, values.data()});
        benchmark::DoNotOptimize(mean);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(arithmetic_mean_throughput)->Arg(5)->Arg(4 << 10)->Arg(1 << 20);

// The bound itself: a chain of dependent additions with no loads. Without
// fast-math the compiler may not reassociate the chain, so each addition
// costs one full add latency.
void dependent_add_bound(benchmark::State& state)
{
    constexpr int chain = 4096;
    double step = 1.0 / 1024.0;
    benchmark::DoNotOptimize(step);
    double sum = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < chain; ++i) {
            sum += step;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * chain);
}
BENCHMARK(dependent_add_bound);

} // namespace
