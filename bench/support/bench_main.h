#pragma once
// The main of the document benchmarks: starts the core, registers the default sizes and,
// with --huge, the sizes of very large files too, then runs Google Benchmark.

#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace ov::bench {

/// Starts the core as the application does (vector kernels, the machine's worker count)
/// and runs the registered benchmarks.
inline int RunWithCore(int argc, char** argv)
{
    ov::StartCore();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/// Runs the benchmarks registered by register_(false), and by register_(true) when the
/// command line holds --huge (taken out before Google Benchmark reads it).
inline int RunWithHugeOption(int argc, char** argv, void (*register_)(bool huge))
{
    bool huge = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--huge") == 0)
            huge = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    register_(false);
    if (huge)
        register_(true);
    return RunWithCore(argc, argv);
}

}  // namespace ov::bench
