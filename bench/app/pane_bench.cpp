// The editor pane under Xvfb over seeded documents: keystroke to painted frame (1,000 typed
// characters, wrap off and on by window) with the core's own Type on the same document as
// the floor (ratio frame / core), a page scroll per frame in process CPU time
// (`benchScrollFrames:`), and the fill of the 65,536-unit width table from the font's face.
//
// BM_OpenAutomation drives a real document window of the Orvane program through "OVOpen": it
// opens a generated file of OV_PANE_BENCH_OPEN_LINES lines (default 10,000,000 of 40 units),
// types 1,000 characters ("OVType") and scrolls page by page ("OVBench"), reporting the
// program's own CPU time per scrolled frame and the whole run's wall time.
//
// BM_CsvCellPage compares a page of a comma document of OV_PANE_BENCH_CSV_LINES lines (default
// 10,000,000) in normal mode with the same page in comma mode, cell selection mode on and a
// 20 x 5 cell selection; BM_SeparatorDragStep times one column-boundary drag step of a
// 1,000-column document to its painted frame; BM_FillDragStep one drag step of the fill
// handle over a 1,000-row target of the comma document to its painted frame.
//
// BM_CsvModeSwitch writes the comma document's text (OV_PANE_BENCH_CSV_LINES lines of eight
// two-unit cells, 24 bytes a line: about 229 MiB by default) to a file, opens it in a document
// window and switches it from plain text to comma mode as the user does (CSV > CSV, the
// "setCsvMode" action with tag 1) up to the painted frame after the switch, against the core's
// own AdjustColumns of the same mode and flags on the same document alone, the two taken in
// turns (which goes first alternates). ratio_switch_core is the switch through the view (the
// menu item to the switch's end, the painted frame left out) over the core's median: the view
// adds at most 2 % to the core (aim at most 1.02). ratio_road_core, the road up to the painted
// frame that shows the result over the core, is reported beside it with no aim (the frame has
// aims of its own); ratio_switch_frame_core leaves out only the wait for the frame clock's
// tick; frame_after_core_median_ms is the painted frame after the core's layout alone (untimed
// in its figure), beside the road's frame_own_median_ms, the road's frame in parts
// (tick_median_ms from the switch's end to the frame's start, layout_phase_median_ms,
// paint_phase_median_ms, after_paint_median_ms) beside the core frame's (core_tick_median_ms,
// core_layout_phase_median_ms, core_paint_phase_median_ms), and of the tick the work the main
// loop dispatched ahead of the frame, its waits left out (lead_in_median_ms,
// core_lead_in_median_ms); to_worker_median_ms is the hop from the menu item to the work
// queue's worker taking the switch up (OV_PANE_BENCH_OWN_THREAD=1 drains the queue on a thread
// made for each run, as before the pool's worker did it), worker_median_ms the worker's part
// (ratio_worker_core over the core's layout alone), from_worker_median_ms from its end to the
// switch's end; ratio_view_own_core is one plus the view's own time (to_worker_median_ms and
// from_worker_median_ms) over the core's median: ratio_switch_core without the worker's
// layout, whose run-to-run spread against the core's on a busy machine is several times the
// view's part; switch_main_cpu_median_ms is the main
// thread's CPU time over the switch (its own work and what runs beside the layout). With
// OV_PANE_BENCH_PROCESS_USE=1 it also reports the whole process's CPU time, minor page faults
// and context switches over the worker's part and over the core's layout alone
// (worker_cpu_median_ms / core_cpu_median_ms, worker_faults_median / core_faults_median,
// *_yields_median, *_preempted_median) and the main thread's CPU time while the worker lays
// out (main_cpu_during_worker_median_ms); off by default, since reading them costs the
// switch's road some microseconds on the worker. It runs
// last: it gives the process the scratch folder's settings and the editor's options. For
// measuring where the road's frame goes beyond the core's: OV_PANE_BENCH_NO_HEADING_BAND=1
// switches without the column heading band (the page keeps its rows and the scroll bar its
// range) and OV_PANE_BENCH_NO_AUTO_CELL=1 without cell selection mode turned on by the switch
// (no cell selected, no "selected" status field); the figure is the one without them.
//
// OV_PANE_BENCH_OPEN_FILE names a file to open instead (its line count in
// OV_PANE_BENCH_OPEN_LINES). OV_PANE_BENCH_LINES sets the typing document (default 10,000,000
// lines of 100 units), OV_PANE_BENCH_SCROLL_LINES and OV_PANE_BENCH_SCROLL_UNITS the scrolling
// one (default 10,000,000 lines of 40 units; 100,000,000 lines of 8 units take about 7 GiB).
// Without a display the program restarts itself under dbus-run-session and xvfb-run.

#include "app/commands/gtk/command_actions.h"
#include "app/documents/document.h"
#include "app/documents/document_record.h"
#include "app/documents/gtk/csv_mode_window.h"
#include "app/documents/gtk/document_window.h"
#include "app/pane/font_metrics.h"
#include "app/shell/app_info.h"
#include "app/shell/options.h"
#include "app/pane/gtk/editor_pane.h"
#include "app/pane/gtk/ov_editor_view.h"
#include "bench/support/app_bench_main.h"
#include "bench/support/bench_display.h"
#include "bench/support/bench_files.h"
#include "bench/support/first_frame.h"
#include "bench/support/pane_bench_doc.h"
#include "bench/support/timed_rows.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace ov::gtk;

double Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

