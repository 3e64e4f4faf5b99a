// The Base64 kernels of ASCII units side by side (scalar, SSE2 and, where the processor has
// it, AVX2) on texts cut into cells of 4, 12, 24, 64 and 4096 units, one kernel call a cell,
// as the Base64 of cells calls them: 256 KiB of seeded ASCII text (it stays in the L2
// cache, so the figures are the kernels' own). Reported: units/s of input; the SSE2 and
// AVX2 rows are read as ratios to the scalar row of the same size in the same run.
//
//   build/rel/bench/base64_units_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "core/runtime/kernels/base64_units.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int64_t TextUnits = 128 * 1024;

const std::vector<char16_t>& Text()
{
    static const std::vector<char16_t> text = [] {
        std::vector<char16_t> t(TextUnits + 16);
        std::mt19937 rng(178);
        for (char16_t& unit : t)
            unit = char16_t(32 + rng() % 95);
        return t;
    }();
    return text;
}

void Cells(benchmark::State& state, ov::kernels::PFN_BASE64_ASCII_UNITS kernel)
{
    const int64_t cell = state.range(0);
    const std::vector<char16_t>& text = Text();
    // Room for every cell's characters and the 16 units a kernel may write past them.
    std::vector<char16_t> out(size_t((TextUnits / cell + 1) * ((cell + 2) / 3 * 4) + 16));
    for (auto _ : state) {
        char16_t* o = out.data();
        for (int64_t at = 0; at + cell <= TextUnits; at += cell)
            o += kernel(text.data() + at, cell, o);
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (TextUnits / cell * cell));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t cell : {4, 12, 24, 64, 4096})
        b->Arg(cell);
}

// Registered before main runs: the AVX2 row only where the processor has it.
const bool g_bRegistered = [] {
    benchmark::RegisterBenchmark("Base64Units/scalar", Cells, &ov::kernels::scalar::Base64AsciiUnits)->Apply(Sizes);
#if defined(__x86_64__)
    benchmark::RegisterBenchmark("Base64Units/sse2", Cells, &ov::kernels::sse2::Base64AsciiUnits)->Apply(Sizes);
    if (__builtin_cpu_supports("avx2"))
        benchmark::RegisterBenchmark("Base64Units/avx2", Cells, &ov::kernels::avx2::Base64AsciiUnits)->Apply(Sizes);
#endif
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
