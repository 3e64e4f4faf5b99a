// Column commands from the view over a separated-values document in memory (fixed seed): N
// rows of five comma-separated columns, about 40 bytes a row. The text of columns 2-4
// (counted, then filled) beside `LC_ALL=C cut -d, -f2-4` of the same text as a file; the
// view's move of column 2 to after column 5 beside the document's ReorderColumn alone (each
// undone outside the timing); hiding and unhiding 100,000 columns; a drag of a run of
// 1,000 hidden separators; the document's move of a column over N / 4 rows whose quoted
// first cell holds a line break (each row a record of two lines, moved whole) beside the
// same move over the same rows with the cell plain (moved line by line).
//
//   column_view_bench [--lines N] [benchmark options]     (default 10,000,000 rows, ~400 MB)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/doc_undo.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/csv/column_entries.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::bench::Timed;

int64_t g_nLines = 10'000'000;

class CColumnBenchDoc : public CBasicDoc {
public:
    CColumnBenchDoc() : CBasicDoc(nullptr, nullptr)
    {
        NewDocument(0);
        static ov::bench::CYesPrompt prompt;
        m_pPrompt = &prompt;
    }
    void Fill(const std::vector<std::string>& lines) { ov::bench::FillFiveColumnDoc(*this, lines); }
};

struct CCorpus {
    std::unique_ptr<CColumnBenchDoc> doc;
    std::string path;  ///< the same text as a file, for the peer
};

CCorpus& Corpus()
{
    static CCorpus c;
    if (c.doc)
        return c;
    c.doc = std::make_unique<CColumnBenchDoc>();
    c.path = (ov::bench::ScratchFolder() / "column_view.csv").string();
    std::mt19937_64 rng(186);
    c.doc->Fill(
        ov::bench::WrittenRows(c.path, g_nLines, false, [&](const auto&) { return ov::bench::FiveColumnRow(rng); }));
    return c;
}

/// N / 4 rows of six columns: a first cell then the five columns; the first cell quoted with
/// a line break inside (each row a record over two lines) or, for the peer, plain.
CCorpus& RecordCorpus(bool breaks)
{
    static CCorpus quoted, plain;
    CCorpus& c = breaks ? quoted : plain;
    if (c.doc)
        return c;
    c.doc = std::make_unique<CColumnBenchDoc>();
    std::mt19937_64 rng(187);
    std::vector<std::string> lines;
    const int64_t rows = std::max<int64_t>(g_nLines / 4, 1);
    lines.reserve(size_t(rows) * (breaks ? 2 : 1));
    for (int64_t y = 0; y < rows; ++y) {
        std::string row = ov::bench::FiveColumnRow(rng);
        if (breaks) {
            lines.push_back("\"p");
            lines.push_back("q\"," + row);
        } else {
            lines.push_back("pq," + row);
        }
    }
    c.doc->Fill(lines);
    c.doc->m_anSepPos = {4, 11, 18, 29, 36, 43};
    c.doc->ReCalcPos(true, 0, -1, false);
    return c;
}

class CBenchHooks : public CNullViewHooks {
public:
    explicit CBenchHooks(CViewData& data) : m_data(data) {}
    void EditDeselect() override
    {
        m_data.m_bSel = m_data.m_bBox = 0;
        m_data.m_nSelColFirst = m_data.m_nSelColLast = -1;
        delete m_data.m_pSelArray;
        m_data.m_pSelArray = nullptr;
    }
    void SetLogicalCaretPosCurr(CPointU pos, unsigned) override { m_data.m_ptLogicalCaret = pos; }
    CViewData& m_data;
};

struct CPane {
    explicit CPane(CDocCore& doc) : hooks(data)
    {
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CPane() { delete data.m_pSelArray; }
    CViewData data;
    CViewCore core;
    CBenchHooks hooks;
};

void CutPeer(benchmark::State& state)
{
    const std::string command = "LC_ALL=C cut -d, -f2-4 '" + Corpus().path + "' > /dev/null";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, "peer: cut -d, -f2-4", command))
            return state.SkipWithError("cut failed");
}

void ColumnText(benchmark::State& state)
{
    CPane pane(*Corpus().doc);
    std::u16string text;
    for (auto _ : state) {
        const bool ok = Timed(state, "view GetColumnStringCore, columns 2-4", [&] {
            const int64_t n = pane.core.GetColumnStringCore(nullptr, 0, 1, 1, 3);
            if (n < 1)
                return false;
            text.resize(size_t(n));
            return pane.core.GetColumnStringCore(text.data(), uint64_t(n), 1, 1, 3) == n;
        });
        if (!ok)
            return state.SkipWithError("the column text failed");
        benchmark::DoNotOptimize(text.data());
    }
    std::u16string().swap(text);
}

