// Selecting the neighbouring tab of a document window holding 500 documents, as "ID_RIGHT_DOC"
// does, up to the painted frame: the process CPU time per switch with the editor's own tab bar
// ("AdjustTabWidth" 0: one scrolling row; 2: rows), against the peer, a GtkNotebook of 500
// pages with its own tabs shown, switched the same way in the same run; and the reversed
// order of the 500 tabs applied with the bar's refresh. Runs under Xvfb:
// without a display it restarts itself under xvfb-run and dbus-run-session. The renderer is
// cairo unless GSK_RENDERER says otherwise; the one used is in the run's context
// ("gsk_renderer"), and so is the accessibility backend ("gtk_a11y": GTK_A11Y=none leaves out
// the accessibility messages every switch sends), so that figures of two runs compare.

#include "app/commands/gtk/tab_bar.h"
#include "app/commands/gtk/tab_commands.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/shell/app_info.h"
#include "app/shell/options.h"
#include "bench/support/bench_display.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

namespace {

// The CPU time of clock in seconds: the process's or the calling thread's.
double CpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double ThreadCpuSeconds()
{
    return CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

void Spin(const std::function<bool()>& done)
{
    while (!done())
        g_main_context_iteration(nullptr, TRUE);
}

// Waits for the window's next painted frame.
void WaitForFrame(GtkWidget* window)
{
    bool painted = false;
    g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock* self, gpointer data) {
                         g_signal_handlers_disconnect_by_data(self, data);
                         *static_cast<bool*>(data) = true;
                     }),
                     &painted);
    Spin([&] { return painted; });
}

GtkApplication* App()
{
    static GtkApplication* app = [] {
        OVSetArgumentDomain({{"OVOpenIn", "1"}});
        GtkApplication* made = gtk_application_new("org.orvane.Bench.Tabs", G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(made), nullptr, nullptr);
        g_application_hold(G_APPLICATION(made));
        ov::gtk::OVInstallDocumentToolkit();
        return made;
    }();
    return app;
}

// The window of 500 untitled documents, shown and painted.
GtkWindow* FiveHundred()
{
    static GtkWindow* window = [] {
        uint64_t id = 0;
        for (int i = 0; i < 500; ++i)
            id = ov::gtk::OVOpenUntitledDocument(App());
        GtkWindow* made = ov::gtk::OVDocumentWindow(id);
        gtk_window_present(made);
        Spin([&] { return gtk_widget_get_mapped(GTK_WIDGET(made)) != FALSE; });
        // The work the 500 opens left queued runs before anything is measured (it took some
        // milliseconds of each switch of the first benchmark run).
        for (int frame = 0; frame < 3; ++frame) {
            for (int step = 0; step < 100000 && g_main_context_pending(nullptr); ++step)
                g_main_context_iteration(nullptr, FALSE);
            gtk_widget_queue_draw(GTK_WIDGET(made));
            WaitForFrame(GTK_WIDGET(made));
        }
        return made;
    }();
    return window;
}

// The main thread's CPU time at the ends of the frame's phases: its update (the tick
// callbacks), its layout (style, measure, allocation) and its paint (snapshot and render).
// Connected after: they run after every handler of the toolkit's.
struct CFramePhases {
    double begun = 0, updated = 0, laidOut = 0, painted = 0;
};

struct CPhaseMark {
    CFramePhases* phases;
    double CFramePhases::*field;
};

// The switches each row measures: 60, or OV_TAB_BAR_BENCH_SWITCHES (more for a profile of the
// switch alone, whose samples then outweigh those of opening the 500 documents).
int Switches()
{
    const char* text = std::getenv("OV_TAB_BAR_BENCH_SWITCHES");
    const int count = text ? std::atoi(text) : 0;
    return count > 0 ? count : 60;
}

// Counts the window's sizings as a toplevel: each asks the X server of its monitor's work area
// and geometry (synchronous requests) and measures the whole window.
struct CSizings {
    explicit CSizings(GtkWindow* window) : surface(gtk_native_get_surface(GTK_NATIVE(window)))
    {
        handler = g_signal_connect_swapped(surface, "compute-size", G_CALLBACK(+[](int* count) { ++*count; }), &count);
    }
    ~CSizings() { g_signal_handler_disconnect(surface, handler); }
    GdkSurface* surface;
    gulong handler = 0;
    int count = 0;
};

