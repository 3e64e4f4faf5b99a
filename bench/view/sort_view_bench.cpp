// Sorting by the selected columns from the view over a separated-values document in memory
// (fixed seed): N rows of five comma-separated columns, about 40 bytes a row. The view's
// sort by column 3 as numbers over the whole document against the document's sort alone
// with the same keys, with GNU sort on the same file as the reference; the removal of
// duplicates of column 2 inside a box over rows 1 to 9/10 N (the box made a multi-selection
// and given back) against the engine alone over the same selections, with `sort -u`; and
// the keys of 1,000 selected columns. Every sort is undone outside the timing.
//
//   sort_view_bench [--lines N] [benchmark options]     (default 10,000,000 rows, ~400 MB)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/doc_undo.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ov::sortdoc;
using ov::bench::Timed;

int64_t g_nLines = 10'000'000;
/// Column 2 (index 1) starts after the first column's six characters and its comma.
constexpr int32_t Col2Start = 7, Col2End = 13;

/// A document object in memory holding the lines given (LF line ends), comma-separated.
class CSortBenchDoc : public CBasicDoc {
public:
    CSortBenchDoc() : CBasicDoc(nullptr, nullptr)
    {
        NewDocument(0);
        // A removal too large to keep for undo goes on without it, as the user confirmed.
        static ov::bench::CYesPrompt prompt;
        m_pPrompt = &prompt;
    }
    void Fill(const std::vector<std::string>& lines) { ov::bench::FillFiveColumnDoc(*this, lines); }
};

struct CCorpus {
    std::unique_ptr<CSortBenchDoc> doc;
    std::string path;  ///< the same text as a file, for the peers
    std::vector<std::string> lines;  ///< to fill a fresh document after a removal
};

const CCorpus& Corpus()
{
    static CCorpus c;
    if (!c.path.empty())
        return c;
    c.doc = std::make_unique<CSortBenchDoc>();
    c.path = (ov::bench::ScratchFolder() / "sort_view.csv").string();
    std::mt19937_64 rng(91);
    c.lines = ov::bench::WrittenRows(c.path, g_nLines, true,
                                     [&](const auto&) { return ov::bench::FiveColumnRow(rng, 200000); });
    c.doc->Fill(c.lines);
    return c;
}

/// A pane whose deselect drops the selection, as the pane object's does.
class CBenchHooks : public CNullViewHooks {
public:
    explicit CBenchHooks(CViewData& data) : m_data(data) {}
    void EditDeselect() override
    {
        m_data.m_bSel = m_data.m_bBox = 0;
        m_data.m_nSelColFirst = m_data.m_nSelColLast = -1;
        delete m_data.m_pSelArray;
        m_data.m_pSelArray = nullptr;
        m_data.m_iCurSel = -1;
    }
    void SetLogicalCaret(CPointU pos, bool) override { m_data.m_ptLogicalCaret = pos; }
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

std::u16string CurrentLocale()
{
    char16_t name[85] = {};
    GetCurrentLocaleName(name, 85);
    return name;
}

void Peer(benchmark::State& state, bool unique)
{
    const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    const std::string command = std::string("LC_ALL=C sort -S 4G --parallel=") + cores +
                                (unique ? " -u -t, -k2,2 '" : " -t, -k3,3n '") + Corpus().path + "' > /dev/null";
    const std::string name = unique ? "peer: sort -u -t, -k2,2" : "peer: sort -t, -k3,3n";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, name, command))
            return state.SkipWithError("sort failed");
}

const std::vector<CSortInfo> NumberKeys{{2, KindNumber | ov::SortAscendingBit}};

void SortEngine(benchmark::State& state)
{
    CSortBenchDoc& doc = *Corpus().doc;
    const std::u16string locale = CurrentLocale();
    for (auto _ : state) {
        const int64_t last = doc.GetLineCount() - 1;
        CPointU start{0, 0}, end{doc.GetLineLength(last, true), last};
        int64_t count = 0;
        const bool ok = Timed(state, "engine alone, column 3 as numbers", [&] {
            doc.GetEditState().m_bNewUndoGroup = true;
            return doc.OnSortColumn(&NumberKeys, start, end, &count, locale.c_str(), nullptr, nullptr, nullptr, 0,
                                    nullptr) == 0;
        });
        if (!ok || !ov::bench::UndoStep(doc))
            return state.SkipWithError("the sort failed");
    }
}