/// The whole process's use so far: CPU time of all its threads, minor page faults, context
/// switches (a thread giving the processor up, and one taken off it).
struct CProcessUse {
    double cpuMs = 0;
    double faults = 0, yields = 0, preempted = 0;
    static CProcessUse Now()
    {
        CProcessUse use;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        use.cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        use.faults = double(usage.ru_minflt);
        use.yields = double(usage.ru_nvcsw);
        use.preempted = double(usage.ru_nivcsw);
        return use;
    }
    CProcessUse operator-(const CProcessUse& earlier) const
    {
        return {cpuMs - earlier.cpuMs, faults - earlier.faults, yields - earlier.yields,
                preempted - earlier.preempted};
    }
};

/// A thread's CPU time in milliseconds through its clock (0 when it cannot be read).
double ClockMs(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return 0;
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

/// The calling thread's CPU time in milliseconds.
double ThreadCpuMs() { return ClockMs(CLOCK_THREAD_CPUTIME_ID); }

int64_t EnvLines(const char* name, int64_t fallback)
{
    const char* value = std::getenv(name);
    return value ? std::max<int64_t>(std::strtoll(value, nullptr, 10), 1) : fallback;
}

/// A seeded document of n lines of units units (not wrapped), built once per size.
class CSeededDoc : private pane_bench::CBenchConfig, public CBasicDoc {
public:
    CSeededDoc(int64_t n, int64_t units) : CBasicDoc(&m_config, nullptr)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        ov::bench::InsertPooledLines(*this, n, int32_t(units), [](int64_t y) {
            return pane_bench::Pool().data() + (y % 1024) * pane_bench::LineUnits;
        });
        m_nMaxLineLength = int32_t(units);
        ReCalcPos(true, 0, -1, false);
        GetEditState().m_bNewUndoGroup = true;
    }
};

/// A window with one pane over doc, mapped and painted once.
struct CBenchWindow {
    explicit CBenchWindow(std::shared_ptr<CBasicDoc> doc)
    {
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_decorated(window, FALSE);
        gtk_window_set_default_size(window, 900, 700);
        pane = OVNewEditorView(std::move(doc), "bench");
        gtk_window_set_child(window, GTK_WIDGET(pane));
        gtk_window_present(window);
        while (!gtk_widget_get_mapped(GTK_WIDGET(OVTextViewOf(pane))) || OVPaneOf(pane)->layout.Width() < 100)
            g_main_context_iteration(nullptr, TRUE);
        gtk_widget_grab_focus(GTK_WIDGET(OVTextViewOf(pane)));
        WaitForPaint();
    }
    ~CBenchWindow()
    {
        gtk_window_destroy(window);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
    /// Waits for the next painted frame; the milliseconds the frame itself took (from its
    /// before-paint to its after-paint: update, layout and paint).
    double WaitForPaint()
    {
        double end = 0;
        return ov::bench::RedrawnFrameOwnMs(window, GTK_WIDGET(OVTextViewOf(pane)), end);
    }
    GtkWindow* window = nullptr;
    OvEditorView* pane = nullptr;
};

CSeededDoc& TypingDoc()
{
    static auto* doc = new CSeededDoc(EnvLines("OV_PANE_BENCH_LINES", 10000000), pane_bench::LineUnits);
    return *doc;
}

std::shared_ptr<CBasicDoc> Unowned(CBasicDoc& doc) { return std::shared_ptr<CBasicDoc>(&doc, [](CBasicDoc*) {}); }

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

/// The core's own Type on the same document: the floor of a keystroke.
double CoreTypeMs(CBasicDoc& doc, int keys)
{
    pane_bench::CNullWindow window;
    ov::CBasicView view(&doc, &window);
    view.m_sizeWindow = pane_bench::Window;
    view.JumpLogical(CPointU{0, doc.GetLineCount() / 2 + 7}, false, true, -1);
    const double start = Now();
    for (int i = 0; i < keys; ++i)
        view.Type(u'a' + char16_t(i % 26));
    return (Now() - start) * 1000 / keys;
}

void BM_KeystrokeToFrame(benchmark::State& state)
{
    const int wrap = int(state.range(0));
    constexpr int Keys = 1000;
    CSeededDoc& doc = TypingDoc();
    CBenchWindow bench(Unowned(doc));
    OVSetWrapMode(bench.pane, wrap);
    OVGoToLine(bench.pane, doc.GetLineCount() / 2, 10);
    bench.WaitForPaint();
    // work: the typing call plus the frame that paints it; wall: from the key to the
    // painted frame, which also waits for the frame clock's next tick (60 Hz under Xvfb).
    std::vector<double> work, wall;
    for (auto _ : state) {
        work.clear();
        wall.clear();
        for (int i = 0; i < Keys; ++i) {
            const double start = Now();
            OVInsertTypedText(bench.pane, std::u16string(1, char16_t(u'a' + i % 26)));
            const double typed = Now();
            const double frame = bench.WaitForPaint();
            work.push_back((typed - start) * 1000 + frame);
            wall.push_back((Now() - start) * 1000);
        }
        state.SetIterationTime(Percentile(work, 0.5) / 1000);
    }
    const double core = CoreTypeMs(doc, Keys);
    state.counters["median_ms"] = Percentile(work, 0.5);
    state.counters["p99_ms"] = Percentile(work, 0.99);
    state.counters["wall_median_ms"] = Percentile(wall, 0.5);
    state.counters["wall_p99_ms"] = Percentile(wall, 0.99);
    state.counters["core_type_ms"] = core;
    state.counters["ratio_frame_core"] = core > 0 ? Percentile(work, 0.5) / core : 0;
    state.counters["view_lines"] = double(doc.GetViewLineCount());
    OVSetWrapMode(bench.pane, 0);
}
BENCHMARK(BM_KeystrokeToFrame)->Arg(0)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PageScroll(benchmark::State& state)
{
    static auto* doc = new CSeededDoc(EnvLines("OV_PANE_BENCH_SCROLL_LINES", 10000000),
                                      std::min<int64_t>(EnvLines("OV_PANE_BENCH_SCROLL_UNITS", 40), pane_bench::LineUnits));
    CBenchWindow bench(Unowned(*doc));
    constexpr int Frames = 200;
    double cpu = 0;
    for (auto _ : state) {
        OVScrollToViewLine(bench.pane, doc->GetLineCount() / 3);
        const std::string line = OVBenchScrollFrames(bench.pane, Frames);
        const size_t at = line.find("cpu ");
        cpu = at == std::string::npos ? 0 : std::strtod(line.c_str() + at + 4, nullptr);
        state.SetIterationTime(cpu / 1000);
    }
    state.counters["cpu_ms_per_frame"] = cpu;
    state.counters["rows_per_frame"] = double(OVPaneOf(bench.pane)->layout.FullRows());
    state.counters["lines"] = double(doc->GetLineCount());
}
BENCHMARK(BM_PageScroll)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WidthTable(benchmark::State& state)
{
    double points = 10.25;
    double ms = 0;
    for (auto _ : state) {
        // A size not seen before: a fresh table each time.
        auto font = COVFontWidths::WidthsOfFont("DejaVu Sans", points);
        points += 0.25;
        font->Wait();
        ms = font->FillMilliseconds();
        state.SetIterationTime(ms / 1000);
    }
    state.counters["fill_ms"] = ms;
}
BENCHMARK(BM_WidthTable)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

/// A seeded comma document of n lines of columns short cells, not wrapped, laid out in
/// comma mode (mode 1).
class CCsvDoc : private pane_bench::CBenchConfig, public CBasicDoc {
public:
    CCsvDoc(int64_t n, int32_t columns) : CBasicDoc(&m_config, nullptr)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        std::u16string line;
        ov::bench::InsertLines(*this, n, [&](int64_t y) -> const std::u16string& {
            line.clear();
            for (int32_t c = 0; c < columns; ++c) {
                if (c)
                    line += u',';
                line += char16_t(u'a' + (y + c) % 26);
                line += char16_t(u'0' + (y * 7 + c) % 10);
            }
            return line;
        });
        m_nMaxLineLength = int32_t(line.size());
        ReCalcPos(true, 0, -1, false);
        GetEditState().m_bNewUndoGroup = true;
    }
};