void MarkPhase(GdkFrameClock*, CPhaseMark* mark)
{
    mark->phases->*mark->field = ThreadCpuSeconds();
}

void BM_OwnTabBarNextTab(benchmark::State& state)
{
    GtkWindow* window = FiveHundred();
    OVSetOptionInt("AdjustTabWidth", state.range(0));
    g_signal_emit_by_name(ov::gtk::OVViewSettingsNotifier(), "OVViewSettingsChangedNotification");
    WaitForFrame(GTK_WIDGET(window));
    CFramePhases phases;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    const auto mark = [&](const char* phase, double CFramePhases::*field) {
        return g_signal_connect_data(clock, phase, G_CALLBACK(MarkPhase), new CPhaseMark{&phases, field},
                                     [](gpointer data, GClosure*) { delete static_cast<CPhaseMark*>(data); },
                                     G_CONNECT_AFTER);
    };
    const gulong handlers[] = {mark("before-paint", &CFramePhases::begun), mark("update", &CFramePhases::updated),
                               mark("layout", &CFramePhases::laidOut), mark("paint", &CFramePhases::painted)};
    double cpu = 0, mainThread = 0, switching = 0, toFrame = 0, toBegin = 0, layoutPart = 0, paintPart = 0;
    double bandsDrawn = 0;
    CSizings sizings(window);
    for (auto _ : state) {
        phases = {};
        const double begin = CpuSeconds(), threadBegin = ThreadCpuSeconds();
        ov::gtk::OVSelectSideDocument(window, 1);
        const double switched = ThreadCpuSeconds();
        WaitForFrame(GTK_WIDGET(window));
        const double end = CpuSeconds(), threadEnd = ThreadCpuSeconds();
        cpu += end - begin;
        mainThread += threadEnd - threadBegin;
        switching += switched - threadBegin;
        // A phase the frame did not need (no tick callback, nothing to lay out) takes its
        // time from the phase before.
        const double begun = phases.begun ? phases.begun : switched;
        const double updated = phases.updated ? phases.updated : begun;
        const double laidOut = phases.laidOut ? phases.laidOut : updated;
        const double painted = phases.painted ? phases.painted : laidOut;
        toFrame += updated - switched;
        toBegin += begun - switched;
        layoutPart += laidOut - updated;
        paintPart += painted - laidOut;
        bandsDrawn += double(ov::gtk::OVTabBarDrawings(ov::gtk::OVTabBarOf(window)).BandsMade());
        state.SetIterationTime(end - begin);
    }
    for (gulong handler : handlers)
        g_signal_handler_disconnect(clock, handler);
    const double n = double(state.iterations());
    state.counters["cpu_ms_per_switch"] = cpu * 1000 / n;
    // Where it goes: the main thread (the rest is the renderer's and other threads'), and of
    // its time the switch itself; from there to the end of the frame's update (every main-loop
    // source that runs in between, not only the tick callbacks: the bar's idle refresh,
    // accessibility and others); the frame's layout; and its paint.
    state.counters["main_thread_ms"] = mainThread * 1000 / n;
    state.counters["switch_ms"] = switching * 1000 / n;
    state.counters["to_update_ms"] = toFrame * 1000 / n;
    // Of which before the frame began (the main loop's other sources ahead of the frame).
    state.counters["to_frame_ms"] = toBegin * 1000 / n;
    state.counters["layout_ms"] = layoutPart * 1000 / n;
    state.counters["paint_ms"] = paintPart * 1000 / n;
    // The bar's rows drawn again as pictures per switch (with the cairo renderer), of the bands shown.
    state.counters["bands_drawn"] = bandsDrawn / n;
    // The window's sizings as a toplevel per switch (the frame's, not the switch's own).
    state.counters["window_sizings"] = sizings.count / n;
    state.counters["bands"] = double(ov::gtk::OVTabBarDrawings(ov::gtk::OVTabBarOf(window)).Bands());
    state.counters["rows_shown"] = double(ov::gtk::OVTabBarModel(ov::gtk::OVTabBarOf(window)).Rows());
}
BENCHMARK(BM_OwnTabBarNextTab)->Arg(0)->Arg(2)->Iterations(Switches())->UseManualTime()->Unit(benchmark::kMillisecond);

