#pragma once
// Rows timed by hand: a benchmark body runs once per iteration, its wall time becomes the
// iteration's manual time, and the best wall and process CPU seconds of every row are kept
// for the table a benchmark program prints at its end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

namespace ov::bench {

struct CTimes {
    double wall = 1e300, cpu = 1e300;
};

/// The best times of every row, by name.
inline std::map<std::string, CTimes>& TimedRows()
{
    static std::map<std::string, CTimes> rows;
    return rows;
}

/// Processor time of the whole process (every thread), in seconds.
inline double ProcessCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// With OV_PERF_CTL and OV_PERF_ACK naming a profiler's control and acknowledgement fifos:
/// writes word ("enable", "disable") to the first and waits for a line on the second;
/// without them, nothing.
inline void PerfControl(const char* word)
{
    static const char* ctl = std::getenv("OV_PERF_CTL");
    static const char* ack = std::getenv("OV_PERF_ACK");
    if (!ctl || !ack)
        return;
    if (FILE* f = std::fopen(ctl, "w")) {
        std::fprintf(f, "%s\n", word);
        std::fclose(f);
        if (FILE* a = std::fopen(ack, "r")) {
            char buf[16];
            (void)!std::fgets(buf, sizeof buf, a);
            std::fclose(a);
        }
    }
}

/// Times body() as the iteration's manual time and keeps the best wall and CPU seconds of
/// the row (the profiler's switching on and off left out); returns what body returned.
template <class TBody>
bool Timed(benchmark::State& state, const std::string& name, TBody&& body)
{
    PerfControl("enable");
    const double cpu0 = ProcessCpu();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = body();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessCpu() - cpu0;
    PerfControl("disable");
    state.SetIterationTime(wall);
    CTimes& t = TimedRows()[name];
    t.wall = std::min(t.wall, wall);
    t.cpu = std::min(t.cpu, cpu);
    return ok;
}

/// Registers fn(state, args...) as a row timed by hand: two iterations, in milliseconds.
template <class TFn, class... TArgs>
void AddTimedRow(const std::string& name, TFn fn, TArgs... args)
{
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
}

/// Runs command through the shell as a timed row (a peer program); false when it failed.
inline bool TimedCommand(benchmark::State& state, const std::string& name, const std::string& command)
{
    return Timed(state, name, [&] { return std::system(command.c_str()) == 0; });
}

/// The best wall time of a row, 0 when it did not run.
inline double BestWall(const std::string& name)
{
    const auto it = TimedRows().find(name);
    return it == TimedRows().end() ? 0 : it->second.wall;
}

inline double Ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

/// Prints every row's best wall and CPU seconds.
inline void PrintTimedRows()
{
    std::printf("\n%-52s %10s %10s\n", "row", "wall s", "cpu s");
    for (const auto& [name, t] : TimedRows())
        std::printf("%-52s %10.4f %10.4f\n", name.c_str(), t.wall, t.cpu);
}

}  // namespace ov::bench
