// Application foundations: option reads and writes, the string table load and lookups.

#include "app/shell/options.h"

#include <benchmark/benchmark.h>

static void BM_OptionInt(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(OVOptionInt("TempFileSize"));
}
BENCHMARK(BM_OptionInt);

BENCHMARK_MAIN();
