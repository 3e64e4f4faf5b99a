// How soon the members of a parallel loop's team are at work, and what a short loop gains on
// every worker, beside the same loop on one thread in the same run:
// - Start/N: a ParallelForThread of N blocks of one index on a team of N (2 to 15); each
//   member notes when its call began, after the loop was called, and holds its block until
//   every member has one; the table gives the calling thread's start (after its offers to
//   the pool), the mean and the last member's start in microseconds (the medians over the
//   iterations);
// - Loop/threads:T: about 1 ms of arithmetic (on one thread) in 3,840 blocks on a team of T,
//   wall time; the ratio one thread / every worker is printed at the end.
//
//   team_start_bench [benchmark options]

#include "bench/support/median.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/psort/team.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/// A short busy piece of arithmetic the optimiser keeps.
uint64_t Spin(uint64_t rounds, uint64_t seed)
{
    uint64_t x = seed | 1;
    for (uint64_t r = 0; r < rounds; ++r) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
    }
    return x;
}

std::atomic<uint64_t> g_nSink{0};

struct CStartFigures {
    std::vector<double> caller, mean, last;
};

std::map<int, CStartFigures>& StartFigures()
{
    static std::map<int, CStartFigures> figures;
    return figures;
}

void Start(benchmark::State& state)
{
    const int members = int(state.range(0));
    const int saved = ParallelSortDetail::SetTeamThreadsForTest(members);
    std::vector<int64_t> started(size_t(members), -1);
    CStartFigures& figures = StartFigures()[members];
    for (auto _ : state) {
        std::fill(started.begin(), started.end(), -1);
        std::atomic<int> arrived{0};
        const auto t0 = Clock::now();
        ParallelSortDetail::ParallelForThread<int>(members, 1, [&](int i, int member) {
            const int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
            if (started[size_t(member)] < 0)
                started[size_t(member)] = at;
            // Each block holds its member until every member has one (or 50 ms passed), so
            // that the team's every member starts and notes its start.
            arrived.fetch_add(1);
            while (arrived.load() < members && Clock::now() - t0 < std::chrono::milliseconds(50))
                g_nSink.fetch_add(Spin(64, uint64_t(i)), std::memory_order_relaxed);
        });
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        double sum = 0, last = 0;
        int count = 0;
        for (const int64_t at : started) {
            if (at < 0)
                continue;
            sum += double(at);
            last = std::max(last, double(at));
            ++count;
        }
        figures.caller.push_back(double(started[0]) / 1000);
        figures.mean.push_back(sum / count / 1000);
        figures.last.push_back(last / 1000);
    }
    ParallelSortDetail::SetTeamThreadsForTest(saved);
}

std::map<int, std::vector<double>>& LoopSeconds()
{
    static std::map<int, std::vector<double>> seconds;
    return seconds;
}

void Loop(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const int saved = ParallelSortDetail::SetTeamThreadsForTest(threads);
    constexpr int Blocks = 3840;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ParallelSortDetail::ParallelFor<int>(Blocks, 16, [&](int i) {
            g_nSink.fetch_add(Spin(160, uint64_t(i)), std::memory_order_relaxed);
        });
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(seconds);
        LoopSeconds()[threads].push_back(seconds);
    }
    ParallelSortDetail::SetTeamThreadsForTest(saved);
}

void PrintTable()
{
    std::printf("\nteam   caller starts us   mean start us   last start us   (medians)\n");
    for (auto& [members, figures] : StartFigures())
        std::printf("%4d   %16.1f   %13.1f   %13.1f\n", members, ov::bench::Median(figures.caller),
                    ov::bench::Median(figures.mean), ov::bench::Median(figures.last));
    auto& loops = LoopSeconds();
    if (loops.count(1) && loops.count(15))
        std::printf("loop of ~1 ms: one thread %.3f ms, 15 threads %.3f ms: %.2fx (medians)\n",
                    ov::bench::Median(loops[1]) * 1000, ov::bench::Median(loops[15]) * 1000,
                    ov::bench::Median(loops[1]) / ov::bench::Median(loops[15]));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::StartCore();
    for (const int members : {2, 4, 8, 15})
        benchmark::RegisterBenchmark("Start", Start)->Arg(members)->UseManualTime()->Iterations(2000)->Unit(
            benchmark::kMicrosecond);
    for (const int threads : {1, 15})
        benchmark::RegisterBenchmark("Loop/threads", Loop)->Arg(threads)->UseManualTime()->Iterations(2000)->Unit(
            benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
