#pragma once
// The main of the benchmarks that drive the editor's windows: under Xvfb when there is no
// display, the user's settings and files in the scratch folder (nothing of the real user's is
// read or written), the cairo renderer, the core started and the core options applied (or
// not, for benchmarks of toolkit pieces alone), with hooks before and after the run.

#include "app/shell/app_info.h"
#include "app/shell/options.h"
#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace ov::bench {

/// What a window benchmark adds around the shared main: whether the editor's core is started
/// (a benchmark of toolkit pieces alone leaves it), and work right before the benchmarks run
/// and right after them (an application quit, a folder of generated files removed).
struct CApplicationBenchHooks {
    bool startCore = true;
    std::function<void()> beforeRun;
    std::function<void()> afterRun;
    /// The display reporter (a ratio table), null for the library's own.
    benchmark::BenchmarkReporter* reporter = nullptr;
};

/// Runs the main loop until done() holds (a window mapped, a document read, a frame painted).
inline void Spin(const std::function<bool()>& done)
{
    while (!done())
        g_main_context_iteration(nullptr, TRUE);
}

/// Runs the main loop until nothing more is pending.
inline void SpinIdle()
{
    Spin([] { return g_main_context_pending(nullptr) == FALSE; });
}

inline int RunApplicationBenchmarks(int argc, char** argv, const char* program, const CApplicationBenchHooks& hooks = {})
{
    if (const int status = RunUnderXvfbWithoutDisplay(argc, argv, program); status >= 0)
        return status;
    const std::filesystem::path& home = ScratchFolder();
    setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        const std::filesystem::path folder = home / name;
        std::filesystem::create_directories(folder);
        setenv(name, folder.c_str(), 1);
    }
    setenv("GSK_RENDERER", "cairo", 0);
    gtk_init();
    if (hooks.startCore) {
        OVStartCore();
        OVApplyCoreOptions();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (hooks.beforeRun)
        hooks.beforeRun();
    if (hooks.reporter)
        benchmark::RunSpecifiedBenchmarks(hooks.reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (hooks.afterRun)
        hooks.afterRun();
    return 0;
}

}  // namespace ov::bench
