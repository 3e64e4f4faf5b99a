// The pane object's fill commands against the view-core calls they wrap, on a CSV of
// 10,000,000 rows "k,nameN,v,cityM,w,<example>,<seven>" held in memory:
// - the fill handle's double click on the cell "7" of column 6 above 10,000,000 empty cells
//   (ov::CBasicView::AutoFillDoubleClick), beside CViewCore::AutoFillDragCore with the same
//   arguments alone;
// - Flash Fill of column 5 from the example "name3346 city345" on the first row
//   (ov::CBasicView::FlashFill), beside CViewCore::FlashFillColumnCore alone.
//
// `--rows N` sets the rows (default 10,000,000). Each repetition builds its document outside
// the timing.

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/fill_rows.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/ratio_reporter.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view.h"
#include "core/view/fill_series.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Must be final before the first benchmark runs: CsvFile writes its file once from this value, and
// the "lines" counter reports it later.
int64_t g_nRows = 10000000;
// Stays 0, since the size is given in rows here; it is only passed on to RunWithRatios.
int64_t g_nMiB = 0;

// Columns 5 and 6 are added to the five that FillTableRow gives. Row 0 carries the example and the
// "7"; each later row ends in ",,", so both cells exist but are empty and every row has seven
// cells.
std::string Row(int64_t y)
{
    return ov::bench::FillTableRow(y) + (y == 0 ? ",name3346 city345,7" : ",,");
}

// The file is written on the first call and shared by all later ones. That call comes from OpenCsv
// while the timing is paused.
const std::string& CsvFile()
{
    static const std::string path = [] {
        const std::string p = (ov::bench::ScratchFolder() / "fill_pane.csv").string();
        ov::bench::WriteRowsFile(p, g_nRows, Row);
        return p;
    }();
    return path;
}

// Returns null when the file can't be opened. Code page 65001 is UTF-8.
std::unique_ptr<CBasicDoc> OpenCsv()
{
    std::unique_ptr<CBasicDoc> doc = ov::bench::OpenBenchDoc(CsvFile(), 65001, false);
    if (!doc)
        return nullptr;
    doc->m_nCsvMode = 1;
    // One separator position per column, 10, 20, ... 70, so column 6, the last one filled, has its
    // own.
    for (int c = 0; c < 7; ++c)
        doc->m_anSepPos.push_back(10 * (c + 1));
    doc->m_bCsvCellMode = 1;
    return doc;
}

/// A window that records nothing.
class CNullWindow : public ov::IBasicViewWindow {
public:
    void OnTextEdited() override {}
    void OnLinesEdited(int64_t, int64_t) override {}
    void OnCaretMoved(bool) override {}
    void InvalidateText() override {}
    void ScrollPage(bool) override {}
    void ScrollToColumn(int32_t) override {}
    void Beep() override {}
    bool AskClearReadOnlyHeadings() override { return false; }
    void ReportError(ov::HRESULT) override {}
    void ShowMessage(const std::u16string&) override {}
};

/// Runs body(doc, view) on a fresh document per iteration, timing only the body; view is a
/// pane object over the document (made outside the timing) when pane is set, else null.
template <class TBody>
void Timed(benchmark::State& state, bool pane, TBody&& body)
{
    // Declared outside the loop so that it outlives every view that points to it.
    CNullWindow window;
    const unsigned undoSize = g_HostSettings.m_nMaxUndoSize;
    const unsigned undoLines = g_HostSettings.m_nMaxUndoLines;
    // The limits are process-wide, so they are raised for the huge edits here and put back after
    // the loop.
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    g_HostSettings.m_nMaxUndoLines = 0xFFFFFFFFu;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenCsv();
        if (!doc) {
            state.SkipWithError("open failed");
            // Leaves by break, not return, so that the undo limits below are still restored.
            break;
        }
        std::unique_ptr<ov::CBasicView> view = pane ? std::make_unique<ov::CBasicView>(doc.get(), &window) : nullptr;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const int status = body(*doc, view.get());
        // With UseManualTime this is the time that gets reported, in seconds.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Only a positive status counts as a fill, so 0 fails the row too. The cast prints a
        // negative code as unsigned: -1 appears as 4294967295.
        if (status <= 0) {
            state.SkipWithError(("the fill failed with " + std::to_string(uint32_t(status))).c_str());
            break;
        }
        state.PauseTiming();
        // The view goes before the document it points to, and both are freed with the timing
        // paused, before the next iteration opens its own.
        view.reset();
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_nMaxUndoSize = undoSize;
    g_HostSettings.m_nMaxUndoLines = undoLines;
    state.counters["lines"] = double(g_nRows);
}

