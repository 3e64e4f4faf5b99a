#pragma once
// The timing of outside programs beside the core: one run of a command in seconds, and a
// peer benchmark that times a command on an input file as each iteration's manual time.

#include "bench/support/bench_files.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace ov::bench {

/// Seconds one run of the command took (no shell, output dropped), or -1 when it failed.
inline double TimeCommand(std::vector<std::string> args)
{
    const auto start = std::chrono::steady_clock::now();
    if (!RunQuiet(std::move(args)))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Times `command` with the input file's path appended (a shell script reads it as $0) as
/// the manual time of each iteration. `input()` gives the path; it is asked (and the file
/// made) only when the program is installed. Skips with an error when it is not, or when
/// a run fails.
template <class TInput>
void TimePeer(benchmark::State& state, const std::vector<std::string>& command, TInput&& input)
{
    if (!HaveProgram(command[0].c_str())) {
        state.SkipWithError("the program is not installed");
        return;
    }
    std::vector<std::string> args = command;
    args.push_back(input());
    for (auto _ : state) {
        const double s = TimeCommand(args);
        if (s < 0) {
            state.SkipWithError("the command failed");
            return;
        }
        state.SetIterationTime(s);
    }
}

}  // namespace ov::bench