void SortView(benchmark::State& state)
{
    CSortBenchDoc& doc = *Corpus().doc;
    CPane pane(doc);
    for (auto _ : state) {
        const bool ok = Timed(state, "view SortColumnCore, column 3 as numbers", [&] {
            return pane.core.SortColumnCore(pane.hooks, &NumberKeys, nullptr, 0, u"", nullptr, 0) == 0;
        });
        if (!ok || !ov::bench::UndoStep(doc))
            return state.SkipWithError("the sort failed");
    }
}

const std::vector<CSortInfo> DuplicateKeys{{-1, ovRemoveDuplicates | ovSortInspectSelOnly}};

/// The box over column 2 of rows 1 to 9/10 N.
void SelectBox(CViewData& d)
{
    d.m_bSel = d.m_bBox = 1;
    d.m_ptSelStart = {Col2Start, 1};
    d.m_ptSelEnd = d.m_ptLogicalCaret = {Col2End, g_nLines * 9 / 10};
}

/// A fresh document of the corpus's lines for every removal (one too large to keep for undo
/// cannot be undone); the sort rows' document is dropped first to make room.
std::unique_ptr<CSortBenchDoc> FreshDoc()
{
    CCorpus& c = const_cast<CCorpus&>(Corpus());
    c.doc.reset();
    auto doc = std::make_unique<CSortBenchDoc>();
    doc->Fill(c.lines);
    return doc;
}

void DuplicatesEngine(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<CSortBenchDoc> doc = FreshDoc();
        // The same selections the view makes of the box, made before the timing.
        CPane pane(*doc);
        SelectBox(pane.data);
        if (pane.core.SetSelArrayCore(pane.hooks, false) < 0 || !pane.data.m_pSelArray)
            return state.SkipWithError("no selections");
        CPointU start{0, 1}, end{0, g_nLines * 9 / 10 + 1};
        int64_t count = 0;
        std::vector<CSel>* out = new std::vector<CSel>;
        const bool ok = Timed(state, "engine alone, duplicates of column 2 in the box", [&] {
            doc->GetEditState().m_bNewUndoGroup = true;
            return doc->OnSortColumn(&DuplicateKeys, start, end, &count, u"", pane.data.m_pSelArray, &out, nullptr, 0,
                                     nullptr) == 0;
        });
        delete out;
        if (!ok || count <= 0)
            return state.SkipWithError("the removal failed");
    }
}

void DuplicatesView(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<CSortBenchDoc> doc = FreshDoc();
        CPane pane(*doc);
        SelectBox(pane.data);
        int64_t count = 0;
        const bool ok = Timed(state, "view SortColumnCore, duplicates of column 2 in the box", [&] {
            return pane.core.SortColumnCore(pane.hooks, &DuplicateKeys, &count, 2, u"", nullptr, 0) == 0;
        });
        if (!ok || count <= 0 || !pane.data.m_bBox)
            return state.SkipWithError("the removal failed");
    }
}

void Keys(benchmark::State& state)
{
    CSortBenchDoc doc;
    doc.Fill({"a,b,c,d,e", "f,g,h,i,j"});
    CPane pane(doc);
    pane.data.m_nSelColFirst = 0;
    pane.data.m_nSelColLast = 999;
    std::vector<CSortInfo> keys;
    for (auto _ : state) {
        keys.clear();
        benchmark::DoNotOptimize(pane.core.MakeSortSelInfo(KindText | ov::SortAscendingBit, 0, false, keys));
    }
    if (keys.size() != 1000)
        state.SkipWithError("not 1,000 keys");
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    std::printf("sort: view / engine %.3f (aim <= 1.02); engine / sort %.2f\n",
                Ratio(BestWall("view SortColumnCore, column 3 as numbers"), BestWall("engine alone, column 3 as numbers")),
                Ratio(BestWall("engine alone, column 3 as numbers"), BestWall("peer: sort -t, -k3,3n")));
    std::printf("duplicates: view / engine %.3f (aim <= 1.05); engine / sort -u %.2f\n",
                Ratio(BestWall("view SortColumnCore, duplicates of column 2 in the box"),
                      BestWall("engine alone, duplicates of column 2 in the box")),
                Ratio(BestWall("engine alone, duplicates of column 2 in the box"), BestWall("peer: sort -u -t, -k2,2")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/sort", Peer, false);
    add("Sort/engine", SortEngine);
    add("Sort/view", SortView);
    add("Peer/unique", Peer, true);
    add("Duplicates/engine", DuplicatesEngine);
    add("Duplicates/view", DuplicatesView);
    benchmark::RegisterBenchmark("Keys/1000_columns", Keys)->Unit(benchmark::kMicrosecond);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
