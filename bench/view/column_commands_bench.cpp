// The pane object's table commands over a separated-values document in memory (fixed seed):
// N rows of five comma-separated columns, about 40 bytes a row. CopyColumns of columns 2-4
// beside `LC_ALL=C cut -d, -f2-4` of the same text as a file; RemoveUnnecessaryQuotes,
// DuplicateColumns of column 2 and Transpose of a table of the first 1,000,000 rows (or N
// when fewer) each beside its engine entry alone on the same document. Every change is
// undone outside the timing, and what Redo would offer after it dropped there too.
//
//   column_commands_bench [--lines N] [benchmark options]     (default 10,000,000 rows, ~400 MB)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/doc_undo.h"
#include "bench/support/pane_bench_doc.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::bench::Timed;

int64_t g_nLines = 10'000'000;
constexpr int64_t TransposeRows = 1'000'000;
/// The flag word of a rewrite whose caller opened the undo group, and the cell command of
/// the column duplicate.
constexpr uint32_t CallerGroup = 0x80000000u;
constexpr uint16_t DuplicateColumnsCommand = 3998;

class CColumnBenchDoc : private pane_bench::CBenchConfig, public CBasicDoc {
public:
    CColumnBenchDoc() : CBasicDoc(&m_config, nullptr)
    {
        static ov::bench::CYesPrompt prompt;
        m_pPrompt = &prompt;
    }
    void Fill(const std::vector<std::string>& lines) { ov::bench::FillFiveColumnDoc(*this, lines); }
};

struct CCorpus {
    std::unique_ptr<CColumnBenchDoc> doc;
    std::unique_ptr<CColumnBenchDoc> small;  ///< the first rows, for the transpose
    std::string path;                        ///< the same text as a file, for the peer
};

CCorpus& Corpus()
{
    static CCorpus c;
    if (c.doc)
        return c;
    c.doc = std::make_unique<CColumnBenchDoc>();
    c.small = std::make_unique<CColumnBenchDoc>();
    c.path = (ov::bench::ScratchFolder() / "column_commands.csv").string();
    std::mt19937_64 rng(189);
    std::vector<std::string> lines =
        ov::bench::WrittenRows(c.path, g_nLines, false, [&](const auto&) { return ov::bench::FiveColumnRow(rng); });
    c.doc->Fill(lines);
    lines.resize(size_t(std::min(g_nLines, TransposeRows)));
    c.small->Fill(lines);
    return c;
}

/// Undoes the last step and drops what Redo would offer, so that the next timed command
/// does not free the redo list's copy of the old text inside its timing.
bool Undo(CDocCore& doc)
{
    const bool ok = ov::bench::UndoStep(doc);
    doc.m_RedoList.Clear();
    return ok;
}

/// A pane over a document with its caret in column 2 of the first line.
struct CPane {
    explicit CPane(CColumnBenchDoc& doc) : view(&doc, &window) { view.JumpTo(doc.CellToLogical({1, 0}, nullptr)); }
    pane_bench::CNullWindow window;
    ov::CBasicView view;
};

void CutPeer(benchmark::State& state)
{
    const std::string command = "LC_ALL=C cut -d, -f2-4 '" + Corpus().path + "' > /dev/null";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, "peer: cut -d, -f2-4", command))
            return state.SkipWithError("cut failed");
}

void CopyColumns(benchmark::State& state)
{
    CPane pane(*Corpus().doc);
    // Columns 2-4 of every line as a box: the caret's column widened by a box selection.
    pane.view.m_ViewData.m_nSelColFirst = 1;
    pane.view.m_ViewData.m_nSelColLast = 3;
    std::u16string text;
    uint32_t kind = 0;
    for (auto _ : state) {
        const bool ok =
            Timed(state, "pane CopyColumns, columns 2-4", [&] { return pane.view.CopyColumns(text, kind) == 0; });
        if (!ok || text.empty())
            return state.SkipWithError("the copy failed");
        benchmark::DoNotOptimize(text.data());
        std::u16string().swap(text);
    }
}

void QuotesEngine(benchmark::State& state)
{
    CColumnBenchDoc& doc = *Corpus().doc;
    for (auto _ : state) {
        const bool ok = Timed(state, "engine OnRemoveUnnecessaryQuotes", [&] {
            doc.GetEditState().m_bNewUndoGroup = true;
            return doc.OnRemoveUnnecessaryQuotes(CallerGroup) >= 0;
        });
        if (!ok)
            return state.SkipWithError("the quote removal failed");
    }
}

