// Opening a dialog of 60 controls to its first frame under Xvfb with the cairo renderer: built
// from its template (units, widgets, fitting, the window) against GtkBuilder building the same
// widgets from a .ui text made from the same template, in the same run; the same dialog shown
// by its controller modally over a parent (BeginSheetForWindow) to its first frame; OK to its
// completion; and one application of 60 resize rules.

#include "app/dialogs/gtk/build_content.h"
#include "app/dialogs/gtk/dialog_controller.h"
#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/dialogs/model/resize_layout.h"
#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"
#include "bench/support/first_frame.h"
#include "bench/support/ratio_reporter.h"

#include <gtk/gtk.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path g_root;
// Filled as a side effect of MakeTemplate, so main has to call that before the benchmarks run;
// BM_BuilderDialogFirstFrame only reads it.
std::string g_ui;

// Seconds on the steady clock, whose zero point is arbitrary: only the difference of two calls
// means anything, and changes of the wall clock don't disturb it.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The five kinds repeat in a fixed order. The classes table in MakeTemplate is indexed by the same
// c % 5, so the two tables have to be changed together.
const char* Kind(int c)
{
    static const char* const kinds[] = {"label", "edit", "check", "button", "radio"};
    return kinds[c % 5];
}

/// The 60-control template, and the same widgets as a .ui text.
std::string MakeTemplate()
{
    // Both texts grow in the same loop, which keeps the two dialogs control for control alike: the
    // JSON template is returned and the .ui text goes to g_ui.
    std::string controls, ui = "<interface><object class=\"GtkWindow\" id=\"window\"><property name=\"decorated\">0</property>"
                               "<child><object class=\"GtkFixed\">";
    // The radio maps to GtkCheckButton as well, because GTK 4 has no radio button class of its
    // own.
    static const char* const classes[] = {"GtkLabel", "GtkEntry", "GtkCheckButton", "GtkButton", "GtkCheckButton"};
    for (int c = 0; c < 60; ++c) {
        // Four columns 70 units apart and rows 16 apart. Control 59 lands in column 3, row 14, at
        // (217, 231); with its 64 by 12 size it ends at (281, 243), just inside the 290 by 250
        // dialog.
        const int x = 7 + c % 4 * 70, y = 7 + c / 4 * 16;
        // Control 3 (a button) is the dialog's OK.
        const std::string id = c == 3 ? "IDOK" : "IDC_" + std::to_string(c);
        controls += std::string(c ? "," : "") + "{\"t\":\"" + Kind(c) + "\",\"s\":\"Option &" + std::to_string(c) +
                    "\",\"id\":\"" + id + "\",\"r\":[" + std::to_string(x) + "," + std::to_string(y) + ",64,12]}";
        ui += "<child><object class=\"" + std::string(classes[c % 5]) + "\">";
        // The fields (c % 5 == 1) are left out because GtkEntry has no label property and
        // GtkBuilder fails on a property it doesn't know.
        if (c % 5 != 1)
            ui += "<property name=\"label\">Option " + std::to_string(c) + "</property>";
        // GtkFixed takes a child's position from the transform layout property. Template units are
        // doubled into pixels here: width 64 becomes 128, and control 3 at (217, 7) is moved to
        // (434, 14).
        ui += "<property name=\"width-request\">128</property><layout><property name=\"transform\">translate(" +
              std::to_string(x * 2) + ", " + std::to_string(y * 2) + ")</property></layout></object></child>";
    }
    g_ui = ui + "</object></child></object></interface>";
    return "{\"$resize\":{},\"en-US\":{\"IDD_BENCH\":{\"caption\":\"Bench\",\"size\":[290,250],\"controls\":[" + controls + "]}}}";
}

/// Presents window (unless it was presented) and waits for its first painted frame; the
/// seconds from begin.
double FirstFrame(GtkWindow* window, double begin, bool present = true)
{
    // Callers pass false for a window that BeginSheetForWindow has already put up.
    if (present)
        gtk_window_present(window);
    ov::bench::WaitForPaintedFrame(window);
    return Now() - begin;
}

// Destroys the window and then runs the main loop until nothing is pending, so that work left over
// from this window isn't charged to the next iteration.
void Close(GtkWindow* window)
{
    gtk_window_destroy(window);
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
}

