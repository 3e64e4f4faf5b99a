// Multi-selection scans: the order check of NormalizeSelArray and AreAllSelEmpty over
// 10 M sorted carets (400 MB), on the pool and on one thread, beside a plain parallel
// read of the same array (the memory-bound floor); a box over the same 10 M lines cut
// into one selection per line, and the printed pages of the 10 M lines.

#include "bench/support/bench_main.h"
#include "bench/support/null_view_hooks.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int64_t Lines = 10000000;

struct CFixture {
    CFixture()
    {
        if (!doc.m_aLines.InsertRange(0, Lines))
            return;
        for (int64_t i = 0; i < Lines; ++i)
            doc.RecordAt(i)->m_pText = &EmptyStrStruct;
        // One caret per line, bottom-most first; no two carets share a place.
        sels.reserve(size_t(Lines));
        for (int64_t y = Lines - 1; y >= 0; --y)
            sels.push_back(CSel{y, y, y, 0, 0, 0, -1});
        core.m_pDoc = &doc;
        core.m_pData = &data;
        data.m_pSelArray = &sels;
        ok = true;
    }
    ~CFixture() { data.m_pSelArray = nullptr; }
    CDocCore doc;
    std::vector<CSel> sels;
    CViewData data;
    CViewCore core;
    bool ok = false;
};

CFixture& Fixture()
{
    static CFixture fixture;
    return fixture;
}

void SetThreads(benchmark::State& state)
{
    g_nMaxThread = state.range(0) == 0 ? int(std::max(1u, std::thread::hardware_concurrency())) : 1;
}

void BM_NormalizeSelArray(benchmark::State& state)
{
    CFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("no memory for the document");
        return;
    }
    const int saved = g_nMaxThread;
    SetThreads(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.core.NormalizeSelArray());
    g_nMaxThread = saved;
    state.SetBytesProcessed(state.iterations() * Lines * int64_t(sizeof(CSel)));
}
BENCHMARK(BM_NormalizeSelArray)->ArgName("one_thread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AreAllSelEmpty(benchmark::State& state)
{
    CFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("no memory for the document");
        return;
    }
    const int saved = g_nMaxThread;
    SetThreads(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.core.AreAllSelEmpty());
    g_nMaxThread = saved;
    state.SetBytesProcessed(state.iterations() * Lines * int64_t(sizeof(CSel)));
}
BENCHMARK(BM_AreAllSelEmpty)->ArgName("one_thread")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: every record read once on the pool, in the same blocks.
void BM_ParallelPlainRead(benchmark::State& state)
{
    CFixture& f = Fixture();
    const int64_t hw = std::min<int64_t>(std::max(1u, std::thread::hardware_concurrency()), 1024);
    const int64_t block = std::max<int64_t>(1, Lines / (16 * hw));
    for (auto _ : state) {
        std::atomic<int64_t> sum{0};
        ParallelSortDetail::ParallelFor<int64_t>(Lines, block, [&](int64_t i) {
            if (f.sels[size_t(i)].m_nStartLine < 0)
                sum.fetch_add(1, std::memory_order_relaxed);
        });
        benchmark::DoNotOptimize(sum.load());
    }
    state.SetBytesProcessed(state.iterations() * Lines * int64_t(sizeof(CSel)));
}
BENCHMARK(BM_ParallelPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// A box from the first line to the last, cut into 10 M selections.
void BM_SetSelArrayBox(benchmark::State& state)
{
    CFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("no memory for the document");
        return;
    }
    CViewData data;
    CViewCore core;
    core.m_pDoc = &f.doc;
    core.m_pData = &data;
    CNullViewHooks hooks;
    for (auto _ : state) {
        data.m_bSel = 1;
        data.m_bBox = 1;
        data.m_ptSelStart = {0, 0};
        data.m_ptSelEnd = {0, Lines - 1};
        benchmark::DoNotOptimize(core.SetSelArrayCore(hooks, false));
    }
    state.counters["selections"] = double(data.m_pSelArray ? data.m_pSelArray->size() : 0);
    delete data.m_pSelArray;
}
BENCHMARK(BM_SetSelArrayBox)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetTotalPages(benchmark::State& state)
{
    CFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("no memory for the document");
        return;
    }
    int64_t pages = 0;
    for (auto _ : state) {
        bool formFeed = false;
        pages = f.core.GetTotalPages(false, 60, formFeed);
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_GetTotalPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return ov::bench::RunWithCore(argc, argv); }