void QuotesPane(benchmark::State& state)
{
    CPane pane(*Corpus().doc);
    for (auto _ : state) {
        const size_t before = Corpus().doc->m_UndoList.Size();
        const bool ok = Timed(state, "pane RemoveUnnecessaryQuotes", [&] {
            pane.view.RemoveUnnecessaryQuotes();
            return true;
        });
        if (!ok || Corpus().doc->m_UndoList.Size() != before)
            return state.SkipWithError("the quote removal left a step");
    }
}

void DuplicateEngine(benchmark::State& state)
{
    CColumnBenchDoc& doc = *Corpus().doc;
    const int32_t positions[2] = {1, 1};
    for (auto _ : state) {
        const bool ok = Timed(state, "engine ConvertCsv duplicate, column 2", [&] {
            doc.GetEditState().m_bNewUndoGroup = true;
            int32_t threads = 0;
            return doc.ConvertCsv(0, 2, positions, CallerGroup, DuplicateColumnsCommand, &threads) == 0;
        });
        if (!ok || !Undo(doc))
            return state.SkipWithError("the duplicate failed");
        doc.m_anSepPos = {7, 14, 25, 32, 39};
    }
}

void DuplicatePane(benchmark::State& state)
{
    CPane pane(*Corpus().doc);
    for (auto _ : state) {
        const bool ok =
            Timed(state, "pane DuplicateColumns, column 2", [&] { return pane.view.DuplicateColumns(false) == 0; });
        // Undone as the engine's row undoes it, so that both rows start from the same text.
        if (!ok || !Undo(*Corpus().doc))
            return state.SkipWithError("the duplicate failed");
        Corpus().doc->m_anSepPos = {7, 14, 25, 32, 39};
        pane.view.JumpTo(Corpus().doc->CellToLogical({1, 0}, nullptr));
    }
}

void TransposeEngine(benchmark::State& state)
{
    CColumnBenchDoc& doc = *Corpus().small;
    for (auto _ : state) {
        const bool ok = Timed(state, "engine TransposeCore, 1M rows", [&] {
            doc.GetEditState().m_bNewUndoGroup = true;
            return doc.TransposeCore() == 0;
        });
        if (!ok || !Undo(doc))
            return state.SkipWithError("the transpose failed");
    }
}

void TransposePane(benchmark::State& state)
{
    CPane pane(*Corpus().small);
    for (auto _ : state) {
        const bool ok = Timed(state, "pane Transpose, 1M rows", [&] { return pane.view.Transpose() == 0; });
        if (!ok || pane.view.UndoRedo(false) != 1)
            return state.SkipWithError("the transpose failed");
        Corpus().small->m_RedoList.Clear();
        pane.view.JumpTo(Corpus().small->CellToLogical({1, 0}, nullptr));
    }
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    std::printf("copy columns 2-4: pane / cut %.3f (aim <= 1.0)\n",
                Ratio(BestWall("pane CopyColumns, columns 2-4"), BestWall("peer: cut -d, -f2-4")));
    std::printf("remove unnecessary quotes: pane / engine %.3f (aim <= 1.02)\n",
                Ratio(BestWall("pane RemoveUnnecessaryQuotes"), BestWall("engine OnRemoveUnnecessaryQuotes")));
    std::printf("duplicate column 2: pane / engine %.3f (aim <= 1.02)\n",
                Ratio(BestWall("pane DuplicateColumns, column 2"), BestWall("engine ConvertCsv duplicate, column 2")));
    std::printf("transpose: pane / engine %.3f (aim <= 1.02)\n",
                Ratio(BestWall("pane Transpose, 1M rows"), BestWall("engine TransposeCore, 1M rows")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    g_HostSettings.m_bAdjustColumnAuto = false;
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/cut", CutPeer);
    add("Copy/pane", CopyColumns);
    add("Quotes/engine", QuotesEngine);
    add("Quotes/pane", QuotesPane);
    add("Duplicate/engine", DuplicateEngine);
    add("Duplicate/pane", DuplicatePane);
    add("Transpose/engine", TransposeEngine);
    add("Transpose/pane", TransposePane);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