/// The painted frames of a page, redrawn frames times.
std::vector<double> FrameMs(CBenchWindow& bench, int frames)
{
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        OVTextChanged(OVTextViewOf(bench.pane));
        ms.push_back(bench.WaitForPaint());
    }
    return ms;
}

/// A page of the CSV in normal mode, then the same page in comma mode with cell selection
/// mode on and a 20 x 5 cell selection: the frame ratio (aim at most 1.2).
/// The comma document of OV_PANE_BENCH_CSV_LINES lines of eight cells, built once.
CCsvDoc& CsvDoc()
{
    static auto* doc = new CCsvDoc(EnvLines("OV_PANE_BENCH_CSV_LINES", 10000000), 8);
    return *doc;
}

void BM_CsvCellPage(benchmark::State& state)
{
    CCsvDoc* doc = &CsvDoc();
    // OV_PANE_BENCH_CELL_FRAMES frames of each page a round (default 30), the two pages taken in
    // turns over OV_PANE_BENCH_CELL_ROUNDS rounds (default 5, a fresh window each), the medians
    // over all rounds' frames; OV_PANE_BENCH_PROFILE_PAGE "plain" or "cells" has the profiler
    // (OV_PERF_CTL, OV_PERF_ACK) record that page's frames alone.
    const int Frames = int(EnvLines("OV_PANE_BENCH_CELL_FRAMES", 30));
    const int Rounds = int(EnvLines("OV_PANE_BENCH_CELL_ROUNDS", 5));
    const char* profiled = std::getenv("OV_PANE_BENCH_PROFILE_PAGE");
    const auto profile = [&](const char* page, const char* word) {
        if (profiled && std::string(profiled) == page)
            ov::bench::PerfControl(word);
    };
    std::vector<double> plain, cells, ratios;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            doc->AdjustColumns(0, 0, nullptr);
            CBenchWindow bench(Unowned(*doc));
            OVScrollToViewLine(bench.pane, doc->GetLineCount() / 2);
            profile("plain", "enable");
            const std::vector<double> p = FrameMs(bench, Frames);
            profile("plain", "disable");
            doc->AdjustColumns(1, 0x1, nullptr);
            ov::CBasicView& view = *OVCoreViewOf(bench.pane);
            view.SetCellMode(true);
            const int64_t top = OVTopViewLine(bench.pane) + 1;
            view.ClickCell(doc->CellToLogical({1, top}, nullptr), false);
            view.ClickCell(doc->CellToLogical({5, top + 19}, nullptr), true);
            OVTextEdited(bench.pane);
            profile("cells", "enable");
            const std::vector<double> c = FrameMs(bench, Frames);
            profile("cells", "disable");
            view.SetCellMode(false);
            plain.insert(plain.end(), p.begin(), p.end());
            cells.insert(cells.end(), c.begin(), c.end());
            ratios.push_back(Percentile(c, 0.5) / std::max(Percentile(p, 0.5), 1e-9));
        }
        state.SetIterationTime(Percentile(cells, 0.5) / 1000);
    }
    const double p = Percentile(plain, 0.5), c = Percentile(cells, 0.5);
    state.counters["plain_frame_ms"] = p;
    state.counters["cell_frame_ms"] = c;
    state.counters["ratio_cells_plain"] = p > 0 ? c / p : 0;
    state.counters["round_ratio_min"] = Percentile(ratios, 0);
    state.counters["round_ratio_max"] = Percentile(ratios, 1);
    state.counters["lines"] = double(doc->GetLineCount());
}
BENCHMARK(BM_CsvCellPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

/// One boundary drag step on a 1,000-column document to its painted frame (aim 4 ms): the
/// step's work (the call and the frame) and its wall time to the painted frame. The figure
/// is the work (step_work_median_ms: the editor's own time, the drag call, the redraw request
/// and the frame from its before-paint to its after-paint), not the wall time
/// (step_to_frame_median_ms and _p99_ms), which also waits for the frame clock's next tick
/// (tick_wait_median_ms: the wall time less the work, the main loop idle). Each step begins
/// as soon as the last frame is painted, and the clock paces its frames one refresh interval
/// apart (refresh_interval_ms, as the clock reports it; frame_interval_median_ms between the
/// ends of two steps' frames), so the wall time is about one interval whatever the work.
void BM_SeparatorDragStep(benchmark::State& state)
{
    static auto* doc = new CCsvDoc(2000, 1000);
    doc->AdjustColumns(1, 0x1, nullptr);
    CBenchWindow bench(Unowned(*doc));
    ov::CBasicView& view = *OVCoreViewOf(bench.pane);
    const int32_t at = doc->m_anSepPos[2];
    // work: the drag call plus the frame that paints it; wall: from the call to the painted
    // frame, which also waits for the frame clock's next tick (60 Hz under Xvfb).
    std::vector<double> ms, work, core, wait, interval;
    for (auto _ : state) {
        if (!view.BeginSeparatorDrag(at)) {
            state.SkipWithError("no boundary at the third column");
            return;
        }
        double lastEnd = 0;
        for (int step = 1; step <= 20; ++step) {
            const double begin = Now();
            view.DragSeparatorTo(at + step);
            const double dragged = Now();
            OVTextEdited(bench.pane);
            const double called = Now();
            double frameEnd = 0;
            const double frame = ov::bench::RedrawnFrameOwnMs(bench.window, GTK_WIDGET(OVTextViewOf(bench.pane)), frameEnd);
            ms.push_back((Now() - begin) * 1000);
            work.push_back((called - begin) * 1000 + frame);
            core.push_back((dragged - begin) * 1000);
            wait.push_back(ms.back() - work.back());
            if (lastEnd > 0)
                interval.push_back((frameEnd - lastEnd) * 1000);
            lastEnd = frameEnd;
        }
        view.EndSeparatorDrag(at);
        OVTextEdited(bench.pane);
        state.SetIterationTime(Percentile(work, 0.5) / 1000);
    }
    state.counters["step_work_median_ms"] = Percentile(work, 0.5);
    state.counters["step_work_p99_ms"] = Percentile(work, 0.99);
    state.counters["core_drag_median_ms"] = Percentile(core, 0.5);
    state.counters["step_to_frame_median_ms"] = Percentile(ms, 0.5);
    state.counters["step_to_frame_p99_ms"] = Percentile(ms, 0.99);
    state.counters["tick_wait_median_ms"] = Percentile(wait, 0.5);
    state.counters["frame_interval_median_ms"] = Percentile(interval, 0.5);
    gint64 refresh = 0, presentation = 0;
    gdk_frame_clock_get_refresh_info(gtk_widget_get_frame_clock(GTK_WIDGET(bench.window)),
                                     gdk_frame_clock_get_frame_time(gtk_widget_get_frame_clock(GTK_WIDGET(bench.window))),
                                     &refresh, &presentation);
    state.counters["refresh_interval_ms"] = double(refresh) / 1000;
    state.counters["columns"] = double(doc->m_anSepPos.size());
}
BENCHMARK(BM_SeparatorDragStep)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

/// One drag step of the fill handle to its painted frame, the target 1,000 to 1,019 rows
/// below the source cell in the middle of the comma document (aim 8 ms). range(0) 0: the
/// pane stays where the drag began (the target runs off its bottom, as between two
/// autoscroll ticks); 1: each step also scrolls the pointer's row into view, as the
/// autoscroll does. Each drag ends where it began, so nothing is filled.
void BM_FillDragStep(benchmark::State& state)
{
    const bool scroll = state.range(0) != 0;
    CCsvDoc& doc = CsvDoc();
    doc.AdjustColumns(1, 0x1, nullptr);
    CBenchWindow bench(Unowned(doc));
    ov::CBasicView& view = *OVCoreViewOf(bench.pane);
    view.SetCellMode(true);
    const int64_t source = doc.GetLineCount() / 2;
    const int64_t rows = OVPaneOf(bench.pane)->layout.FullRows();
    std::vector<double> ms, wall;
    for (auto _ : state) {
        OVScrollToViewLine(bench.pane, source - 2);
        view.ClickCell(doc.CellToLogical({1, source}, nullptr), false);
        OVTextEdited(bench.pane);
        bench.WaitForPaint();
        if (!view.AutoFillDragBegin()) {
            state.SkipWithError("the fill handle did not apply");
            return;
        }
        OVTextEdited(bench.pane);
        bench.WaitForPaint();
        // work: the drag call (and the scroll) plus the frame that paints it; wall: from the
        // call to the painted frame, which also waits for the frame clock's next tick.
        std::vector<double> drag;
        for (int step = 0; step < 20; ++step) {
            const int64_t target = source + 1000 + step;
            const double begin = Now();
            view.AutoFillDragTo(CPointU{1, target}, true);
            if (view.m_ViewData.m_ptCell.y != target) {
                state.SkipWithError("the drag did not reach its target row");
                return;
            }
            if (scroll)
                OVScrollToViewLine(bench.pane, target - rows + 2);
            const double called = Now();
            const double frame = bench.WaitForPaint();
            drag.push_back((called - begin) * 1000 + frame);
            wall.push_back((Now() - begin) * 1000);
        }
        view.AutoFillDragTo(CPointU{1, source}, true);
        if (view.AutoFillDragEnd(false, false) != 0) {
            state.SkipWithError("releasing where the drag began filled");
            return;
        }
        ms.insert(ms.end(), drag.begin(), drag.end());
        state.SetIterationTime(Percentile(drag, 0.5) / 1000);
    }
    view.SetCellMode(false);
    state.counters["step_to_frame_median_ms"] = Percentile(ms, 0.5);
    state.counters["step_to_frame_p99_ms"] = Percentile(ms, 0.99);
    state.counters["wall_median_ms"] = Percentile(wall, 0.5);
    state.counters["wall_p99_ms"] = Percentile(wall, 0.99);
    state.counters["target_rows"] = 1000;
    state.counters["lines"] = double(doc.GetLineCount());
}
BENCHMARK(BM_FillDragStep)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string ProgramBeside(const char* relative)
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    exe[n] = 0;
    std::string dir(exe);
    dir.erase(dir.rfind('/') + 1);
    return dir + relative;
}

