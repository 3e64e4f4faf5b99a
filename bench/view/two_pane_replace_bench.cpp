// Replace All of two letters by one over the whole document from a pane, with a second pane
// open on the same document holding one caret, two carets or a hundred (its carets follow
// every replacement's span while replacements times carets stays inside the follow budget;
// a hundred carets pass it and go), against the same Replace All with one pane, in the same
// run; "ratio" is the time with the second pane over the time with one, "hits" the
// replacements made (the same work in every row).
//
// --lines N sets the document (default 1,000,000 lines of 100 units from a fixed seed).

#include "bench/support/bench_main.h"
#include "bench/support/pane_bench_doc.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace pane_bench;

constexpr uint64_t Plain = ovFindNext | ovFindReplaceCase;

struct CPane {
    explicit CPane(CBasicDoc& doc) : view(&doc, &window) { view.m_sizeWindow = Window; }
    CNullWindow window;
    ov::CBasicView view;
};

/// Seconds a Replace All took with one pane, for the ratio of the runs with two.
double g_onePane = 0;

/// range(0): the carets of the second pane (0: no second pane).
void BM_ReplaceAllWithPanes(benchmark::State& state)
{
    CBenchDoc& doc = Doc();
    const int64_t carets = state.range(0);
    std::unique_ptr<CPane> other;
    if (carets > 0)
        other = std::make_unique<CPane>(doc);
    // The second pane's carets, put again before each run (the Undo that puts the text back
    // tells no span: they go).
    const auto putCarets = [&] {
        const int64_t lines = doc.GetLineCount();
        other->view.Deselect();
        other->view.JumpLogical({7, lines / 3}, false, true, -1);
        if (carets < 2)
            return;
        auto* sels = new std::vector<CSel>;
        for (int64_t k = carets; k-- > 0;) {
            const CPointU at{7, lines * k / carets};
            sels->push_back({at.y, at.y, at.y, int32_t(at.x), int32_t(at.x), int32_t(at.x), -1});
        }
        other->view.m_ViewData.m_pSelArray = sels;
        other->view.m_ViewData.m_bSel = 1;
    };
    CPane pane(doc);
    double seconds = 0;
    int64_t runs = 0, hits = 0;
    bool keptCarets = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (other)
            putCarets();
        pane.view.Activate();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        int64_t count = 0;
        const int32_t status = pane.view.ReplaceAll(u"ab", u"Q", Plain, &count);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds += took.count();
        ++runs;
        hits = count;
        // The text as it was for the next run (not timed).
        state.PauseTiming();
        keptCarets = other && other->view.m_ViewData.m_pSelArray;
        pane.view.UndoRedo(false);
        doc.GetEditState().m_bNewUndoGroup = true;
        state.ResumeTiming();
        if (status < 0 || count == 0)
            return state.SkipWithError("the replace failed");
    }
    const double each = runs ? seconds / double(runs) : 0;
    if (carets == 0)
        g_onePane = each;
    else if (g_onePane > 0)
        state.counters["ratio"] = each / g_onePane;
    state.counters["hits"] = double(hits);
    state.counters["kept"] = keptCarets ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    g_nLines = 1000000;
    const int kept = TakeLinesOption(argc, argv);
    benchmark::RegisterBenchmark("BM_ReplaceAllWithPanes", BM_ReplaceAllWithPanes)
        ->ArgNames({"carets"})
        ->Arg(0)
        ->Arg(1)
        ->Arg(2)
        ->Arg(100)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    return ov::bench::RunWithCore(kept, argv);
}
