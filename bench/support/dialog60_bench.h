#pragma once
// The peer of the first-frame benchmarks of windows: a 60-control template dialog shown
// modally by its controller over a parent window to its first frame, with its template and
// the loop helpers the first-frame benchmarks share.

#include "app/dialogs/gtk/dialog_controller.h"
#include "bench/support/first_frame.h"

#include <gtk/gtk.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace ov::bench {

inline double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Runs what the main loop has pending.
inline void DrainMainLoop()
{
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);
}

/// The "IDD_BENCH" entry of a joined dialogs resource: 60 controls of five kinds.
inline std::string Dialog60Entry()
{
    static const char* const kinds[] = {"label", "edit", "check", "button", "radio"};
    std::string controls;
    for (int c = 0; c < 60; ++c) {
        const int x = 7 + c % 4 * 70, y = 7 + c / 4 * 16;
        const std::string id = c == 3 ? "IDOK" : "IDC_" + std::to_string(c);
        controls += std::string(c ? "," : "") + "{\"t\":\"" + kinds[c % 5] + "\",\"s\":\"Option &" + std::to_string(c) +
                    "\",\"id\":\"" + id + "\",\"r\":[" + std::to_string(x) + "," + std::to_string(y) + ",64,12]}";
    }
    return "\"IDD_BENCH\":{\"caption\":\"Bench\",\"size\":[290,250],\"controls\":[" + controls + "]}";
}

/// An 800 by 600 window shown once and painted, the parent of the dialogs.
inline GtkWindow* BenchParentWindow()
{
    static GtkWindow* parent = [] {
        GtkWindow* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 800, 600);
        gtk_window_present(window);
        WaitForPaintedFrame(window);
        return window;
    }();
    return parent;
}

/// The 60-control dialog made from "IDD_BENCH" and shown over the parent to its first frame,
/// each iteration's manual time; the dialog ends as Cancel after each.
inline void RunDialog60FirstFrame(benchmark::State& state)
{
    GtkWindow* parent = BenchParentWindow();
    for (auto _ : state) {
        const double begin = SteadySeconds();
        auto dialog = ov::gtk::OVDialogController::Make("IDD_BENCH");
        dialog->BeginSheetForWindow(parent, [](bool) {});
        WaitForPaintedFrame(dialog->Window());
        state.SetIterationTime(SteadySeconds() - begin);
        dialog->Finish(false);
        dialog.reset();
        DrainMainLoop();
    }
}

}  // namespace ov::bench
