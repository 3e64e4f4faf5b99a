#pragma once
// Two rows timed as pairs taking turns going first: the load of the machine moves the
// median of the pairs' ratios less than the best of each row.

#include <benchmark/benchmark.h>

#include <vector>

namespace ov::bench {

/// Runs `pairs` pairs of run(true) and run(false) (each returns its seconds, or a negative
/// value when it failed), run(true) first in even pairs and run(false) in odd ones; each
/// pair's ratio run(true) / run(false) joins ratios and the pair's time is the iteration's.
/// False (nothing more run) when a run failed.
template <class TRun>
bool RunPairsInTurns(benchmark::State& state, long pairs, TRun&& run, std::vector<double>& ratios)
{
    for (long k = 0; k < pairs; ++k) {
        const bool ownFirst = k % 2 == 0;
        const double first = run(ownFirst), second = run(!ownFirst);
        if (first < 0 || second < 0)
            return false;
        const double own = ownFirst ? first : second, other = ownFirst ? second : first;
        ratios.push_back(own / other);
        state.SetIterationTime(first + second);
    }
    return true;
}

}  // namespace ov::bench
