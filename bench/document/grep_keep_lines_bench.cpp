// Find-in-files result lines kept and given back per file, fixed texts: 1 and 4 threads, each
// adding 1 M lines of 40 units into files of 1, 10 and 1,000 lines of one shared run heap and
// freeing each file's lines when it is done, against a list of one node and one heap block a
// line on the same heap (the road before the lines went into blocks). "--mib N" is not used.

#include "bench/support/ratio_reporter.h"
#include "core/document/grep/grep_data.h"

#include <benchmark/benchmark.h>

#include <list>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t LinesPerThread = 1'000'000;
const std::u16string Text(40, u't');

// The peer: a list node per line and the text in a heap block of its own.
struct CListLine {
    const char16_t* path;
    char16_t* text;
    uint64_t line;
    uint32_t length;
};

void KeepInArrays(CGrepData& run, int64_t lines)
{
    for (int64_t file = 0; file < LinesPerThread / lines; ++file) {
        CGrepResultLineArray array(&run.m_Heap);
        for (int64_t i = 0; i < lines; ++i)
            array.Add(u"/f", Text.data(), uint32_t(Text.size()), uint64_t(i), 0, false);
        benchmark::DoNotOptimize(array.m_nCount);
        array.FreeTexts();
    }
}

void KeepInList(CGrepData& run, int64_t lines)
{
    for (int64_t file = 0; file < LinesPerThread / lines; ++file) {
        std::list<CListLine> list;
        for (int64_t i = 0; i < lines; ++i) {
            auto* text = static_cast<char16_t*>(run.m_Heap.Alloc(Text.size() * 2));
            std::copy(Text.begin(), Text.end(), text);
            list.push_back({u"/f", text, uint64_t(i), uint32_t(Text.size())});
        }
        benchmark::DoNotOptimize(list.size());
        for (CListLine& line : list)
            ov::PrivateHeapFree(run.m_Heap.m_hHeap, line.text);
    }
}

template <void (*TKeep)(CGrepData&, int64_t)>
void Keep(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const int64_t lines = state.range(1);
    for (auto _ : state) {
        CGrepData run;
        run.m_Heap.EnsureHeap();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&run, lines] { TKeep(run, lines); });
        for (std::thread& thread : pool)
            thread.join();
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(double(LinesPerThread * threads), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_KeepLinesInArrays(benchmark::State& state) { Keep<KeepInArrays>(state); }
void BM_KeepLinesInList(benchmark::State& state) { Keep<KeepInList>(state); }

void Shapes(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 4})
        for (int lines : {1, 10, 1000})
            b->Args({threads, lines});
}

}  // namespace

BENCHMARK(BM_KeepLinesInArrays)->Apply(Shapes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_KeepLinesInList)->Apply(Shapes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

int main(int argc, char** argv)
{
    int64_t mib = 0;
    std::vector<ov::bench::CRatioRow> rows;
    static const char* const Names[] = {"1/1", "1/10", "1/1000", "4/1", "4/10", "4/1000"};
    static const char* const Whats[] = {
        "arrays / list, 1 thread, files of 1 line",     "arrays / list, 1 thread, files of 10 lines",
        "arrays / list, 1 thread, files of 1,000 lines", "arrays / list, 4 threads, files of 1 line",
        "arrays / list, 4 threads, files of 10 lines",   "arrays / list, 4 threads, files of 1,000 lines"};
    for (int i = 0; i < 6; ++i) {
        const std::string suffix = std::string("/") + Names[i] + "/iterations:1/repeats:3/real_time_median";
        rows.push_back({Whats[i], "BM_KeepLinesInArrays" + suffix, "BM_KeepLinesInList" + suffix, "<= 1.0"});
    }
    return ov::bench::RunWithRatios(argc, argv, mib, rows, false);
}
