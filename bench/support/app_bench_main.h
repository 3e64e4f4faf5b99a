#pragma once
// The main of the benchmarks that drive the editor's windows: under Xvfb when there is no
// display, the user's settings and files in the scratch folder (nothing of the real user's is
// read or written), the cairo renderer, the core started and the core options applied.

#include "app/shell/app_info.h"
#include "app/shell/options.h"
#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace ov::bench {

inline int RunApplicationBenchmarks(int argc, char** argv, const char* program)
{
    if (const int status = RunUnderXvfbWithoutDisplay(argc, argv, program); status >= 0)
        return status;
    const std::string home = ScratchFolder().string();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("GSK_RENDERER", "cairo", 0);
    gtk_init();
    OVStartCore();
    OVApplyCoreOptions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace ov::bench