void BM_OpenAutomation(benchmark::State& state)
{
    const std::string orvane = ProgramBeside("../bin/Orvane");
    if (access(orvane.c_str(), X_OK) != 0) {
        state.SkipWithError("Orvane is not built beside the benchmark");
        return;
    }
    const int64_t lines = EnvLines("OV_PANE_BENCH_OPEN_LINES", 10000000);
    // A file made by the caller (scripts/main.sh makes the 100 M-line one once per run), or
    // one written here.
    const char* given = std::getenv("OV_PANE_BENCH_OPEN_FILE");
    const std::string path = given && *given ? given : (ov::bench::ScratchFolder() / "open.txt").string();
    if (!given || !*given) {
        std::ofstream out(path, std::ios::binary);
        std::string line;
        for (int64_t y = 0; y < lines; ++y) {
            line = "row " + std::to_string(y) + " of the seeded file for the editor automation";
            line.resize(40, '.');
            out << line << '\n';
        }
    }
    std::string typed;
    for (int i = 0; i < 1000; ++i)
        typed += i % 50 == 49 ? "\\n" : std::string(1, char('a' + i % 26));
    constexpr int Frames = 200;
    const std::string command = "'" + orvane + "' -OVOpen '" + path + "' -OVType '" + typed +
                                "' -OVBench " + std::to_string(Frames) + " 2>/dev/null";
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double begin = Now();
        FILE* run = popen(command.c_str(), "r");
        if (!run) {
            state.SkipWithError("Orvane could not be started");
            return;
        }
        std::string out;
        char buffer[512];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, run)) > 0)
            out.append(buffer, got);
        const int status = pclose(run);
        wall = Now() - begin;
        const size_t at = out.find("cpu ");
        if (status != 0 || at == std::string::npos) {
            state.SkipWithError(("no benchmark line from Orvane: " + out).c_str());
            return;
        }
        cpu = std::strtod(out.c_str() + at + 4, nullptr);
        state.SetIterationTime(wall);
    }
    state.counters["cpu_ms_per_frame"] = cpu;
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_OpenAutomation)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

