// Sort > Sort Smallest to Largest on a large separated-values document in a real window: the
// "sortLines:" action activated as its menu item does, to the painted frame after the sort,
// against the pane's Sort alone with the same flag word on the same document in the same run.
// The document is N rows of five comma-separated columns (fixed seed, about 40 bytes a row;
// default 10,000,000 rows, OV_SORT_LINES_BENCH_ROWS to change it), opened and laid out in
// columns before the timing, the caret in its third column, one sort done and undone first.
// Every sort is undone outside the timing. The action's counters split its time: the
// activation's call (validation, the sort and what follows it), the wait to the painted frame
// and the frame's own part of it (before-paint to the end). Runs under Xvfb: without a display it restarts itself under dbus-run-session and
// xvfb-run.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/document.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "app/pane/sort_commands.h"
#include "app/settings/app_settings.h"
#include "app/shell/app_info.h"
#include "app/shell/gtk/ov_application.h"
#include "app/shell/options.h"
#include "bench/support/app_bench_main.h"
#include "bench/support/bench_files.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/first_frame.h"
#include "core/document/basic_doc.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <time.h>

namespace {

using ov::bench::Spin;
using ov::bench::SpinIdle;

using namespace ov::gtk;

// Sort > Sort Smallest to Largest.
constexpr int64_t SmallestToLargest = 3;

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

const std::string& Sample()
{
    static const std::string path = [] {
        const char* rows = std::getenv("OV_SORT_LINES_BENCH_ROWS");
        const int64_t count = rows ? std::strtoll(rows, nullptr, 10) : 10'000'000;
        const std::string file = (ov::bench::ScratchFolder() / "sort_lines.csv").string();
        std::ofstream out(file, std::ios::binary);
        std::mt19937_64 rng(185);
        for (int64_t y = 0; y < count; ++y)
            out << ov::bench::FiveColumnRow(rng, 200000) << '\n';
        return file;
    }();
    return path;
}

GtkApplication* App()
{
    static GtkApplication* app = [] {
        GtkApplication* made = GTK_APPLICATION(OVNewApplication("org.orvane.Bench.SortLines", {}));
        g_application_register(G_APPLICATION(made), nullptr, nullptr);
        g_application_activate(G_APPLICATION(made));
        g_application_hold(G_APPLICATION(made));
        return made;
    }();
    return app;
}

struct CSample {
    uint64_t id = 0;
    OvEditorView* pane = nullptr;
    std::string error;
};

bool UndoSort(const CSample& s);

/// The sample opened and laid out in columns, its window active and painted, the caret on
/// the first line's third column; one sort done and undone.
const CSample& Opened()
{
    static CSample s = [] {
        CSample made;
        made.id = OVOpenDocument(App(), Sample(), made.error);
        if (!made.id)
            return made;
        const std::shared_ptr<COVDocument> doc = OVDocumentOf(made.id);
        Spin([&] { return !doc->Reading() && !OVDocumentPanes(made.id).empty() && doc->CoreDocument()->m_nCsvMode != 0; });
        GtkWindow* window = OVDocumentWindow(made.id);
        gtk_window_present(window);
        made.pane = OVDocumentPanes(made.id).front();
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(made.pane)));
        OVGoToLine(made.pane, 1, 16);
        SpinIdle();
        gtk_widget_queue_draw(GTK_WIDGET(OVTextViewOf(made.pane)));
        ov::bench::WaitForPaintedFrame(window);
        // One sort undone before any timing: the first sort of a process starts the worker
        // threads and first touches the allocator's memory, which would count against
        // whichever benchmark runs first.
        const std::optional<uint32_t> kind = OVSortLinesFlags(SmallestToLargest, OVSortOptions());
        if (OVCoreViewOf(made.pane)->Sort(*kind, OVSortLocale().c_str(), 0) != 0 || !UndoSort(made)) {
            made.error = "the warm-up sort failed";
            made.id = 0;
        }
        return made;
    }();
    return s;
}

/// Undoes the sort outside the timing, as Edit > Undo does, and waits for the repaint.
bool UndoSort(const CSample& s)
{
    GActionGroup* actions = G_ACTION_GROUP(App());
    OVUpdateCommandStates();
    const bool undone = g_action_group_get_action_enabled(actions, "undo") != FALSE;
    if (undone)
        g_action_group_activate_action(actions, "undo", g_variant_new_int64(0));
    OVGoToLine(s.pane, 1, 16);
    SpinIdle();
    // The repaint may have run while the loop went idle: ask for one more.
    gtk_widget_queue_draw(GTK_WIDGET(OVTextViewOf(s.pane)));
    ov::bench::WaitForPaintedFrame(OVDocumentWindow(s.id));
    return undone;
}

