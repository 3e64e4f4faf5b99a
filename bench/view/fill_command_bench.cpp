// The fill command against what it calls, and against an outside program, on a CSV of
// 10,000,000 rows "k,nameN,v,cityM,w" held in memory:
// - flash fill of a new column 6 from the example "name3346 city345" on the first row (a
//   join of columns 2 and 4) through CViewCore::AutoFillCore, beside
//   CDocCore::JoinColumnsToColumn alone with the rule flash fill finds, and beside
//   `mawk -F, -v OFS=, '{ $6 = $2 " " $4; print }'` on the same text as a file;
// - a series down three columns through the command, beside three
//   CDocCore::AutoFill_SetColumn calls inside one frame that copies the old text once (the
//   copies counted by the frame are a counter of both);
// - the fill handle's double click down the document with ovFillDontOverwrite and
//   ovFillExpandSelection, beside the same fill without them.
//
// `--rows N` sets the rows (default 10,000,000). Each repetition builds its document outside
// the timing.

#include "bench/support/bench_files.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/fill_rows.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/csv/auto_fill.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/fill_series.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t g_nRows = 10000000;
int64_t g_nMiB = 0;

/// Row y: "y,name<a>,<v>,city<b>,<w>"; column 6 is new: empty but on the first row, which
/// holds the example.
std::string Row(int64_t y)
{
    return ov::bench::FillTableRow(y) + (y == 0 ? ",name3346 city345" : ",");
}

const std::string& CsvFile()
{
    static const std::string path = [] {
        const std::string p = (ov::bench::ScratchFolder() / "fill_command.csv").string();
        ov::bench::WriteRowsFile(p, g_nRows, Row);
        return p;
    }();
    return path;
}

std::unique_ptr<CBasicDoc> OpenCsv()
{
    std::unique_ptr<CBasicDoc> doc = ov::bench::OpenBenchDoc(CsvFile(), 65001, false);
    if (!doc)
        return nullptr;
    doc->m_nCsvMode = 1;
    for (int c = 0; c < 6; ++c)
        doc->m_anSepPos.push_back(10 * (c + 1));
    return doc;
}

int64_t FilledLines(CDocCore& doc)
{
    int64_t lines = doc.GetLineCount();
    if (lines > 0 && doc.GetLineLength(lines - 1, true) == 0)
        --lines;
    return lines;
}

