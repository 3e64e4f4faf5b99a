#pragma once
// The main of the document benchmarks: takes --mib, starts the core, registers the default
// sizes and, with --huge, the sizes of very large files too, then runs Google Benchmark.

#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ov::bench {

/// Takes "--mib N" (at least 1) out of the command line into mib, before Google Benchmark
/// reads it.
inline void TakeMibOption(int& argc, char** argv, int64_t& mib)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mib") == 0 && i + 1 < argc)
            mib = std::max<int64_t>(1, std::atoll(argv[++i]));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

/// Takes "<name> N" (at least 1) out of the command line into value, before Google
/// Benchmark reads it.
inline void TakeCountOption(int& argc, char** argv, const char* name, int64_t& value)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0 && i + 1 < argc)
            value = std::max<int64_t>(1, std::atoll(argv[++i]));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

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