void BM_SortLinesActionToPaintedFrame(benchmark::State& state)
{
    const CSample& s = Opened();
    if (!s.id)
        return state.SkipWithError(s.error.c_str());
    GActionGroup* actions = G_ACTION_GROUP(App());
    // Where the time goes: the activation's own call (validation, the sort, what the action
    // does after it), then the wait for the frame (idle work, the clock's tick, the frame).
    double activation = 0, toFrame = 0, frame = 0;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(OVDocumentWindow(s.id)));
    gint64 painting = 0;
    const gulong before = g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                               gint64& at = *static_cast<gint64*>(data);
                                               if (at == 0)
                                                   at = g_get_monotonic_time();
                                           }),
                                           &painting);
    for (auto _ : state) {
        OVUpdateCommandStates();
        if (!g_action_group_get_action_enabled(actions, "sortLines"))
            return state.SkipWithError("Sort > Sort Smallest to Largest is disabled");
        const double begin = Now();
        g_action_group_activate_action(actions, "sortLines", g_variant_new_int64(SmallestToLargest));
        const double activated = Now();
        painting = 0;
        ov::bench::WaitForPaintedFrame(OVDocumentWindow(s.id));
        const double end = Now();
        state.SetIterationTime(end - begin);
        activation += activated - begin;
        toFrame += end - activated;
        if (painting != 0)
            frame += end - double(painting) / 1e6;
        if (!UndoSort(s))
            return state.SkipWithError("the sort left nothing to undo");
    }
    const double runs = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["activation_ms"] = activation * 1000 / runs;
    state.counters["to_frame_ms"] = toFrame * 1000 / runs;
    state.counters["frame_ms"] = frame * 1000 / runs;
    g_signal_handler_disconnect(clock, before);
    state.counters["lines"] = double(OVDocumentOf(s.id)->LineCount());
}
BENCHMARK(BM_SortLinesActionToPaintedFrame)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PaneSortAlone(benchmark::State& state)
{
    const CSample& s = Opened();
    if (!s.id)
        return state.SkipWithError(s.error.c_str());
    const std::optional<uint32_t> kind = OVSortLinesFlags(SmallestToLargest, OVSortOptions());
    const std::u16string locale = OVSortLocale();
    for (auto _ : state) {
        const double begin = Now();
        const int32_t status = OVCoreViewOf(s.pane)->Sort(*kind, locale.c_str(), 0);
        state.SetIterationTime(Now() - begin);
        if (status != 0 || !UndoSort(s))
            return state.SkipWithError("the sort failed");
    }
}
BENCHMARK(BM_PaneSortAlone)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

/// The action (to its painted frame) and the pane's Sort alone in alternate order within
/// each iteration (action first in even ones), so that both meet the same memory and load:
/// their mean times and the ratio (aim at most 1.05).
void BM_SortLinesActionAgainstPaneSort(benchmark::State& state)
{
    const CSample& s = Opened();
    if (!s.id)
        return state.SkipWithError(s.error.c_str());
    GActionGroup* actions = G_ACTION_GROUP(App());
    const std::optional<uint32_t> kind = OVSortLinesFlags(SmallestToLargest, OVSortOptions());
    const std::u16string locale = OVSortLocale();
    double action = 0, alone = 0;
    int64_t round = 0;
    const auto timeAction = [&] {
        OVUpdateCommandStates();
        if (!g_action_group_get_action_enabled(actions, "sortLines"))
            return false;
        const double begin = Now();
        g_action_group_activate_action(actions, "sortLines", g_variant_new_int64(SmallestToLargest));
        ov::bench::WaitForPaintedFrame(OVDocumentWindow(s.id));
        action += Now() - begin;
        return UndoSort(s);
    };
    const auto timeAlone = [&] {
        const double begin = Now();
        const int32_t status = OVCoreViewOf(s.pane)->Sort(*kind, locale.c_str(), 0);
        alone += Now() - begin;
        return status == 0 && UndoSort(s);
    };
    for (auto _ : state) {
        const double before = action;
        const bool done = round++ % 2 == 0 ? timeAction() && timeAlone() : timeAlone() && timeAction();
        if (!done)
            return state.SkipWithError("a sort failed or left nothing to undo");
        state.SetIterationTime(action - before);
    }
    const double runs = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["action_ms"] = action * 1000 / runs;
    state.counters["pane_sort_ms"] = alone * 1000 / runs;
    state.counters["ratio_action_pane"] = alone > 0 ? action / alone : 0;
}
BENCHMARK(BM_SortLinesActionAgainstPaneSort)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunApplicationBenchmarks(argc, argv, "sort_lines_bench");
}
