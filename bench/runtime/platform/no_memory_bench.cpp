// Cost of an out-of-memory scope around a small piece of work, and of an escape.

#include "core/runtime/platform/no_memory.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ScopeAroundReturn(benchmark::State& state)
{
    int n = 0;
    auto work = [&] { benchmark::DoNotOptimize(++n); };
    for (auto _ : state) benchmark::DoNotOptimize(ov::CallCatchNoMemory(work));
}
BENCHMARK(BM_ScopeAroundReturn);

void BM_ScopeAroundEscape(benchmark::State& state)
{
    auto work = [] { ov::RaiseNoMemory(); };
    for (auto _ : state) benchmark::DoNotOptimize(ov::CallCatchNoMemory(work));
}
BENCHMARK(BM_ScopeAroundEscape);

}  // namespace

BENCHMARK_MAIN();
