// The About window under Xvfb with the cairo renderer: shown by its controller, content rebuilt
// from its template and credits with run-time versions, to its first frame, against the
// 60-control dialog shown modally by its controller to its first frame in the same run; and
// the help page lookup of a dialog's template name. Aims: the About window at most 50 ms warm
// and within 1.5 times the 60-control dialog; the lookup at most 1 µs.

#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/gtk/modal.h"
#include "app/shell/gtk/about_window.h"
#include "app/shell/help/help_pages.h"
#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"
#include "bench/support/dialog60_bench.h"
#include "bench/support/first_frame.h"
#include "bench/support/ratio_reporter.h"

#include <gtk/gtk.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

/// The application's About template and a 60-control dialog, joined as the resources are.
std::string MakeResource()
{
    std::ifstream in(std::string(OV_SOURCE_DIR) + "/resources/dialogs/en-US/IDD_ABOUTBOX.json");
    std::stringstream about;
    about << in.rdbuf();
    return "{\"$resize\":{},\"en-US\":{\"IDD_ABOUTBOX\":" + about.str() + "," + ov::bench::Dialog60Entry() + "}}";
}

void BM_AboutWindowFirstFrame(benchmark::State& state)
{
    ov::bench::BenchParentWindow();
    ov::gtk::OVAboutWindowController& about = ov::gtk::OVAboutWindowController::Shared();
    for (auto _ : state) {
        const double begin = ov::bench::SteadySeconds();
        about.ShowAbout();
        ov::bench::WaitForPaintedFrame(about.Window());
        state.SetIterationTime(ov::bench::SteadySeconds() - begin);
        about.Close();
        ov::bench::DrainMainLoop();
    }
}
BENCHMARK(BM_AboutWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_Dialog60FirstFrame(benchmark::State& state)
{
    ov::bench::RunDialog60FirstFrame(state);
}
BENCHMARK(BM_Dialog60FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_HelpPageOfDialog(benchmark::State& state)
{
    static const char* const names[] = {"IDD_FIND", "IDD_CUSTOMIZE_UPDATE", "IDD_TOOL_PROP", "IDD_NONE", "IDD_GREP"};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(OVHelpPageOfDialog(names[i++ % 5]));
}
BENCHMARK(BM_HelpPageOfDialog)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = ov::bench::RunUnderXvfbWithoutDisplay(argc, argv, "about_bench"); status >= 0)
        return status;
    setenv("GSK_RENDERER", "cairo", 1);
    const fs::path root = ov::bench::ScratchFolder();
    if (root.empty())
        return 1;
    const fs::path resource = root / "dialogs.json";
    std::ofstream(resource) << MakeResource();
    gtk_init();
    OVInstallDialogToolkit();
    OVDialogTemplate::SetDialogsPath(resource.string());
    ov::gtk::OVAboutWindowController::SetDistribution(ov::gtk::OVAboutWindowController::SystemDistribution());
    benchmark::Initialize(&argc, argv);
    ov::bench::CRatioReporter reporter({{"About window to its first frame / 60-control dialog to its first frame",
                                         "BM_AboutWindowFirstFrame/min_time:1.000/manual_time",
                                         "BM_Dialog60FirstFrame/min_time:1.000/manual_time", "<= 1.5"}},
                                       false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
