// Cell editing and cell drops of the view core over a separated-values document in memory
// (fixed seed): N rows of five comma-separated columns, about 40 bytes a row, in cell
// selection mode. Each row beside its peer in the same run:
// - typing 'x' into a 1,000,000 x 1 cell selection until every cell is being edited
//   (TypeCellModeCore, the typed-cells path) beside the column writer writing the same text
//   alone (SetColumn);
// - ending that edit (DoCsvEditCore 0, verifying) beside the verification alone;
// - ReplaceLargeString moving 1,000,000 rows ten rows down beside the same insertion and
//   deletion done as two calls.
// Every change is undone outside the timing.
//
//   cell_edit_bench [--lines N] [benchmark options]     (default 10,000,000 rows, ~400 MB)

#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/host_settings.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::bench::Timed;

int64_t g_nLines = 10'000'000;
constexpr int64_t Cells = 1'000'000;
constexpr int64_t MovedRows = 1'000'000;
constexpr int32_t Column = 2;

class CCellBenchDoc : public CBasicDoc {
public:
    CCellBenchDoc() : CBasicDoc(nullptr, nullptr)
    {
        NewDocument(0);
        static ov::bench::CYesPrompt prompt;
        m_pPrompt = &prompt;
    }
    void Fill(const std::vector<std::string>& lines)
    {
        m_bCsvCellMode = 1;
        ov::bench::FillFiveColumnDoc(*this, lines);
    }
};

CCellBenchDoc& Corpus()
{
    static std::unique_ptr<CCellBenchDoc> doc;
    if (doc)
        return *doc;
    doc = std::make_unique<CCellBenchDoc>();
    std::mt19937_64 rng(186);
    std::vector<std::string> lines;
    lines.reserve(size_t(g_nLines));
    for (int64_t y = 0; y < g_nLines; ++y)
        lines.push_back(ov::bench::FiveColumnRow(rng));
    doc->Fill(lines);
    return *doc;
}