struct CPane {
    explicit CPane(CDocCore& doc)
    {
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CPane() { delete data.m_pSelArray; }
    CViewData data;
    CViewCore core;
    CNullViewHooks hooks;
};

/// Runs body(doc, pane, lines) on a fresh document per iteration, timing only the body;
/// counts the old-text copies the frames made.
template <class TBody>
void Timed(benchmark::State& state, TBody&& body)
{
    const unsigned undoSize = g_HostSettings.m_nMaxUndoSize;
    const unsigned undoLines = g_HostSettings.m_nMaxUndoLines;
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    g_HostSettings.m_nMaxUndoLines = 0xFFFFFFFFu;
    int64_t lines = 0, copies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenCsv();
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        lines = FilledLines(*doc);
        CPane pane(*doc);
        const int64_t before = CRangeRewrite::OldTextCopies();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const int status = body(*doc, pane, lines);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        copies = CRangeRewrite::OldTextCopies() - before;
        if (status <= 0) {
            state.SkipWithError(("the fill failed with " + std::to_string(uint32_t(status))).c_str());
            break;
        }
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_nMaxUndoSize = undoSize;
    g_HostSettings.m_nMaxUndoLines = undoLines;
    state.counters["lines"] = double(lines);
    state.counters["copies"] = double(copies);
}

void FlashCommand(benchmark::State& state)
{
    Timed(state, [](CBasicDoc&, CPane& pane, int64_t lines) {
        int32_t message = 1;
        return pane.core.AutoFillCore(pane.hooks, {5, 0}, {5, 0}, {5, 0}, {5, lines - 1}, ovFlashFill, 0, nullptr,
                                      &message, std::nullopt);
    });
}

void FlashJoinAlone(benchmark::State& state)
{
    Timed(state, [](CBasicDoc& doc, CPane&, int64_t lines) {
        int32_t threads = 1;
        const ov::HRESULT hr = doc.JoinColumnsToColumn({1, 3}, {0, 0}, {u"", u" "}, u"", 5, false, 0, 0, 0,
                                                       lines - 1, &threads);
        return hr == 4 ? 4 : hr > 0 ? -hr : hr;
    });
}

void SeriesCommand(benchmark::State& state)
{
    Timed(state, [](CBasicDoc&, CPane& pane, int64_t lines) {
        int32_t message = 1;
        return pane.core.AutoFillCore(pane.hooks, {2, 0}, {4, 0}, {2, 0}, {4, lines - 1}, ovFillSeries, 0, nullptr,
                                      &message, std::nullopt);
    });
}

void SeriesColumnsAlone(benchmark::State& state)
{
    Timed(state, [](CBasicDoc& doc, CPane&, int64_t lines) {
        CRangeRewrite frame(doc, 0, lines - 1);
        if (frame.Begin() < 0)
            return -1;
        int32_t threads = 1;
        ov::HRESULT hr = 0;
        for (int32_t c = 2; c <= 4 && hr >= 0; ++c)
            hr = doc.AutoFill_SetColumn(AutoFillSeries, c, 1, lines, nullptr, u"", u"", 1, 1, 0, &threads,
                                        CRangeRewrite::EnclosingFrameText(), 0);
        frame.Finish(hr, hr >= 0 ? 1 : 0);
        return hr >= 0 ? 2 : -1;
    });
}

/// flags true: the double click (to the end, not overwriting, the range selected); false:
/// the same destination filled without the two flags.
void DoubleClick(benchmark::State& state, bool flags)
{
    Timed(state, [flags](CBasicDoc& doc, CPane& pane, int64_t lines) {
        doc.m_bCsvCellMode = 1;
        pane.data.m_ptCellAnchor = pane.data.m_ptCell = {5, 0};
        if (flags)
            return pane.core.AutoFillDragCore(pane.hooks, {5, 0}, {5, 0}, ovFillExpandSelection, true, false, true,
                                              false, false, nullptr, std::nullopt);
        int32_t message = 1;
        return pane.core.AutoFillCore(pane.hooks, {5, 0}, {5, 0}, {5, 0}, {5, lines - 1}, ovFillDefault, 1, nullptr,
                                      &message, std::nullopt);
    });
}

void Peer(benchmark::State& state)
{
    ov::bench::TimePeer(state, {"sh", "-c", "mawk -F, -v OFS=, '{ $6 = $2 \" \" $4; print }' \"$0\" > /dev/null"},
                        []() -> const std::string& { return CsvFile(); });
}

void Register()
{
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
    };
    timed(benchmark::RegisterBenchmark("Peer/mawk_join", Peer), 1);
    timed(benchmark::RegisterBenchmark("Flash/command", FlashCommand), 2);
    timed(benchmark::RegisterBenchmark("Flash/join_alone", FlashJoinAlone), 2);
    timed(benchmark::RegisterBenchmark("Series/command_three_columns", SeriesCommand), 2);
    timed(benchmark::RegisterBenchmark("Series/three_column_writers_one_copy", SeriesColumnsAlone), 2);
    // The two double-click rows differ by one read of the column (a few per cent of the
    // fill): three repetitions each, their medians compared, so that one slow fill on a
    // busy machine does not decide the ratio. The repetitions of a row run one after
    // another; --benchmark_enable_random_interleaving=true mixes them with the other
    // row's, which is how the figures are measured.
    timed(benchmark::RegisterBenchmark("DoubleClick/dont_overwrite_expand", DoubleClick, true)->Repetitions(3), 2);
    timed(benchmark::RegisterBenchmark("DoubleClick/plain_fill", DoubleClick, false)->Repetitions(3), 2);
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--rows", g_nRows);
    Register();
    const std::string two = "/iterations:2/manual_time", one = "/iterations:1/manual_time",
                      twoRepeated = "/iterations:2/repeats:3/manual_time_median";
    std::vector<ov::bench::CRatioRow> rows = {
        {"flash fill: command / mawk join", "Flash/command" + two, "Peer/mawk_join" + one, "<= 0.6"},
        {"flash fill: command / join alone", "Flash/command" + two, "Flash/join_alone" + two, "<= 1.05"},
        {"three-column series: command / writers with one copy", "Series/command_three_columns" + two,
         "Series/three_column_writers_one_copy" + two, "<= 1.1"},
        {"double click: with the two flags / without", "DoubleClick/dont_overwrite_expand" + twoRepeated,
         "DoubleClick/plain_fill" + twoRepeated, "<= 1.05"},
    };
    return ov::bench::RunWithRatios(argc, argv, g_nMiB, std::move(rows), true);
}
