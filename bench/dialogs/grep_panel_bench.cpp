// The find-in-files panel under Xvfb with the cairo renderer: the built, hidden panel shown
// (`showPanel`) to its first frame, against the 60-control dialog shown modally by its
// controller to its first frame in the same run. Aim: the panel at most 50 ms warm, the
// 60-control dialog's aim; both come near one frame of the frame clock, so the ratio's aim is
// the About window's, within 1.5 times the dialog.

#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/find/gtk/grep_panel.h"
#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"
#include "bench/support/dialog60_bench.h"
#include "bench/support/first_frame.h"
#include "bench/support/ratio_reporter.h"

#include <gtk/gtk.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

/// The panel's four templates and a 60-control dialog, joined as the resources are.
std::string MakeResource()
{
    std::string joined;
    for (const char* name : OVGrepTemplates) {
        std::ifstream in(std::string(OV_SOURCE_DIR) + "/resources/dialogs/en-US/" + name + ".json");
        std::stringstream text;
        text << in.rdbuf();
        joined += "\"" + std::string(name) + "\":" + text.str() + ",";
    }
    return "{\"$resize\":{},\"en-US\":{" + joined + ov::bench::Dialog60Entry() + "}}";
}

void BM_GrepPanelFirstFrame(benchmark::State& state)
{
    ov::bench::BenchParentWindow();
    ov::gtk::OVGrepPanel& panel = ov::gtk::OVGrepPanel::Shared();
    ov::bench::DrainMainLoop();
    for (auto _ : state) {
        const double begin = ov::bench::SteadySeconds();
        panel.ShowPanel();
        ov::bench::WaitForPaintedFrame(panel.Window());
        state.SetIterationTime(ov::bench::SteadySeconds() - begin);
        gtk_widget_set_visible(GTK_WIDGET(panel.Window()), FALSE);
        ov::bench::DrainMainLoop();
    }
}
BENCHMARK(BM_GrepPanelFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_Dialog60FirstFrame(benchmark::State& state)
{
    ov::bench::RunDialog60FirstFrame(state);
}
BENCHMARK(BM_Dialog60FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = ov::bench::RunUnderXvfbWithoutDisplay(argc, argv, "grep_panel_bench"); status >= 0)
        return status;
    setenv("GSK_RENDERER", "cairo", 1);
    const fs::path root = ov::bench::ScratchFolder();
    if (root.empty())
        return 1;
    // The panel's remembered settings go to the private folder.
    for (const char* name : {"config", "state", "cache"})
        fs::create_directories(root / name);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    const fs::path resource = root / "dialogs.json";
    std::ofstream(resource) << MakeResource();
    gtk_init();
    OVInstallDialogToolkit();
    OVDialogTemplate::SetDialogsPath(resource.string());
    benchmark::Initialize(&argc, argv);
    ov::bench::CRatioReporter reporter({{"Find in files panel to its first frame / 60-control dialog to its first frame",
                                         "BM_GrepPanelFirstFrame/min_time:1.000/manual_time",
                                         "BM_Dialog60FirstFrame/min_time:1.000/manual_time", "<= 1.5"}},
                                       false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
