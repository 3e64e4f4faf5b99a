// The tab layout of 500 tabs (wanted widths 60 to 260 points, fixed seed) in a bar of 1400
// points, for each adjust mode (0 one row, 1 shrink, 2 rows with stretch), against sorting a
// copy of the same 500 widths (what the shrink's cap needs at least) in the same run.

#include "app/commands/tabs/tab_layout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

const std::vector<double>& Widths()
{
    static const std::vector<double> widths = [] {
        std::mt19937 random(500);
        std::uniform_real_distribution<double> wanted(60, 260);
        std::vector<double> w(500);
        for (double& x : w)
            x = std::round(wanted(random));
        return w;
    }();
    return widths;
}

void BM_TabLayout500(benchmark::State& state)
{
    const int64_t adjust = state.range(0);
    int64_t rows = 0;
    for (auto _ : state) {
        bool overflow = false;
        std::vector<COVRect> rects = OVTabLayout(Widths(), 1400, 0, 150, adjust, adjust == 2, &rows, &overflow);
        benchmark::DoNotOptimize(rects.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_TabLayout500)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_SortWidthsPeer(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> copy = Widths();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortWidthsPeer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
