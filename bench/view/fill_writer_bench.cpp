// The auto fill writer against what it calls, and against an outside program:
// - the series "No.1", "No.2", ... down column 3 of every line of a 12-column CSV held in
//   memory, through CViewCore::AutoFillSub2Core beside CDocCore::AutoFill_SetColumn alone
//   with the same arguments, and beside `mawk -F, -v OFS=, '{ $3 = "No." NR; print }'` on
//   the same text as a file;
// - a series down a box of plain-text lines through the writer beside box replace
//   numbering the same box alone;
// - a copy along wide rows (every cell but the first of 4,000-cell lines) through the writer
//   beside a plain write of the same rows (each line's text replaced by the filled one in
//   one edit);
// - AutoFillDetectSeries over 100,000 examples.
//
// `--mib N` sets the size of the CSV (default 1024: about 10,000,000 lines); `--lines N` the
// lines of the box cases (default 1,000,000). Each repetition builds its document outside
// the timing.

#include "bench/support/bench_files.h"
#include "bench/support/bench_rng.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/letter_lines.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/csv/auto_fill.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/fill_series.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t g_nMiB = 1024;
int64_t g_nBoxLines = 1000000;
constexpr int Columns = 12;

const std::string& CsvFile()
{
    static const std::string path = [] {
        const std::string p = (ov::bench::ScratchFolder() / "fill_writer.csv").string();
        const int64_t target = g_nMiB * 1024 * 1024;
        ov::bench::CRng rng{0x9E3779B97F4A7C15ull};
        std::string text, line;
        text.reserve(size_t(target + 256));
        for (int64_t lines = 0; int64_t(text.size()) < target; ++lines) {
            line = std::to_string(lines);
            for (int c = 1; c < Columns; ++c)
                line += "," + std::to_string(rng.Next() % 10000000);
            line += '\n';
            text += line;
        }
        std::ofstream(p, std::ios::binary) << text;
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
    for (int c = 0; c < Columns; ++c)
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

/// writer true: the writer fills column 2 from line 1 with the series after "No.1"; false:
/// the column writer alone with the arguments the writer hands it.
void ColumnSeries(benchmark::State& state, bool writer)
{
    const unsigned undoSize = g_HostSettings.m_nMaxUndoSize;
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    int64_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = OpenCsv();
        if (!doc) {
            state.SkipWithError("open failed");
            break;
        }
        lines = FilledLines(*doc);
        CPane pane(*doc);
        int32_t progress = 1;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const int status =
            writer ? pane.core.AutoFillSub2Core(pane.hooks, {2, 1}, lines - 1, true, true, 1, {u"No.1"}, u"No.", u"",
                                                2, 1, 0, &progress)
                   : doc->AutoFill_SetColumn(AutoFillSeries, 2, 1, lines, nullptr, u"No.", u"", 2, 1, 0, &progress);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("the fill failed");
            break;
        }
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    g_HostSettings.m_nMaxUndoSize = undoSize;
    state.counters["lines"] = double(lines);
}

/// A document of g_nBoxLines plain lines "1" and then letters.
class CBoxDoc : public CDocCore {
public:
    void Fill()
    {
        RemoveAll(true);
        ClearUndoHistory();
        ov::bench::InsertLines(*this, g_nBoxLines, [](int64_t y) {
            return std::u16string_view(y == 0 ? u"000001 tail of the line" : u"abcdef tail of the line");
        });
        ReCalcPos(true, 0, -1, false);
        GetEditState().m_bNewUndoGroup = true;
    }
};

/// writer true: the series down the box from its first line's "000001"; false: box replace
/// numbering the grown box alone.
void BoxSeries(benchmark::State& state, bool writer)
{
    const bool multi = g_HostSettings.m_bEnableMultiSel;
    g_HostSettings.m_bEnableMultiSel = false;
    CBoxDoc doc;
    const std::vector<std::u16string> sides{u"", u""};
    for (auto _ : state) {
        state.PauseTiming();
        doc.Fill();
        CPane pane(doc);
        pane.data.m_bSel = 1;
        pane.data.m_bBox = 1;
        pane.data.m_ptSelStart = {0, 0};
        pane.data.m_ptSelEnd = writer ? CPointU{6, 0} : CPointU{6, g_nBoxLines - 1};
        pane.data.m_ptLogicalCaret = pane.data.m_ptSelEnd;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const int status =
            writer ? pane.core.AutoFillSub2Core(pane.hooks, {0, 1}, g_nBoxLines - 1, true, true, 1, {u"000001"}, u"",
                                                u"", 2, 1, 6, nullptr)
                   : pane.core.ReplaceBoxStrArrayCore(pane.hooks, &sides, 1, 1, 6, 10, 0, false, -1, 3, false, false,
                                                      0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("the fill failed");
            break;
        }
    }
    g_HostSettings.m_bEnableMultiSel = multi;
    state.counters["lines"] = double(g_nBoxLines);
}

constexpr int RowCells = 4000;
constexpr int64_t RowLines = 20;

/// A separated-values document of RowLines lines of RowCells cells "1234", in cell mode.
class CRowDoc : public CDocCore {
public:
    void Fill(bool filled)
    {
        RemoveAll(true);
        ClearUndoHistory();
        m_nCsvMode = 1;
        m_bCsvCellMode = 1;
        const std::u16string line = Row(filled);
        ov::bench::InsertLines(*this, RowLines, [&](int64_t) { return std::u16string_view(line); });
        ReCalcPos(true, 0, -1, false);
        m_anSepPos.assign(RowCells, 10);
        GetEditState().m_bNewUndoGroup = true;
    }
    /// The row as the fill leaves it (filled: "1234" then "x" in every other cell) or as it
    /// is before.
    static std::u16string Row(bool filled)
    {
        std::u16string line = u"1234";
        for (int c = 1; c < RowCells; ++c)
            line += filled ? u",x" : u",1234";
        return line;
    }
};

/// writer true: each line's cells 1 to the last filled rightward with a copy of "x"; false:
/// each line's text replaced by the filled row in one edit.
void RowCopy(benchmark::State& state, bool writer)
{
    CRowDoc doc;
    const std::u16string filled = CRowDoc::Row(true);
    for (auto _ : state) {
        state.PauseTiming();
        doc.Fill(false);
        CPane pane(doc);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        int status = 0;
        for (int64_t y = 0; y < RowLines && status == 0; ++y) {
            if (writer) {
                status = pane.core.AutoFillSub2Core(pane.hooks, {1, y}, RowCells - 1, false, true, 0, {u"x"}, u"", u"",
                                                    0, 0, 0, nullptr);
            } else {
                CStrLine* rec = doc.GetStrLine(y);
                const std::u16string old = rec->GetCString(&doc);
                rec->ReplaceSub(&doc, 0, old.data(), int32_t(old.size()), filled.data(), int32_t(filled.size()), y, 0,
                                true);
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0 || doc.GetStrLine(RowLines - 1)->GetCString(&doc) != filled) {
            state.SkipWithError("the fill failed");
            break;
        }
    }
    state.counters["lines"] = double(RowLines);
    state.counters["cells"] = double(RowCells * RowLines);
}

void DetectSeries(benchmark::State& state)
{
    std::vector<std::u16string> examples;
    examples.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        const std::string s = "Item " + std::to_string(7 + 3 * int64_t(i)) + " kg";
        examples.emplace_back(s.begin(), s.end());
    }
    for (auto _ : state) {
        std::u16string prefix, suffix;
        int64_t next = 0, step = 0;
        int32_t width = 0;
        const int kind = AutoFillDetectSeries(examples, prefix, suffix, next, step, width);
        if (kind != 1)
            state.SkipWithError("no series found");
        benchmark::DoNotOptimize(next);
    }
}

void Peer(benchmark::State& state)
{
    ov::bench::TimePeer(
        state, {"sh", "-c", "mawk -F, -v OFS=, '{ $3 = \"No.\" NR; print }' \"$0\" > /dev/null"},
        []() -> const std::string& { return CsvFile(); });
}

void Register()
{
    auto timed = [](benchmark::internal::Benchmark* b, int iterations) {
        b->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
    };
    timed(benchmark::RegisterBenchmark("Peer/mawk_series", Peer), 1);
    timed(benchmark::RegisterBenchmark("Column/writer", ColumnSeries, true), 2);
    timed(benchmark::RegisterBenchmark("Column/column_writer_alone", ColumnSeries, false), 2);
    timed(benchmark::RegisterBenchmark("Box/writer", BoxSeries, true), 2);
    timed(benchmark::RegisterBenchmark("Box/box_replace_alone", BoxSeries, false), 2);
    timed(benchmark::RegisterBenchmark("Row/writer", RowCopy, true), 2);
    timed(benchmark::RegisterBenchmark("Row/plain_write", RowCopy, false), 2);
    benchmark::RegisterBenchmark("Detect/100000_examples", DetectSeries)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nBoxLines);
    Register();
    const std::string two = "/iterations:2/manual_time", one = "/iterations:1/manual_time";
    std::vector<ov::bench::CRatioRow> rows = {
        {"column series: writer / column writer", "Column/writer" + two, "Column/column_writer_alone" + two, "<= 1.02"},
        {"column series: writer / mawk", "Column/writer" + two, "Peer/mawk_series" + one, "<= 0.3"},
        {"box series: writer / box replace", "Box/writer" + two, "Box/box_replace_alone" + two, "<= 1.2"},
        {"row copy: writer / plain write", "Row/writer" + two, "Row/plain_write" + two, "<= 16"},
    };
    return ov::bench::RunWithRatios(argc, argv, g_nMiB, std::move(rows), true);
}