/// Undoes every step after the first mark records.
bool UndoTo(CDocCore& doc, size_t mark)
{
    while (doc.m_UndoList.Size() > mark) {
        CPointU at{0, 0}, selStart, selEnd;
        bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
        std::vector<CSel>* sels = nullptr;
        const bool ok =
            doc.UndoRedo(at, false, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
        delete sels;
        if (!ok)
            return false;
    }
    doc.m_RedoList.Clear();
    return true;
}

/// A pane without a window whose re-entrant slot runs the view core.
class CBenchHooks : public CNullViewHooks {
public:
    CBenchHooks(CViewCore& core, CViewData& data) : m_core(core), m_data(data) {}
    void EditDeselect() override
    {
        m_data.m_bSel = m_data.m_bBox = 0;
        delete m_data.m_pSelArray;
        m_data.m_pSelArray = nullptr;
    }
    void SetLogicalCaretPosCurr(CPointU pos, unsigned) override { m_data.m_ptLogicalCaret = pos; }
    int DoCsvEdit(int mode) override { return m_core.DoCsvEditCore(*this, (unsigned char)(mode), false, nullptr); }
    CViewCore& m_core;
    CViewData& m_data;
};

struct CPane {
    explicit CPane(CDocCore& doc) : hooks(core, data)
    {
        core.m_pDoc = &doc;
        core.m_pData = &data;
    }
    ~CPane() { delete data.m_pSelArray; }
    /// The cells of the column over the first Cells lines, selected.
    void SelectColumnCells()
    {
        data.m_ptCellAnchor = {Column, 0};
        data.m_ptCell = {Column, Cells - 1};
    }
    CViewData data;
    CViewCore core;
    CBenchHooks hooks;
};

void TypeEngine(benchmark::State& state)
{
    CCellBenchDoc& doc = Corpus();
    const size_t mark = doc.m_UndoList.Size();
    for (auto _ : state) {
        const bool ok = Timed(state, "engine SetColumn, 'x' into 1,000,000 cells", [&] {
            doc.GetEditState().m_bNewUndoGroup = true;
            return doc.SetColumn(Column, 0, Cells, u"x", nullptr, nullptr, 0x81, nullptr, true, Column, nullptr) >= 0;
        });
        if (!ok || !UndoTo(doc, mark))
            return state.SkipWithError("the column write failed");
    }
}

/// Types 'x' into the selected cells; true when every cell is being edited.
bool TypeIntoCells(CPane& pane)
{
    pane.SelectColumnCells();
    pane.core.m_pDoc->GetEditState().m_bNewUndoGroup = true;
    return pane.core.TypeCellModeCore(pane.hooks, u'x') == 1 && pane.data.m_bCellEdit &&
           int64_t(pane.core.m_pDoc->m_aCellEnd.size()) == Cells;
}

void TypeView(benchmark::State& state)
{
    CCellBenchDoc& doc = Corpus();
    CPane pane(doc);
    const size_t mark = doc.m_UndoList.Size();
    for (auto _ : state) {
        const bool ok = Timed(state, "view TypeCellModeCore, 'x' into 1,000,000 cells", [&] { return TypeIntoCells(pane); });
        pane.core.DoCsvEditCore(pane.hooks, 0, true, nullptr);
        if (!ok || !UndoTo(doc, mark))
            return state.SkipWithError("typing into the cells failed");
    }
}

void VerifyEngine(benchmark::State& state)
{
    CCellBenchDoc& doc = Corpus();
    CPane pane(doc);
    const size_t mark = doc.m_UndoList.Size();
    // Each iteration types into the cells afresh, as the view's row does, so that both
    // rows verify lines in the same state (just written, not yet read again).
    for (auto _ : state) {
        if (!TypeIntoCells(pane))
            return state.SkipWithError("typing into the cells failed");
        CPointU bad;
        const bool ok = Timed(state, "engine VerifyCells of the edited cells",
                              [&] { return doc.VerifyCells({Column, 0}, {Column, Cells - 1}, bad) == 0; });
        pane.core.DoCsvEditCore(pane.hooks, 0, true, nullptr);
        if (!ok || !UndoTo(doc, mark))
            return state.SkipWithError("the verification failed");
    }
}

void EndView(benchmark::State& state)
{
    CCellBenchDoc& doc = Corpus();
    CPane pane(doc);
    const size_t mark = doc.m_UndoList.Size();
    for (auto _ : state) {
        if (!TypeIntoCells(pane))
            return state.SkipWithError("typing into the cells failed");
        const bool ok = Timed(state, "view DoCsvEditCore 0, verifying 1,000,000 cells",
                              [&] { return pane.core.DoCsvEditCore(pane.hooks, 0, false, nullptr) == 1; });
        if (!ok || pane.data.m_bCellEdit || !UndoTo(doc, mark))
            return state.SkipWithError("ending the edit failed");
    }
}

/// The text of rows [0, MovedRows) with their line ends.
const std::u16string& MovedText()
{
    static const std::u16string text = [] {
        CCellBenchDoc& doc = Corpus();
        std::u16string t;
        for (int64_t y = 0; y < MovedRows; ++y)
            t += doc.GetLineText(y) + u"\n";
        return t;
    }();
    return text;
}

void MoveTwoCalls(benchmark::State& state)
{
    CCellBenchDoc& doc = Corpus();
    const std::u16string& text = MovedText();
    const size_t mark = doc.m_UndoList.Size();
    for (auto _ : state) {
        const bool ok = Timed(state, "engine insertion + deletion, 1,000,000 rows", [&] {
            doc.GetEditState().m_bNewUndoGroup = true;
            CPointU at{0, MovedRows + 10};
            if (doc.InsertTypedStringLogical(at, text.c_str(), 1, false, false, true, 0, nullptr,
                                             text.c_str() + text.size(), false, 0, false, true) < 0)
                return false;
            CPointU start{0, 0};
            return doc.DeleteStringLogical(start, {0, MovedRows}, false, 0, true) >= 0;
        });
        if (!ok || !UndoTo(doc, mark))
            return state.SkipWithError("the two calls failed");
    }
}

void MoveOneStep(benchmark::State& state)
{
    CCellBenchDoc& doc = Corpus();
    const std::u16string& text = MovedText();
    const size_t mark = doc.m_UndoList.Size();
    for (auto _ : state) {
        const bool ok = Timed(state, "ReplaceLargeString, 1,000,000 rows ten rows down", [&] {
            doc.GetEditState().m_bNewUndoGroup = true;
            CPointU pos{0, MovedRows + 10};
            ov::HRESULT status = 1;
            doc.ReplaceLargeString(pos, text.c_str(), {0, 0}, {0, MovedRows}, false, false, 1, nullptr, &status);
            return status == 0;
        });
        if (!ok || !UndoTo(doc, mark))
            return state.SkipWithError("the move failed");
    }
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    std::printf("typing into 1,000,000 cells: view / SetColumn %.3f (aim <= 1.3)\n",
                Ratio(BestWall("view TypeCellModeCore, 'x' into 1,000,000 cells"),
                      BestWall("engine SetColumn, 'x' into 1,000,000 cells")));
    std::printf("ending the edit: view / VerifyCells %.3f (aim <= 1.2)\n",
                Ratio(BestWall("view DoCsvEditCore 0, verifying 1,000,000 cells"),
                      BestWall("engine VerifyCells of the edited cells")));
    std::printf("moving 1,000,000 rows: ReplaceLargeString / two calls %.3f (aim <= 1.2)\n",
                Ratio(BestWall("ReplaceLargeString, 1,000,000 rows ten rows down"),
                      BestWall("engine insertion + deletion, 1,000,000 rows")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    if (g_nLines < MovedRows + 20)
        g_nLines = MovedRows + 20;
    g_HostSettings.m_bAdjustColumnAuto = false;
    g_HostSettings.m_bEnableMultiSel = true;
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Type/engine", TypeEngine);
    add("Type/view", TypeView);
    add("End/engine", VerifyEngine);
    add("End/view", EndView);
    add("Move/two_calls", MoveTwoCalls);
    add("Move/one_step", MoveOneStep);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
