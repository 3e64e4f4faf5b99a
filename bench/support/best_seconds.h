#pragma once
// The best time of every named row of a benchmark program that times its rows by hand:
// each iteration's time becomes the iteration's manual time, and the least one is kept
// for the ratios the program prints at its end.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace ov::bench {

using BestSeconds = std::map<std::string, double>;

/// Makes `seconds` the iteration's manual time and keeps it in `best` when it is the
/// least time `name` has taken so far.
inline void RecordBest(BestSeconds& best, benchmark::State& state, const std::string& name, double seconds)
{
    state.SetIterationTime(seconds);
    const auto [it, first] = best.try_emplace(name, seconds);
    if (!first && seconds < it->second)
        it->second = seconds;
}

}  // namespace ov::bench
