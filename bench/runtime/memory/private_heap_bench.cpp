// Private heap allocation and free against plain malloc, on 1 to 8 threads
// sharing one heap (each thread on its own stripe), and heap destruction.

#include "core/runtime/memory/private_heap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int Batch = 1024;

void* g_hSharedHeap = nullptr;

// Sizes of line texts: a fixed pseudo-random spread from 0 to 255 bytes.
size_t SizeAt(int i)
{
    return static_cast<size_t>((i * 2654435761u) >> 24);
}

void BM_PrivateHeapAllocFree(benchmark::State& state)
{
    if (state.thread_index() == 0)
        g_hSharedHeap = ov::CreatePrivateHeap(0);
    std::vector<void*> blocks(Batch);
    for (auto _ : state) {
        for (int i = 0; i < Batch; ++i)
            blocks[i] = ov::PrivateHeapAlloc(g_hSharedHeap, SizeAt(i));
        for (int i = 0; i < Batch; ++i)
            ov::PrivateHeapFree(g_hSharedHeap, blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
    if (state.thread_index() == 0)
        ov::DestroyPrivateHeap(g_hSharedHeap);
}
BENCHMARK(BM_PrivateHeapAllocFree)->ThreadRange(1, 8)->UseRealTime();

void BM_MallocFree(benchmark::State& state)
{
    std::vector<void*> blocks(Batch);
    for (auto _ : state) {
        for (int i = 0; i < Batch; ++i)
            blocks[i] = std::malloc(SizeAt(i) + 32);
        for (int i = 0; i < Batch; ++i)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_MallocFree)->ThreadRange(1, 8)->UseRealTime();

// Destroying a heap full of blocks: below the threshold on the caller, from it
// on handed to the freeing thread while the bytes waiting for it stay within
// their bound, else freed on the caller again. The call itself is what is
// timed, so a long run shows the sustained rate of destruction.
void BM_DestroyHeap(benchmark::State& state)
{
    const auto nBlocks = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        void* heap = ov::CreatePrivateHeap(0);
        for (int i = 0; i < nBlocks; ++i)
            ov::PrivateHeapAlloc(heap, SizeAt(i));
        state.ResumeTiming();
        ov::DestroyPrivateHeap(heap);
    }
    state.SetItemsProcessed(state.iterations() * nBlocks);
}
BENCHMARK(BM_DestroyHeap)->Arg(4095)->Arg(4096)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