void MoveEngine(benchmark::State& state)
{
    CColumnBenchDoc& doc = *Corpus().doc;
    for (auto _ : state) {
        const bool ok = Timed(state, "engine ReorderColumn, column 2 to 5", [&] {
            doc.GetEditState().m_bNewUndoGroup = true;
            return doc.ReorderColumn(1, 1, 5, false);
        });
        if (!ok || !ov::bench::UndoStep(doc))
            return state.SkipWithError("the move failed");
    }
}

/// The document's move of column 3 to after column 6, over records of two lines (each
/// moved whole) or of one line each (the peer, moved line by line); undone untimed.
void MoveRecords(benchmark::State& state, bool breaks)
{
    CColumnBenchDoc& doc = *RecordCorpus(breaks).doc;
    const char* row = breaks ? "engine ReorderColumn over records of two lines, column 3 to 6"
                             : "peer: engine ReorderColumn over one-line rows, column 3 to 6";
    for (auto _ : state) {
        const bool ok = Timed(state, row, [&] {
            doc.GetEditState().m_bNewUndoGroup = true;
            return doc.ReorderColumn(2, 2, 6, false);
        });
        if (!ok || !ov::bench::UndoStep(doc))
            return state.SkipWithError("the move failed");
    }
}

void MoveView(benchmark::State& state)
{
    CColumnBenchDoc& doc = *Corpus().doc;
    CPane pane(doc);
    for (auto _ : state) {
        const bool ok = Timed(state, "view MoveColumnCore, column 2 to 5",
                              [&] { return pane.core.MoveColumnCore(pane.hooks, 1, 1, 5, ovColumnMove) == 0; });
        if (!ok || !ov::bench::UndoStep(doc))
            return state.SkipWithError("the move failed");
    }
}

/// A one-line document with 100,000 columns of width 10.
struct CWideLayout {
    CColumnBenchDoc doc;
    CPane pane{doc};
    CWideLayout()
    {
        doc.Fill({"a,b"});
        doc.m_anSepPos.resize(100000);
        for (size_t i = 0; i < doc.m_anSepPos.size(); ++i)
            doc.m_anSepPos[i] = int32_t(10 * (i + 1));
    }
};

void HideUnhide(benchmark::State& state)
{
    CWideLayout wide;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        wide.pane.core.ResetColumnWidthSubCore(0, 99999, 0, false, 0);
        wide.pane.core.ResetColumnWidthSubCore(0, 99999, -1, true, 8);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (wide.doc.m_anSepPos.back() != 1000000)
        state.SkipWithError("the widths did not come back");
}

void DragHiddenRun(benchmark::State& state)
{
    CWideLayout wide;
    // Columns 50,001 to 51,000 hidden: their separators stand with column 50,000's.
    wide.pane.core.ResetColumnWidthSubCore(50001, 51000, 0, false, 0);
    const int32_t at = wide.doc.m_anSepPos[50000];
    int32_t step = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        wide.pane.core.MoveSepCore(50000, 51000, at + 1000 * (1 + (step++ & 1)));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        wide.pane.core.MoveSepCore(50000, 51000, at);
        wide.pane.core.ResetColumnWidthSubCore(50001, 51000, 0, false, 0);
    }
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    std::printf("columns 2-4: view / cut %.3f (aim <= 1.0)\n",
                Ratio(BestWall("view GetColumnStringCore, columns 2-4"), BestWall("peer: cut -d, -f2-4")));
    std::printf("move column 2 to 5: view / engine %.3f (aim <= 1.02)\n",
                Ratio(BestWall("view MoveColumnCore, column 2 to 5"), BestWall("engine ReorderColumn, column 2 to 5")));
    std::printf("move column 3 to 6: records of two lines / one-line rows %.3f\n",
                Ratio(BestWall("engine ReorderColumn over records of two lines, column 3 to 6"),
                      BestWall("peer: engine ReorderColumn over one-line rows, column 3 to 6")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    g_HostSettings.m_bAdjustColumnAuto = false;
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/cut", CutPeer);
    add("Text/view", ColumnText);
    add("Move/engine", MoveEngine);
    add("Move/view", MoveView);
    add("MoveRecords/one_line_rows", MoveRecords, false);
    add("MoveRecords/two_line_records", MoveRecords, true);
    benchmark::RegisterBenchmark("Widths/hide_unhide_100000", HideUnhide)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Widths/drag_1000_hidden", DragHiddenRun)->UseManualTime()->Unit(benchmark::kMicrosecond);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
