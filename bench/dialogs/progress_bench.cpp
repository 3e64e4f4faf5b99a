// The progress window's cost to the operations that report through it: a replace all of one
// replacement per line (ActualReplace) with the window installed against the same run with
// no window (the window opens after 500 ms and pumps the main loop at every report), one pump
// of the main loop with 100 posted works waiting (they defer to the end of the operation),
// and one report on a worker thread (which only reads the cancelled flag).
//
// --lines N sets the replace all's lines (default 1,000,000 of 100 units; 10,000,000 is the
// 10 M-record run). Run under Xvfb: the window needs a display.

#include "app/dialogs/gtk/dialog_toolkit.h"
#include "app/documents/gtk/document_window.h"
#include "app/dialogs/progress/gtk/progress_window.h"
#include "app/documents/main_queue.h"
#include "app/shell/strings.h"
#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "core/document/doc_core.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/progress_hooks.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

int64_t g_nLines = 1000000;
IProgressWindow* g_pInstalled = nullptr;

void BM_ReplaceAll(benchmark::State& state)
{
    const bool window = state.range(0) != 0;
    CProgressDlg::s_pWindow = window ? g_pInstalled : nullptr;
    const int64_t n = g_nLines;
    static const char16_t Seven[] = u"ABCDEFG";
    CDocCore doc;
    for (auto _ : state) {
        state.PauseTiming();
        ov::bench::FillLetterLines(doc, n);
        doc.ClearUndoHistory();
        doc.GetEditState().m_bHistoryOff = true;
        std::vector<CReplaceInfo> infos;
        infos.reserve(size_t(n));
        for (int64_t y = 0; y < n; ++y)
            infos.push_back({Seven, {10, y}, {15, y}, 7});
        CProgressDlg progress;
        progress.Begin(534, nullptr, true, false, false);
        state.ResumeTiming();
        if (ov::Failed(doc.ActualReplace(&infos, &progress, 0, false, nullptr, 0, false)))
            state.SkipWithError("ActualReplace failed");
        progress.End();
        state.PauseTiming();
        // The turn ends: the window closes before the next run.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        state.ResumeTiming();
    }
    CProgressDlg::s_pWindow = g_pInstalled;
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_PumpWith100Posted(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 100; ++i)
            OVPostToMain([] {});
        state.ResumeTiming();
        ov::gtk::OVPumpOperationEvents();
        state.PauseTiming();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        state.ResumeTiming();
    }
}

void BM_WorkerSlot(benchmark::State& state)
{
    static CProgressDlg progress;
    IProgressWindow* window = g_pInstalled;
    bool goOn = true;
    std::thread worker([&] {
        for (auto _ : state)
            benchmark::DoNotOptimize(goOn = window->SetPos(&progress, 1, 0, false));
    });
    worker.join();
    state.counters["goOn"] = goOn ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            g_nLines = std::max<int64_t>(std::atoll(argv[++i]), 10);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (!gtk_init_check()) {
        std::fprintf(stderr, "progress_bench: no display (run it under Xvfb)\n");
        return 1;
    }
    OVLoadStringTable();
    OVInstallDialogToolkit();
    ov::gtk::OVInstallDocumentToolkit();  // the main loop's poster
    ov::gtk::OVInstallProgressWindow();
    g_pInstalled = CProgressDlg::s_pWindow.load();
    benchmark::RegisterBenchmark("BM_ReplaceAll/no_window", BM_ReplaceAll)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_ReplaceAll/window", BM_ReplaceAll)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PumpWith100Posted", BM_PumpWith100Posted)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_WorkerSlot", BM_WorkerSlot)->Unit(benchmark::kNanosecond);
    return ov::bench::RunWithCore(argc, argv);
}