GtkApplication* DocumentApp()
{
    static GtkApplication* app = [] {
        GtkApplication* made = gtk_application_new("org.orvane.Bench.Pane", G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(made), nullptr, nullptr);
        g_application_hold(G_APPLICATION(made));
        OVApplyCoreOptions();
        OVInstallDocumentToolkit();
        OVInstallCommandActions(made);
        return made;
    }();
    return app;
}

void Spin(const std::function<bool()>& done)
{
    while (!done())
        g_main_context_iteration(nullptr, TRUE);
}

void SpinIdle()
{
    Spin([] { return g_main_context_pending(nullptr) == FALSE; });
}

/// The comma document's text (the same cells as CCsvDoc of eight columns) in a file of the
/// scratch folder, written once.
const std::string& CsvFile()
{
    static const std::string path = [] {
        const int64_t n = EnvLines("OV_PANE_BENCH_CSV_LINES", 10000000);
        const std::string file = (ov::bench::ScratchFolder() / "pane_bench.csv").string();
        std::ofstream out(file, std::ios::binary);
        std::string chunk;
        for (int64_t y = 0; y < n; ++y) {
            for (int32_t c = 0; c < 8; ++c) {
                if (c)
                    chunk += ',';
                chunk += char('a' + (y + c) % 26);
                chunk += char('0' + (y * 7 + c) % 10);
            }
            if (y + 1 != n)
                chunk += '\n';
            if (chunk.size() > (1u << 20)) {
                out << chunk;
                chunk.clear();
            }
        }
        out << chunk;
        return file;
    }();
    return path;
}

