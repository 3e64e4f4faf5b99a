// The toolbar area under Xvfb: a full rebuild of an area with the Main and Sort bands (73
// rows) at icon size 24 against building a GtkBox of 73 icon GtkButtons, both to the painted
// frame as well; a relayout after a width change; `layoutBands` of 20 bands without the
// toolkit. Peers in the same run; the configuration is a private store at icon size 24.

#include "app/commands/gtk/rebar.h"
#include "app/commands/toolbar/toolbar_area.h"
#include "app/commands/toolbar/toolbar_store.h"
#include "app/settings/user_defaults.h"
#include "bench/support/app_bench_main.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ov::gtk;

// Starts as an empty path; the beforeRun hook in main assigns it through the returned reference.
// That has to come before the first call of Store(), whose path is built from it.
std::filesystem::path& Folder()
{
    static std::filesystem::path folder;
    return folder;
}

// The path is handed over as a callable that reads Folder() when it is called. With Folder() still
// empty it would give the relative path "defaults.json", in the working directory, so beforeRun
// sets the folder first.
OVUserDefaults& Store()
{
    static OVUserDefaults store([] { return (Folder() / "defaults.json").string(); });
    return store;
}

// Plain pointers without references of their own. They stay usable because the window is never
// destroyed here and the rebar stays in its box for the whole run.
struct CWindow {
    GtkWindow* window = nullptr;
    GtkBox* box = nullptr;
    OvRebar* rebar = nullptr;
};

// Built at the first call and then shared by the benchmarks that need a window, so each must leave
// the box as it found it.
CWindow& Window()
{
    static CWindow w;
    if (!w.window) {
        w.window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(w.window, 1000, 300);
        w.box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
        gtk_window_set_child(w.window, GTK_WIDGET(w.box));
        w.rebar = OVInstallToolbars(w.window, w.box);
        gtk_window_present(w.window);
        // Mapped means realized too, and UntilPainted needs that: an unrealized widget has no
        // frame clock to connect to.
        while (!gtk_widget_get_mapped(GTK_WIDGET(w.rebar)))
            g_main_context_iteration(nullptr, TRUE);
    }
    return w;
}

// Runs the main loop until the window painted once more.
void UntilPainted(GtkWindow* window)
{
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    bool painted = false;
    const gulong id = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* p) { *p = true; }), &painted);
    // Asks for a frame even when nothing changed; otherwise the blocking loop below could wait for
    // a paint that nobody requested.
    gtk_widget_queue_draw(GTK_WIDGET(window));
    while (!painted)
        g_main_context_iteration(nullptr, TRUE);
    // The handler writes to a local variable, so it must be gone before this function returns.
    g_signal_handler_disconnect(clock, id);
}

// Argument 0 times the rebuild call alone, without running the main loop here; argument 1 adds the
// run up to the painted frame, so its wall time includes waiting for the frame clock.
void BM_AreaFullRebuild(benchmark::State& state)
{
    CWindow& w = Window();
    for (auto _ : state) {
        OVRebuildToolbarArea(w.rebar);
        if (state.range(0))
            UntilPainted(w.window);
    }
    state.counters["views"] = double(OVRebarModel(w.rebar).AllViews().size());
}
BENCHMARK(BM_AreaFullRebuild)->Arg(0)->Arg(1)->ArgName("painted")->Unit(benchmark::kMillisecond);

void BM_PeerBoxOf73Buttons(benchmark::State& state)
{
    CWindow& w = Window();
    static const char* const Names[] = {"document-new-symbolic", "document-open-symbolic", "document-save-symbolic",
                                        "edit-cut-symbolic", "edit-copy-symbolic", "edit-paste-symbolic",
                                        "edit-undo-symbolic", "edit-redo-symbolic"};
    GtkWidget* box = nullptr;
    for (auto _ : state) {
        // The previous iteration's box goes inside the timed loop, since a rebuild also has to
        // replace what was there. The parent holds the only reference, so removing the box frees
        // its buttons as well.
        if (box)
            gtk_box_remove(w.box, box);
        box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        for (int i = 0; i < 73; ++i) {
            // The eight names repeat: 73 is 9 times 8 plus 1, so the first name is used ten times
            // and the others nine.
            GtkWidget* button = gtk_button_new_from_icon_name(Names[i % 8]);
            gtk_button_set_has_frame(GTK_BUTTON(button), FALSE);
            gtk_box_append(GTK_BOX(box), button);
        }
        gtk_box_append(w.box, box);
        if (state.range(0))
            UntilPainted(w.window);
    }
    // The last box would otherwise stay in the shared window and take part in the layout and paint
    // of later benchmarks.
    if (box)
        gtk_box_remove(w.box, box);
    state.counters["views"] = 73;
}
BENCHMARK(BM_PeerBoxOf73Buttons)->Arg(0)->Arg(1)->ArgName("painted")->Unit(benchmark::kMillisecond);

