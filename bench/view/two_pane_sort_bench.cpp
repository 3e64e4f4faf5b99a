// A sort of the whole document from a pane with a second pane open on the same document (its
// caret and first shown line go with their lines' text: the sort tells it where each line
// went) against the same sort with one pane, in the same run; "ratio" is the second's time
// over the first's. Each sort is undone outside the timing, so every one sorts the same text.
//
// --lines N sets the document (default 1,000,000 lines of 100 units from a fixed seed).

#include "bench/support/bench_main.h"
#include "bench/support/pane_bench_doc.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace pane_bench;

constexpr uint32_t SortAscending = 0x80000000u;

struct CPane {
    explicit CPane(CBasicDoc& doc) : view(&doc, &window) { view.m_sizeWindow = Window; }
    CNullWindow window;
    ov::CBasicView view;
};

/// Seconds a sort took with one pane, for the ratio of the run with two.
double g_onePane = 0;

/// range(0): the panes on the document (1 or 2).
void BM_SortWithPanes(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    const bool two = state.range(0) == 2;
    std::unique_ptr<CPane> other;
    if (two) {
        other = std::make_unique<CPane>(doc);
        other->view.JumpLogical({7, doc.GetLineCount() / 3}, false, true, -1);
        other->view.m_ViewData.m_ptScroll.y = doc.GetLineCount() / 3 - 5;
    }
    CPane pane(doc);
    pane.view.Activate();
    double seconds = 0;
    int64_t sorts = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t status = pane.view.Sort(SortAscending, u"", 0);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds += took.count();
        ++sorts;
        if (status != 0)
            return state.SkipWithError("the sort failed");
        state.PauseTiming();
        pane.view.UndoRedo(false);
        doc.GetEditState().m_bNewUndoGroup = true;
        state.ResumeTiming();
    }
    const double each = sorts ? seconds / double(sorts) : 0;
    if (!two)
        g_onePane = each;
    else if (g_onePane > 0)
        state.counters["ratio"] = each / g_onePane;
    state.counters["lines"] = double(doc.GetLineCount());
}

}  // namespace

int main(int argc, char** argv)
{
    g_nLines = 1000000;
    const int kept = TakeLinesOption(argc, argv);
    benchmark::RegisterBenchmark("BM_SortWithPanes", BM_SortWithPanes)
        ->ArgName("panes")
        ->Arg(1)
        ->Arg(2)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return ov::bench::RunWithCore(kept, argv);
}
