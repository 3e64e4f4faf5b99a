// The find-in-files panel under Xvfb with the cairo renderer: the built, hidden panel shown
// (`showPanel`) to its first frame, against the 60-control dialog shown modally by its
// controller to its first frame in the same run. Aim: the panel at most 50 ms warm, the
// 60-control dialog's aim, so within 1.0 times it.

#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/model/dialog_template.h"
#include "app/find/gtk/grep_panel.h"
#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"
#include "bench/support/first_frame.h"
#include "bench/support/ratio_reporter.h"

#include <gtk/gtk.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Drain()
{
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
}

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
    static const char* const kinds[] = {"label", "edit", "check", "button", "radio"};
    std::string controls;
    for (int c = 0; c < 60; ++c) {
        const int x = 7 + c % 4 * 70, y = 7 + c / 4 * 16;
        const std::string id = c == 3 ? "IDOK" : "IDC_" + std::to_string(c);
        controls += std::string(c ? "," : "") + "{\"t\":\"" + kinds[c % 5] + "\",\"s\":\"Option &" + std::to_string(c) +
                    "\",\"id\":\"" + id + "\",\"r\":[" + std::to_string(x) + "," + std::to_string(y) + ",64,12]}";
    }
    return "{\"$resize\":{},\"en-US\":{" + joined + "\"IDD_BENCH\":{\"caption\":\"Bench\",\"size\":[290,250],\"controls\":[" +
           controls + "]}}}";
}

GtkWindow* Parent()
{
    static GtkWindow* parent = [] {
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 800, 600);
        gtk_window_present(window);
        ov::bench::WaitForPaintedFrame(window);
        return window;
    }();
    return parent;
}

void BM_GrepPanelFirstFrame(benchmark::State& state)
{
    Parent();
    ov::gtk::OVGrepPanel& panel = ov::gtk::OVGrepPanel::Shared();
    Drain();
    for (auto _ : state) {
        const double begin = Now();
        panel.ShowPanel();
        ov::bench::WaitForPaintedFrame(panel.Window());
        state.SetIterationTime(Now() - begin);
        gtk_widget_set_visible(GTK_WIDGET(panel.Window()), FALSE);
        Drain();
    }
}
BENCHMARK(BM_GrepPanelFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_Dialog60FirstFrame(benchmark::State& state)
{
    GtkWindow* parent = Parent();
    for (auto _ : state) {
        const double begin = Now();
        auto dialog = ov::gtk::OVDialogController::Make("IDD_BENCH");
        dialog->BeginSheetForWindow(parent, [](bool) {});
        ov::bench::WaitForPaintedFrame(dialog->Window());
        state.SetIterationTime(Now() - begin);
        dialog->Finish(false);
        dialog.reset();
        Drain();
    }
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
                                         "BM_Dialog60FirstFrame/min_time:1.000/manual_time", "<= 1.0"}},
                                       false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
