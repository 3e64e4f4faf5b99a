// A sort of the whole document from a pane with a second pane open on the same document (its
// caret and first shown line go with their lines' text: the sort tells it where each line
// went) against the same sort with one pane, in the same run, and the same for its Undo and
// its Redo (timed 0, 1, 2); "ratio" is the time with two panes over the time with one.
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

/// Seconds a sort, its Undo or its Redo took with one pane, for the ratio of the run with two.
double g_onePane[3] = {};

/// range(0): the panes on the document (1 or 2); range(1): what is timed (0 the sort, 1 its
/// Undo, 2 its Redo). The steps not timed run outside the timing, so that every sort sorts
/// the same text.
void BM_SortWithPanes(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    const bool two = state.range(0) == 2;
    const int timed = int(state.range(1));
    std::unique_ptr<CPane> other;
    if (two) {
        other = std::make_unique<CPane>(doc);
        other->view.JumpLogical({7, doc.GetLineCount() / 3}, false, true, -1);
        other->view.m_ViewData.m_ptScroll.y = doc.GetLineCount() / 3 - 5;
    }
    CPane pane(doc);
    pane.view.Activate();
    double seconds = 0;
    int64_t runs = 0;
    const auto step = [&](int which) {
        const auto start = std::chrono::steady_clock::now();
        int32_t status = 0;
        if (which == 0)
            status = pane.view.Sort(SortAscending, u"", 0);
        else
            pane.view.UndoRedo(which == 2);
        doc.GetEditState().m_bNewUndoGroup = true;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return std::make_pair(status, took.count());
    };
    for (auto _ : state) {
        state.PauseTiming();
        bool failed = false;
        double took = 0;
        // The sort, its Undo, its Redo and the Undo again: the text as it was for the next.
        for (const int which : {0, 1, 2, 1}) {
            if (which == timed && took == 0) {
                const auto [status, seconds_] = step(which);
                took = seconds_;
                failed = failed || status != 0;
            } else {
                failed = step(which).first != 0 || failed;
            }
        }
        state.ResumeTiming();
        state.SetIterationTime(took);
        seconds += took;
        ++runs;
        if (failed)
            return state.SkipWithError("the sort failed");
    }
    const double each = runs ? seconds / double(runs) : 0;
    if (!two)
        g_onePane[timed] = each;
    else if (g_onePane[timed] > 0)
        state.counters["ratio"] = each / g_onePane[timed];
    state.counters["lines"] = double(doc.GetLineCount());
}

}  // namespace

int main(int argc, char** argv)
{
    g_nLines = 1000000;
    const int kept = TakeLinesOption(argc, argv);
    benchmark::RegisterBenchmark("BM_SortWithPanes", BM_SortWithPanes)
        ->ArgNames({"panes", "timed"})
        ->Args({1, 0})
        ->Args({2, 0})
        ->Args({1, 1})
        ->Args({2, 1})
        ->Args({1, 2})
        ->Args({2, 2})
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return ov::bench::RunWithCore(kept, argv);
}
