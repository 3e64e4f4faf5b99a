// The pane object over a large document object: one typed unit at a caret in the middle
// (the pane with its update frame beside the view core's insertion alone), Down, Page Down
// and Ctrl+End as key commands beside the view core's move alone, a line update delivered
// to 16 inactive panes, and the print page count at 60 lines a page.
//
// --lines N sets the document (default 10,000,000 lines of 100 units, about 1 GiB of text).
// Texts come from a fixed seed; the document is built outside the timing.

#include "bench/support/bench_main.h"
#include "bench/support/pane_bench_doc.h"
#include "bench/support/null_view_hooks.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace pane_bench;

struct CPane {
    explicit CPane(CBasicDoc& doc) : view(&doc, &window) { view.m_sizeWindow = Window; }
    CNullWindow window;
    ov::CBasicView view;
};

/// 10,000 units typed one at a time in the middle, each timed; range(0): 1 the pane's Type
/// (update frame and bookkeeping included), 0 the view core's insertion alone.
void BM_TypeUnit(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    const bool pane = state.range(0) != 0;
    std::unique_ptr<CPane> view = pane ? std::make_unique<CPane>(doc) : nullptr;
    CCorePane core(doc, Window);
    CViewCore& target = pane ? static_cast<CViewCore&>(view->view) : core.core;
    const int64_t middle = doc.GetLineCount() / 2;
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        target.SetLogicalCaretData({10, middle}, false);
        for (int i = 0; i < 10000; ++i) {
            if (i % 100 == 0) {
                doc.GetMacroRecorder()->FinishInsert(true);
                target.SetLogicalCaretData({10, middle + i / 100}, false);
            }
            const auto start = std::chrono::steady_clock::now();
            if (pane) {
                view->view.Type(u'q');
            } else if (core.core.InsertCharAllowedCore()) {
                const uint32_t unit = core.core.InsertCharPrepareCore(core.hooks, u'q');
                core.core.InsertCharCore(core.hooks, unit, 255, false);
            }
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        doc.GetMacroRecorder()->FinishInsert(true);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[times.size() * 99 / 100];
}

/// range(0): the command (4161 Down, 4163 Page Down, 4169 Ctrl+End, timed with the Ctrl+Home
/// back); range(1): 1 the pane's Key, 0 the view core's move alone.
void BM_Key(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    const unsigned command = unsigned(state.range(0));
    const bool pane = state.range(1) != 0;
    std::unique_ptr<CPane> view = pane ? std::make_unique<CPane>(doc) : nullptr;
    CCorePane core(doc, Window);
    CViewCore& target = pane ? static_cast<CViewCore&>(view->view) : core.core;
    const int64_t middle = doc.GetLineCount() / 2;
    target.SetLogicalCaretData({7, middle}, false);
    int64_t steps = 0;
    for (auto _ : state) {
        if (pane) {
            view->view.Key(command);
            if (command == ov::ID_BOTTOM)
                view->view.Key(ov::ID_TOP);
        } else {
            core.core.OnMoveKeyCore(core.hooks, Window, command);
            if (command == ov::ID_BOTTOM)
                core.core.OnMoveKeyCore(core.hooks, Window, ov::ID_TOP);
        }
        if (++steps == 1000) {
            state.PauseTiming();
            target.SetLogicalCaretData({7, middle}, false);
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.counters["lines"] = double(doc.GetLineCount());
}

/// A line update (kind 1, one line inserted above every caret) delivered to 16 inactive
/// panes and the active one, as the document sends it.
void BM_LineUpdateSixteenPanes(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    std::vector<std::unique_ptr<CPane>> panes;
    for (int i = 0; i < 17; ++i) {
        panes.push_back(std::make_unique<CPane>(doc));
        panes.back()->view.SetLogicalCaretData({5, doc.GetLineCount() / 2 + i}, false);
    }
    CDocUpdateInfo info;
    info.m_nFirst = 100;
    info.m_nCurrent = 100;
    info.m_nKind = 3;
    bool up = true;
    for (auto _ : state) {
        info.m_nLineDelta = up ? 1 : -1;
        up = !up;
        doc.UpdateAllViews(1, &info);
    }
    state.counters["panes"] = double(panes.size());
}

/// The pane's fixed cost per command: an update frame over an unchanged document and the
/// command bracket (the share of Key beyond the view core's move).
void BM_FrameAndBracket(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    CPane pane(doc);
    for (auto _ : state) {
        ov::CUpdateFrame frame;
        pane.view.BeginCommand(false);
    }
}

void BM_PrintPageCount(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    CPane pane(doc);
    int32_t pages = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(pages = pane.view.GetPrintPageCount(60, false));
    state.counters["pages"] = double(pages);
}

void Register()
{
    benchmark::RegisterBenchmark("BM_TypeUnit", BM_TypeUnit)
        ->ArgName("pane")
        ->Arg(0)
        ->Arg(1)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (unsigned command : {ov::ID_DOWN, ov::ID_PAGEDOWN, ov::ID_BOTTOM})
        for (int pane : {0, 1})
            benchmark::RegisterBenchmark("BM_Key", BM_Key)
                ->ArgNames({"command", "pane"})
                ->Args({command, pane})
                ->Repetitions(3)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_LineUpdateSixteenPanes", BM_LineUpdateSixteenPanes)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_FrameAndBracket", BM_FrameAndBracket)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_PrintPageCount", BM_PrintPageCount)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    const int kept = TakeLinesOption(argc, argv);
    Register();
    return ov::bench::RunWithCore(kept, argv);
}