void BM_TemplateDialogFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        // The clock starts before the template is looked up, so lookup, view and window creation
        // all count along with the painting.
        const double begin = Now();
        const auto dialog = OVDialogTemplate::TemplateNamed("IDD_BENCH");
        OvDialogView* view = ov::gtk::MakeViewWithTarget(*dialog, nullptr);
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_decorated(window, FALSE);
        gtk_window_set_child(window, GTK_WIDGET(view));
        // The time is handed over before Close, which keeps the teardown out of the result.
        state.SetIterationTime(FirstFrame(window, begin));
        Close(window);
    }
}
// Google Benchmark appends the minimum time and the manual clock to the benchmark's name. The
// reporter in main finds its rows by that full name, so changing these options means changing the
// strings there too.
BENCHMARK(BM_TemplateDialogFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_BuilderDialogFirstFrame(benchmark::State& state)
{
    for (auto _ : state) {
        const double begin = Now();
        GtkBuilder* builder = gtk_builder_new_from_string(g_ui.c_str(), gssize(g_ui.size()));
        // The builder gives up its references when it is freed, so the window gets one of its own
        // first. gtk_window_destroy doesn't release that one; the unref after Close does.
        GtkWindow* window = GTK_WINDOW(g_object_ref(gtk_builder_get_object(builder, "window")));
        g_object_unref(builder);
        state.SetIterationTime(FirstFrame(window, begin));
        Close(window);
        g_object_unref(window);
    }
}
BENCHMARK(BM_BuilderDialogFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

// One parent window, made on the first call and shared by both modal benchmarks. It is painted
// before it is returned, and the callers fetch it ahead of their loops, so its own first frame
// isn't in their times.
GtkWindow* Parent()
{
    static GtkWindow* parent = [] {
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 800, 600);
        FirstFrame(window, Now());
        return window;
    }();
    return parent;
}

void BM_BeginSheetForWindowFirstFrame(benchmark::State& state)
{
    GtkWindow* parent = Parent();
    for (auto _ : state) {
        const double begin = Now();
        auto dialog = ov::gtk::OVDialogController::Make("IDD_BENCH");
        dialog->BeginSheetForWindow(parent, [](bool) {});
        // Only the stretch from Make to the painted frame is timed; ending the dialog, releasing
        // the controller and draining the loop come after the time is set.
        state.SetIterationTime(FirstFrame(dialog->Window(), begin, false));
        dialog->Finish(false);
        dialog.reset();
        while (g_main_context_pending(nullptr))
            g_main_context_iteration(nullptr, FALSE);
    }
}
BENCHMARK(BM_BeginSheetForWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_OKToCompletion(benchmark::State& state)
{
    GtkWindow* parent = Parent();
    for (auto _ : state) {
        auto dialog = ov::gtk::OVDialogController::Make("IDD_BENCH");
        double end = 0;
        // The completion writes to a local of this iteration, so end has to outlive the dialog's
        // run; it does, as dialog is reset within the same pass.
        dialog->BeginSheetForWindow(parent, [&end](bool) { end = Now(); });
        // Waiting for the frame first keeps the cost of opening out of the OK time; the value
        // returned is dropped.
        FirstFrame(dialog->Window(), Now(), false);
        const double begin = Now();
        // Signal emission is synchronous, and end is read straight after it. The figure therefore
        // relies on the completion running inside this call: were it deferred to the main loop,
        // end would still be 0. The id exists because MakeTemplate gives it to control 3.
        g_signal_emit_by_name(dialog->Control("IDOK"), "clicked");
        state.SetIterationTime(end - begin);
        dialog.reset();
        while (g_main_context_pending(nullptr))
            g_main_context_iteration(nullptr, FALSE);
    }
}
BENCHMARK(BM_OKToCompletion)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1);

void BM_ApplyResizeLayout60(benchmark::State& state)
{
    std::vector<COVResizeRule> rules;
    std::vector<COVLayoutControl> controls;
    static const uint32_t flags[] = {0x1, 0x4, 0x2, 0x8, 0x40, 0x200, 0x4 | 0x8, 0x1 | 0x2};
    for (int c = 0; c < 60; ++c) {
        // The same grid as MakeTemplate's, but built directly, so this case needs neither a window
        // nor the resource.
        controls.push_back({"IDC_" + std::to_string(c), {double(7 + c % 4 * 70), double(7 + c / 4 * 16), 64, 12}});
        // The rule takes its id from the control just pushed, so the control has to go in first.
        // The eight flag values repeat over the 60 controls.
        rules.push_back({controls.back().id, flags[c % 8], 1});
    }
    COVResizeLayout layout;
    layout.BeginResizeLayout(rules, controls, 0, 600, 500);
    double width = 600;
    // The width grows by half a unit before each call, 600.5 being the first, so no pass lays out
    // for the same size as the one before.
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.ApplyResizeLayout(width += 0.5, 520).data());
}
BENCHMARK(BM_ApplyResizeLayout60)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // A status of 0 or more is the exit code to return at once; a negative one means the
    // benchmarks go on in this process.
    if (const int status = ov::bench::RunUnderXvfbWithoutDisplay(argc, argv, "open_dialog_bench"); status >= 0)
        return status;
    // Has to be in the environment before GTK creates its first renderer, hence ahead of gtk_init.
    setenv("GSK_RENDERER", "cairo", 1);
    g_root = ov::bench::ScratchFolder();
    if (g_root.empty())
        return 1;
    const fs::path resource = g_root / "dialogs.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // SetDialogsPath names it. The call also fills g_ui.
    std::ofstream(resource) << MakeTemplate();
    gtk_init();
    OVInstallDialogToolkit();
    OVDialogTemplate::SetDialogsPath(resource.string());
    benchmark::Initialize(&argc, argv);
    // Each row compares two benchmarks by their complete registered names, suffixes included.
    ov::bench::CRatioReporter reporter({{"60-control dialog to its first frame: template / GtkBuilder", "BM_TemplateDialogFirstFrame/min_time:1.000/manual_time",
                                         "BM_BuilderDialogFirstFrame/min_time:1.000/manual_time", "<= 1.5"},
                                        {"60-control dialog shown modally over a parent to its first frame: BeginSheetForWindow / GtkBuilder",
                                         "BM_BeginSheetForWindowFirstFrame/min_time:1.000/manual_time",
                                         "BM_BuilderDialogFirstFrame/min_time:1.000/manual_time", "<= 1.5"}},
                                       false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