void DoubleClickPane(benchmark::State& state)
{
    Timed(state, true, [](CBasicDoc&, ov::CBasicView* view) {
        // Points are column first, then row: anchor and caret both on the "7" make a one-cell
        // selection.
        view->m_ViewData.m_ptCellAnchor = view->m_ViewData.m_ptCell = {6, 0};
        return view->AutoFillDoubleClick();
    });
}

void DoubleClickCore(benchmark::State& state)
{
    Timed(state, false, [](CBasicDoc& doc, ov::CBasicView*) {
        // The body gets a null view, so it builds its own pane, within the timed part.
        CCorePane pane(doc);
        pane.data.m_ptCellAnchor = pane.data.m_ptCell = {6, 0};
        // Taken once the cell is set and before the fill, which receives it as its last argument.
        const CHistoryMark history = pane.core.SaveHistorySel(0);
        uint8_t options = 0;
        return pane.core.AutoFillDragCore(pane.hooks, {6, 0}, {6, 0}, ovFillExpandSelection, true, false, true, false,
                                          false, &options, history);
    });
}

void FlashPane(benchmark::State& state)
{
    Timed(state, true, [](CBasicDoc&, ov::CBasicView* view) {
        // The caret stands on the example, which has the form of columns 1 and 3 joined by a
        // space.
        view->m_ViewData.m_ptCellAnchor = view->m_ViewData.m_ptCell = {5, 0};
        return view->FlashFill();
    });
}

void FlashCore(benchmark::State& state)
{
    Timed(state, false, [](CBasicDoc& doc, ov::CBasicView*) {
        CCorePane pane(doc);
        pane.data.m_ptCellAnchor = pane.data.m_ptCell = {5, 0};
        return pane.core.FlashFillColumnCore(pane.hooks, std::nullopt);
    });
}

void Register()
{
    auto timed = [](benchmark::internal::Benchmark* b) {
        // The iteration count becomes part of the benchmark's reported name, so changing it means
        // changing the suffix in main.
        b->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
    };
    timed(benchmark::RegisterBenchmark("DoubleClick/pane", DoubleClickPane));
    timed(benchmark::RegisterBenchmark("DoubleClick/drag_core_alone", DoubleClickCore));
    timed(benchmark::RegisterBenchmark("Flash/pane", FlashPane));
    timed(benchmark::RegisterBenchmark("Flash/column_core_alone", FlashCore));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--rows", g_nRows);
    Register();
    // Google Benchmark appends this to each registered name; the ratio rows find their results by
    // the full name, such as "Flash/pane/iterations:2/manual_time".
    const std::string two = "/iterations:2/manual_time";
    // Each ratio is the first benchmark over the second: with the core at 1000 ms, 1.02 allows the
    // pane 1020 ms.
    std::vector<ov::bench::CRatioRow> rows = {
        {"double click: pane / drag core alone", "DoubleClick/pane" + two, "DoubleClick/drag_core_alone" + two,
         "<= 1.02"},
        {"flash fill: pane / column core alone", "Flash/pane" + two, "Flash/column_core_alone" + two, "<= 1.02"},
    };
    return ov::bench::RunWithRatios(argc, argv, g_nMiB, std::move(rows), true);
}