// The reversed order of the 500 tabs applied (`OVOrderTabsOf`) with the bar's refresh, to the
// painted frame: the wall time (the aim: one frame, 16 ms).
void BM_OrderReversed(benchmark::State& state)
{
    GtkWindow* window = FiveHundred();
    OvTabBar* bar = ov::gtk::OVTabBarOf(window);
    for (auto _ : state) {
        std::vector<uint64_t> order = ov::gtk::OVDocumentsIn(window);
        std::reverse(order.begin(), order.end());
        const auto begin = std::chrono::steady_clock::now();
        ov::gtk::OVOrderTabsOf(window, order);
        ov::gtk::OVTabBarRefreshNow(bar);
        WaitForFrame(GTK_WIDGET(window));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}
BENCHMARK(BM_OrderReversed)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A window of a scrollable GtkNotebook of 500 pages, each page made by page from its tab's
// title ("Untitled 1" and on), shown and painted.
GtkWindow* PresentedNotebook(const std::function<GtkWidget*(const char* title)>& page)
{
    GtkWindow* made = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(made, 900, 640);
    GtkWidget* notebook = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(notebook), TRUE);
    for (int i = 0; i < 500; ++i) {
        const std::string title = "Untitled " + std::to_string(i + 1);
        gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page(title.c_str()), gtk_label_new(title.c_str()));
    }
    gtk_window_set_child(made, notebook);
    gtk_window_present(made);
    Spin([&] { return gtk_widget_get_mapped(GTK_WIDGET(made)) != FALSE; });
    WaitForFrame(GTK_WIDGET(made));
    return made;
}

// Switches the notebook of window to its next page in every iteration (then, when given,
// runs after on the page switched to) up to the painted frame: the process CPU time per
// switch, the main thread's, and the window's sizings.
void NotebookSwitches(benchmark::State& state, GtkWindow* window, void (*after)(GtkWidget* page) = nullptr)
{
    GtkNotebook* notebook = GTK_NOTEBOOK(gtk_window_get_child(window));
    double cpu = 0, mainThread = 0;
    CSizings sizings(window);
    for (auto _ : state) {
        const double begin = CpuSeconds(), threadBegin = ThreadCpuSeconds();
        const int next = (gtk_notebook_get_current_page(notebook) + 1) % 500;
        gtk_notebook_set_current_page(notebook, next);
        if (after)
            after(gtk_notebook_get_nth_page(notebook, next));
        WaitForFrame(GTK_WIDGET(window));
        cpu += CpuSeconds() - begin;
        mainThread += ThreadCpuSeconds() - threadBegin;
        state.SetIterationTime(CpuSeconds() - begin);
    }
    state.counters["cpu_ms_per_switch"] = cpu * 1000 / double(state.iterations());
    state.counters["main_thread_ms"] = mainThread * 1000 / double(state.iterations());
    state.counters["window_sizings"] = sizings.count / double(state.iterations());
}

void BM_PeerNotebookNextTab(benchmark::State& state)
{
    static GtkWindow* window = PresentedNotebook([](const char* title) { return gtk_label_new(title); });
    NotebookSwitches(state, window);
}
BENCHMARK(BM_PeerNotebookNextTab)->Iterations(Switches())->UseManualTime()->Unit(benchmark::kMillisecond);

// Beside the figure's peer: a GtkNotebook of 500 pages that are each a text view in a scrolled
// window, the keys given to the text view of the page switched to (as an editor's page takes
// them). Not the figure: it shows what pages that take the keys add to a notebook's switch
// (accessibility messages for the focus and the page's widgets, the text view's layout).
void BM_PeerNotebookOfTextViewsNextTab(benchmark::State& state)
{
    static GtkWindow* window = PresentedNotebook([](const char*) {
        GtkWidget* scrolled = gtk_scrolled_window_new();
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), gtk_text_view_new());
        return scrolled;
    });
    NotebookSwitches(state, window, [](GtkWidget* page) {
        gtk_widget_grab_focus(gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(page)));
    });
}
BENCHMARK(BM_PeerNotebookOfTextViewsNextTab)->Iterations(Switches())->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = ov::bench::RunUnderXvfbWithoutDisplay(argc, argv, "tab_bar_bench"); status >= 0)
        return status;
    setenv("GSK_RENDERER", "cairo", 0);
    gtk_init();
    OVStartCore();
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("gsk_renderer", std::getenv("GSK_RENDERER"));
    // The accessibility backend ("GTK_A11Y" unset: the desktop's, which the figure is taken with).
    const char* a11y = std::getenv("GTK_A11Y");
    benchmark::AddCustomContext("gtk_a11y", a11y ? a11y : "(default)");
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
