// Arena reservation: 100,000 line-sized requests through a new arena, with
// anonymous blocks (the normal case) and with blocks on temporary files.

#include "core/runtime/memory/arena.h"

#include "core/runtime/host/host_settings.h"
#include "core/runtime/memory/arena_internal.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Requests = 100000;

// Line texts of 8 to 518 bytes, a fixed pseudo-random spread.
int64_t RequestAt(int i)
{
    return static_cast<int64_t>((i * 2654435761u) >> 24) * 2 + 8;
}

uint32_t LowLoad() { return 0; }
uint32_t HighLoad() { return 100; }

void RunArena(benchmark::State& state)
{
    for (auto _ : state) {
        CMyHeap2<char16_t, 5u, 0ul> arena;
        arena.AddBlock();
        for (int i = 0; i < Requests; ++i) {
            auto* p = static_cast<char*>(arena.Reserve(RequestAt(i)));
            p[0] = 1; // touch, as the line store writes every text
        }
    }
    state.SetItemsProcessed(state.iterations() * Requests);
}

void BM_ArenaReservePages(benchmark::State& state)
{
    ov::detail::ArenaPlatform().pfnGetMemoryLoad = LowLoad;
    RunArena(state);
    ov::detail::ArenaPlatform() = ov::detail::DefaultArenaPlatform();
}
BENCHMARK(BM_ArenaReservePages);

// The temporary files go to the system's temporary folder, as in the editor.
void BM_ArenaReserveTempFiles(benchmark::State& state)
{
    ov::StartCore();
    ov::detail::ArenaPlatform().pfnGetMemoryLoad = HighLoad;
    RunArena(state);
    ov::detail::ArenaPlatform() = ov::detail::DefaultArenaPlatform();
}
BENCHMARK(BM_ArenaReserveTempFiles);

} // namespace

BENCHMARK_MAIN();