/// Plain text to comma mode on the whole generated comma document: the user's road (the
/// CSV menu's CSV item up to the painted frame) against the core's AdjustColumns alone.
void BM_CsvModeSwitch(benchmark::State& state)
{
    std::string error;
    const uint64_t id = OVOpenDocument(DocumentApp(), CsvFile(), error);
    if (!id) {
        state.SkipWithError(("the file does not open: " + error).c_str());
        return;
    }
    const std::shared_ptr<COVDocument> doc = OVDocumentOf(id);
    Spin([&] { return !doc->Reading() && !OVDocumentPanes(id).empty(); });
    SpinIdle();
    CBasicDoc& core = *doc->CoreDocument();
    // Measuring only: OV_PANE_BENCH_NO_HEADING_BAND=1 switches without the column heading band
    // (the page keeps its rows, the scroll bar its range), OV_PANE_BENCH_NO_AUTO_CELL=1 without
    // cell selection mode turned on by the switch (no cell selected, no "selected" status field).
    const bool showHeader = g_HostSettings.m_bShowHeader;
    const int64_t autoCell = OVOptionInt("AutoCsvCell");
    const auto knob = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value == '1';
    };
    if (knob("OV_PANE_BENCH_NO_HEADING_BAND"))
        g_HostSettings.m_bShowHeader = false;
    if (knob("OV_PANE_BENCH_NO_AUTO_CELL"))
        OVSetOptionInt("AutoCsvCell", 0);
    GtkWindow* window = OVDocumentWindow(id);
    gtk_window_present(window);
    Spin([&] { return OVCurrentDocumentId() == id; });
    // The flags the switch gives the layout: columns reset, records joined in a mode that
    // holds line breaks in cells.
    const CSV* comma = GetSVFromMode(1);
    const uint32_t flags = 0x1 | (comma && comma->m_bAllowNL ? 0x8 : 0);
    // Between turns the window settles as it does before a user's next click: the command
    // states are taken before the painted frame is waited for, so that the frame their toolbar
    // buttons ask for is that frame. Taken at idle after it (the switch back asks for them),
    // their frame came a refresh interval later, on the main loop beside the next switch's
    // layout, which the core's turn never has beside it.
    const auto toPlain = [&] {
        if (core.m_nCsvMode != 0)
            OVSetDocumentCsvMode(id, 0);
        Spin([&] { return core.m_nCsvMode == 0 && !OVDocumentPanes(id).empty(); });
        OVUpdateCommandStates();
        ov::bench::WaitForPaintedFrame(window);
        SpinIdle();
    };
    toPlain();
    const int64_t lines = core.GetLineCount();
    // The moment the work queue's worker takes the switch up, just before its layout.
    auto workerBegin = std::make_shared<std::atomic<double>>(0.0);
    // OV_PANE_BENCH_OWN_THREAD=1: the work queue drained by a thread made for the run (the
    // road when the pool can start no worker) instead of a worker of the core's pool.
    OVSetCoreWorkStartRefusedForTest(knob("OV_PANE_BENCH_OWN_THREAD") ? 1 : 0);
    // Beside the moments, the process's use and the main thread's CPU time at both ends of
    // the worker's part (read on the main thread once the switch's end has come back to it).
    struct CWorkerMarks {
        CProcessUse begin, end;
        double mainBegin = 0, mainEnd = 0;
    };
    auto marks = std::make_shared<CWorkerMarks>();
    clockid_t mainClock{};
    const bool mainClockKnown = pthread_getcpuclockid(pthread_self(), &mainClock) == 0;
    // Taken only with OV_PANE_BENCH_PROCESS_USE=1: reading every thread's use costs the
    // switch's road some microseconds on the worker.
    const bool processUse = knob("OV_PANE_BENCH_PROCESS_USE");
    OVSetCsvModeSwitchWorkHookForTest([workerBegin, marks, mainClock, mainClockKnown, processUse] {
        if (processUse) {
            marks->mainBegin = mainClockKnown ? ClockMs(mainClock) : 0;
            marks->begin = CProcessUse::Now();
        }
        workerBegin->store(Now());
    });
    // The moment the worker's part of the switch ended, before the main loop hears of it.
    auto workerEnd = std::make_shared<std::atomic<double>>(0.0);
    OVSetCsvModeSwitchWorkEndHookForTest([workerEnd, marks, mainClock, mainClockKnown, processUse] {
        workerEnd->store(Now());
        if (processUse) {
            marks->end = CProcessUse::Now();
            marks->mainEnd = mainClockKnown ? ClockMs(mainClock) : 0;
        }
    });
    std::vector<double> road, alone, work, frame, pairs, coreFrame, toWorker;
    std::vector<double> tick, layoutPhase, paintPhase, afterPaint, coreTick, coreLayoutPhase, corePaintPhase;
    std::vector<double> leadIn, coreLeadIn, mainCpu, onWorker, fromWorker;
    // The process's use over the worker's part and over the core's layout alone, and the main
    // thread's CPU time while the worker lays out.
    std::vector<double> workerCpu, coreCpu, workerFaults, coreFaults, workerYields, coreYields;
    std::vector<double> workerPreempted, corePreempted, mainDuringWorker;
    // The render nodes of the window and of its pane after the first turn's two frames.
    std::pair<ov::bench::CNodeCount, ov::bench::CNodeCount> roadNodes, coreNodes;
    int turn = 0;
    for (auto _ : state) {
        double roadMs = 0;
        for (int half = 0; half < 2; ++half) {
            if ((half == 0) == (turn % 2 == 0)) {
                OVUpdateCommandStates();
                if (!g_action_group_get_action_enabled(G_ACTION_GROUP(DocumentApp()), "setCsvMode")) {
                    state.SkipWithError("CSV > CSV is disabled");
                    break;
                }
                const double begin = Now();
                const double cpuBegin = ThreadCpuMs();
                g_action_group_activate_action(G_ACTION_GROUP(DocumentApp()), "setCsvMode", g_variant_new_int64(1));
                // The mode is read once the work queue has given the document back.
                Spin([&] { return !doc->Reading() && core.m_nCsvMode == 1 && !OVDocumentPanes(id).empty(); });
                const double switched = Now();
                mainCpu.push_back(ThreadCpuMs() - cpuBegin);
                toWorker.push_back((workerBegin->load() - begin) * 1000);
                onWorker.push_back((workerEnd->load() - workerBegin->load()) * 1000);
                fromWorker.push_back((switched - workerEnd->load()) * 1000);
                if (processUse) {
                    const CProcessUse used = marks->end - marks->begin;
                    workerCpu.push_back(used.cpuMs);
                    workerFaults.push_back(used.faults);
                    workerYields.push_back(used.yields);
                    workerPreempted.push_back(used.preempted);
                    mainDuringWorker.push_back(marks->mainEnd - marks->mainBegin);
                }
                const ov::bench::CFramePhases phases = ov::bench::RedrawnFramePhases(window, GTK_WIDGET(window));
                const double end = double(phases.after) / 1e6;
                roadMs = (end - begin) * 1000;
                road.push_back(roadMs);
                work.push_back((switched - begin) * 1000);
                frame.push_back(phases.OwnMs());
                tick.push_back(double(phases.before) / 1000 - switched * 1000);
                leadIn.push_back(phases.LeadInMs());
                if (turn == 0)  // untimed: what the frame after the switch drew
                    roadNodes = {ov::bench::WidgetNodes(GTK_WIDGET(window)),
                                 ov::bench::WidgetNodes(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())))};
                layoutPhase.push_back(phases.LayoutMs());
                paintPhase.push_back(phases.PaintMs());
                afterPaint.push_back(phases.AfterPaintMs());
            } else {
                const CProcessUse useBegin = processUse ? CProcessUse::Now() : CProcessUse{};
                const double begin = Now();
                core.AdjustColumns(1, flags, nullptr);
                alone.push_back((Now() - begin) * 1000);
                if (processUse) {
                    const CProcessUse used = CProcessUse::Now() - useBegin;
                    coreCpu.push_back(used.cpuMs);
                    coreFaults.push_back(used.faults);
                    coreYields.push_back(used.yields);
                    corePreempted.push_back(used.preempted);
                }
                if (core.m_nCsvMode != 1)
                    state.SkipWithError("the core's layout did not take comma mode");
                // The panes hear of it, as after any change of the text's layout; the frame
                // that shows it (untimed in the core's figure) is set beside the road's.
                for (OvEditorView* pane : OVDocumentPanes(id))
                    OVTextChanged(OVTextViewOf(pane));
                const double told = Now();
                const ov::bench::CFramePhases phases = ov::bench::RedrawnFramePhases(window, GTK_WIDGET(window));
                coreFrame.push_back(phases.OwnMs());
                coreTick.push_back(double(phases.before) / 1000 - told * 1000);
                coreLeadIn.push_back(phases.LeadInMs());
                if (turn == 0)
                    coreNodes = {ov::bench::WidgetNodes(GTK_WIDGET(window)),
                                 ov::bench::WidgetNodes(GTK_WIDGET(OVTextViewOf(OVDocumentPanes(id).front())))};
                coreLayoutPhase.push_back(phases.LayoutMs());
                corePaintPhase.push_back(phases.PaintMs());
            }
            if (core.GetLineCount() != lines)
                state.SkipWithError("the switch changed the line count");
            toPlain();
        }
        ++turn;
        if (!road.empty() && road.size() == alone.size() && alone.back() > 0)
            pairs.push_back(road.back() / alone.back());
        state.SetIterationTime(roadMs / 1000);
    }
    const double roadMedian = Percentile(road, 0.5), aloneMedian = Percentile(alone, 0.5);
    state.counters["road_median_ms"] = roadMedian;
    state.counters["core_median_ms"] = aloneMedian;
    state.counters["ratio_road_core"] = aloneMedian > 0 ? roadMedian / aloneMedian : 0;
    // The median of each turn's own ratio (road and core taken in the same seconds).
    state.counters["ratio_turns_median"] = Percentile(pairs, 0.5);
    // Where the road's time goes: the switch itself (from the item to the mode's work done and
    // the panes told), the painted frame's own work, and the rest (the wait for the frame
    // clock's tick).
    const double workMedian = Percentile(work, 0.5), frameMedian = Percentile(frame, 0.5);
    state.counters["switch_median_ms"] = workMedian;
    state.counters["frame_own_median_ms"] = frameMedian;
    state.counters["frame_after_core_median_ms"] = Percentile(coreFrame, 0.5);
    // From the menu item to the worker taking the switch up: the hop onto the work queue.
    state.counters["to_worker_median_ms"] = Percentile(toWorker, 0.5);
    // The worker's part (the layout and its checks) over the core's own layout, and from the
    // worker's end to the switch's end (the hop back and the view's end of the switch): the
    // view's own time is to_worker_median_ms plus from_worker_median_ms.
    const double onWorkerMedian = Percentile(onWorker, 0.5);
    state.counters["worker_median_ms"] = onWorkerMedian;
    state.counters["ratio_worker_core"] = aloneMedian > 0 ? onWorkerMedian / aloneMedian : 0;
    state.counters["from_worker_median_ms"] = Percentile(fromWorker, 0.5);
    state.counters["ratio_view_own_core"] =
        aloneMedian > 0 ? 1 + (Percentile(toWorker, 0.5) + Percentile(fromWorker, 0.5)) / aloneMedian : 0;
    // The process's CPU time (all threads) and minor page faults over the worker's part and
    // over the core's layout alone, the context switches of its threads (giving the processor
    // up; taken off it), and the main thread's CPU time while the worker lays out.
    if (processUse) {
        state.counters["worker_cpu_median_ms"] = Percentile(workerCpu, 0.5);
        state.counters["core_cpu_median_ms"] = Percentile(coreCpu, 0.5);
        state.counters["worker_faults_median"] = Percentile(workerFaults, 0.5);
        state.counters["core_faults_median"] = Percentile(coreFaults, 0.5);
        state.counters["worker_yields_median"] = Percentile(workerYields, 0.5);
        state.counters["core_yields_median"] = Percentile(coreYields, 0.5);
        state.counters["worker_preempted_median"] = Percentile(workerPreempted, 0.5);
        state.counters["core_preempted_median"] = Percentile(corePreempted, 0.5);
        state.counters["main_cpu_during_worker_median_ms"] = Percentile(mainDuringWorker, 0.5);
    }
    // The main thread's CPU time over the switch: the view's own work on it and whatever the
    // main loop runs beside the worker's layout (a figure that holds on a busy machine).
    state.counters["switch_main_cpu_median_ms"] = Percentile(mainCpu, 0.5);
    // The road's frame in its parts: from the switch's end to the frame's before-paint (on
    // X11 the toolkit measures the window in an idle of its own before the frame whenever a
    // widget asked for a new layout: here the scroll bars' ranges and the status fields), the
    // layout phase, the paint phase (snapshot and render) and the rest up to after-paint; the
    // same of the frame after the core's layout alone (the panes told, nothing else changed).
    state.counters["tick_median_ms"] = Percentile(tick, 0.5);
    // Of that wait, the main loop's work dispatched ahead of the frame (the window's size
    // computation): what is left of the tick is the wait for the frame clock itself.
    state.counters["lead_in_median_ms"] = Percentile(leadIn, 0.5);
    state.counters["core_lead_in_median_ms"] = Percentile(coreLeadIn, 0.5);
    state.counters["layout_phase_median_ms"] = Percentile(layoutPhase, 0.5);
    state.counters["paint_phase_median_ms"] = Percentile(paintPhase, 0.5);
    state.counters["after_paint_median_ms"] = Percentile(afterPaint, 0.5);
    state.counters["core_tick_median_ms"] = Percentile(coreTick, 0.5);
    state.counters["core_layout_phase_median_ms"] = Percentile(coreLayoutPhase, 0.5);
    state.counters["core_paint_phase_median_ms"] = Percentile(corePaintPhase, 0.5);
    state.counters["ratio_switch_core"] = aloneMedian > 0 ? workMedian / aloneMedian : 0;
    state.counters["ratio_switch_frame_core"] = aloneMedian > 0 ? (workMedian + frameMedian) / aloneMedian : 0;
    // What each frame draws: the whole window's render nodes (text nodes apart) and the pane's.
    state.counters["window_nodes"] = double(roadNodes.first.all);
    state.counters["window_text_nodes"] = double(roadNodes.first.text);
    state.counters["pane_nodes"] = double(roadNodes.second.all);
    state.counters["core_window_nodes"] = double(coreNodes.first.all);
    state.counters["core_window_text_nodes"] = double(coreNodes.first.text);
    state.counters["core_pane_nodes"] = double(coreNodes.second.all);
    state.counters["lines"] = double(lines);
    state.counters["file_mib"] = double(std::filesystem::file_size(CsvFile())) / double(1 << 20);
    OVSetCsvModeSwitchWorkHookForTest({});
    OVSetCsvModeSwitchWorkEndHookForTest({});
    OVSetCoreWorkStartRefusedForTest(0);
    g_HostSettings.m_bShowHeader = showHeader;
    OVSetOptionInt("AutoCsvCell", autoCell);
    OVMarkDocumentUnchanged(id);
    OVCloseDocument(id);
    SpinIdle();
}
BENCHMARK(BM_CsvModeSwitch)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The core alone is started: the rows that open documents apply the core options with
    // their application (`DocumentApp`).
    ov::bench::CApplicationBenchHooks hooks;
    hooks.startCore = false;
    hooks.beforeRun = [] { ov::StartCore(); };
    return ov::bench::RunApplicationBenchmarks(argc, argv, "pane_bench", hooks);
}