void BM_AreaRelayout(benchmark::State& state)
{
    CWindow& w = Window();
    // Rebuilt and painted ahead of the loop, so that the first timed allocation does not pay for
    // work left pending.
    OVRebuildToolbarArea(w.rebar);
    UntilPainted(w.window);
    int width = 800;
    for (auto _ : state) {
        // Alternates 640, 800, 640 and so on: GTK skips the layout of a widget that is allocated
        // its old size again. The height below is the one the model reports before the new width
        // is applied.
        width = width == 800 ? 640 : 800;
        const GtkAllocation box = {0, 0, width, int(OVRebarModel(w.rebar).RowsHeight())};
        gtk_widget_size_allocate(GTK_WIDGET(w.rebar), &box, -1);
    }
}
BENCHMARK(BM_AreaRelayout)->Unit(benchmark::kMicrosecond);

void BM_LayoutBands20(benchmark::State& state)
{
    // Main, Sort and 18 user toolbars of eight buttons each, two bands a row.
    std::string toolbars = "[", buttons = "{", layout = "[{\"band\":0},{\"band\":1,\"break\":false}";
    // Bands 100 to 117. An even i breaks to a new row and an odd one joins it: 100 starts a row,
    // 101 follows in it. The first entry of toolbars and buttons takes no comma, while layout
    // already holds two entries and always needs one.
    for (int i = 0; i < 18; ++i) {
        const std::string band = std::to_string(100 + i);
        toolbars += (i ? "," : "") + std::string("{\"band\":") + band + ",\"title\":\"T" + band + "\"}";
        buttons += (i ? "," : "") + std::string("\"OVToolbarUser") + band +
                   "\":[\"ID_FILE_SAVE\",\"ID_EDIT_CUT\",\"|\",\"ID_EDIT_COPY\",\"ID_EDIT_PASTE\",\"ID_EDIT_UNDO\","
                   "\"ID_EDIT_REDO\",\"|\",\"ID_FILE_OPEN\"]";
        layout += ",{\"band\":" + band + ",\"break\":" + (i % 2 ? "false" : "true") + "}";
    }
    Store().SetJson("OVUserToolbars", toolbars + "]");
    Store().SetJson("OVToolbarButtons", buttons + "}");
    Store().SetJson("OVToolbarLayout", layout + "]");
    COVPlainToolbarAreaHost host;
    COVRebar rebar(host);
    // The bands are built once, after the three settings are stored and outside the timing; the
    // loop measures LayoutBands alone, at a width that differs from the call before.
    rebar.Rebuild();
    double width = 1200;
    for (auto _ : state) {
        width = width == 1200 ? 1100 : 1200;
        benchmark::DoNotOptimize(rebar.LayoutBands(width));
    }
    state.counters["bands"] = double(rebar.BandKinds().size());
    // The store is shared and the library may call this function several times, so the three
    // settings are taken out again; the icon size set in main stays.
    Store().Remove("OVUserToolbars");
    Store().Remove("OVToolbarButtons");
    Store().Remove("OVToolbarLayout");
}
BENCHMARK(BM_LayoutBands20)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::CApplicationBenchHooks hooks;
    hooks.startCore = false;
    hooks.beforeRun = [] {
        // The order matters: the folder is named and created before Store() is first touched, and
        // the icon size is written once the toolbar code has been pointed at this store.
        Folder() = ov::bench::ScratchFolder() / "toolbar-area";
        std::filesystem::create_directories(Folder());
        OVToolbarUseDefaults(&Store());
        Store().SetInt("OVToolbarIconSize", 24);
    };
    // Replaces the pointer to the store, a static object that is destroyed when the process exits.
    hooks.afterRun = [] { OVToolbarUseDefaults(nullptr); };
    return ov::bench::RunApplicationBenchmarks(argc, argv, "toolbar_area_bench", hooks);
}
