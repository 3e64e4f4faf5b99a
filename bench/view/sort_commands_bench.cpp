// The pane object's sort and duplicate commands over a separated-values document in memory
// (fixed seed): N rows of five comma-separated columns, about 40 bytes a row. The pane's
// Sort by numbers of column 3 against the view core's SortColumnCore alone with the same
// keys, with GNU sort on the same file as the reference; the pane's DeleteDuplicates of
// whole lines against SortColumnCore alone with the same criterion, with `sort -u`. Every
// sort is undone outside the timing; every removal runs on a fresh document.
//
//   sort_commands_bench [--lines N] [benchmark options]     (default 10,000,000 rows, ~400 MB)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/doc_undo.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/pane_bench_doc.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/sort/sort_doc.h"
#include "core/runtime/host/locale/sort_flags.h"
#include "core/view/basic_view.h"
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

/// A document object in memory holding the lines given (LF line ends), comma-separated.
class CSortBenchDoc : private pane_bench::CBenchConfig, public CBasicDoc {
public:
    CSortBenchDoc() : CBasicDoc(&m_config, nullptr)
    {
        // A removal too large to keep for undo goes on without it, as the user confirmed.
        static ov::bench::CYesPrompt prompt;
        m_pPrompt = &prompt;
    }
    void Fill(const std::vector<std::string>& lines) { ov::bench::FillFiveColumnDoc(*this, lines); }
};

struct CCorpus {
    std::unique_ptr<CSortBenchDoc> doc;
    std::string path;                ///< the same text as a file, for the peers
    std::vector<std::string> lines;  ///< to fill a fresh document for every removal
};

CCorpus& Corpus()
{
    static CCorpus c;
    if (!c.path.empty())
        return c;
    c.doc = std::make_unique<CSortBenchDoc>();
    c.path = (ov::bench::ScratchFolder() / "sort_commands.csv").string();
    std::mt19937_64 rng(185);
    // One row in eight repeats an earlier one, for the duplicate removal to find.
    c.lines = ov::bench::WrittenRows(c.path, g_nLines, true, [&](const std::vector<std::string>& before) {
        return !before.empty() && rng() % 8 == 0 ? before[size_t(rng() % before.size())]
                                                 : ov::bench::FiveColumnRow(rng, 200000);
    });
    c.doc->Fill(c.lines);
    return c;
}

void Peer(benchmark::State& state, bool unique)
{
    const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    const std::string command = std::string("LC_ALL=C sort -S 4G --parallel=") + cores +
                                (unique ? " -u '" : " -t, -k3,3n '") + Corpus().path + "' > /dev/null";
    const std::string name = unique ? "peer: sort -u" : "peer: sort -t, -k3,3n";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, name, command))
            return state.SkipWithError("sort failed");
}

const std::vector<CSortInfo> NumberKeys{{2, KindNumber | ov::SortAscendingBit}};
const std::vector<CSortInfo> DuplicateKeys{{-1, ovRemoveDuplicates}};

void SortCore(benchmark::State& state)
{
    CSortBenchDoc& doc = *Corpus().doc;
    CCorePane pane(doc);
    for (auto _ : state) {
        int64_t count = 0;
        const bool ok = Timed(state, "SortColumnCore alone, column 3 as numbers", [&] {
            doc.GetEditState().m_bNewUndoGroup = true;
            return pane.core.SortColumnCore(pane.hooks, &NumberKeys, &count, 2, u"", nullptr, 0) == 0;
        });
        if (!ok || !ov::bench::UndoStep(doc))
            return state.SkipWithError("the sort failed");
    }
}

void SortPane(benchmark::State& state)
{
    CSortBenchDoc& doc = *Corpus().doc;
    pane_bench::CNullWindow window;
    ov::CBasicView view(&doc, &window);
    for (auto _ : state) {
        const bool ok = Timed(state, "pane Sort, column 3 as numbers", [&] { return view.Sort(NumberKeys, u"") == 0; });
        if (!ok || !ov::bench::UndoStep(doc))
            return state.SkipWithError("the sort failed");
    }
}

/// A fresh document of the corpus's lines for every removal; the sort rows' document is
/// dropped first to make room.
std::unique_ptr<CSortBenchDoc> FreshDoc()
{
    CCorpus& c = Corpus();
    c.doc.reset();
    auto doc = std::make_unique<CSortBenchDoc>();
    doc->Fill(c.lines);
    return doc;
}

void DuplicatesCore(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CSortBenchDoc> doc = FreshDoc();
        CCorePane pane(*doc);
        state.ResumeTiming();
        int64_t count = 0;
        const bool ok = Timed(state, "SortColumnCore alone, duplicate lines", [&] {
            doc->GetEditState().m_bNewUndoGroup = true;
            return pane.core.SortColumnCore(pane.hooks, &DuplicateKeys, &count, 2, u"", nullptr, 0) == 0;
        });
        if (!ok || count <= 0)
            return state.SkipWithError("the removal failed");
    }
}

void DuplicatesPane(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CSortBenchDoc> doc = FreshDoc();
        pane_bench::CNullWindow window;
        auto view = std::make_unique<ov::CBasicView>(doc.get(), &window);
        state.ResumeTiming();
        int64_t count = 0;
        const bool ok = Timed(state, "pane DeleteDuplicates, whole lines",
                              [&] { return view->DeleteDuplicates(0, &count) == 0; });
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
        if (!ok || count <= 0)
            return state.SkipWithError("the removal failed");
    }
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    std::printf("sort: pane / SortColumnCore %.3f (aim <= 1.01); SortColumnCore / sort %.2f\n",
                Ratio(BestWall("pane Sort, column 3 as numbers"), BestWall("SortColumnCore alone, column 3 as numbers")),
                Ratio(BestWall("SortColumnCore alone, column 3 as numbers"), BestWall("peer: sort -t, -k3,3n")));
    std::printf("duplicates: pane / SortColumnCore %.3f (aim <= 1.01); SortColumnCore / sort -u %.2f\n",
                Ratio(BestWall("pane DeleteDuplicates, whole lines"), BestWall("SortColumnCore alone, duplicate lines")),
                Ratio(BestWall("SortColumnCore alone, duplicate lines"), BestWall("peer: sort -u")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/sort", Peer, false);
    add("Sort/core", SortCore);
    add("Sort/pane", SortPane);
    add("Peer/unique", Peer, true);
    add("Duplicates/core", DuplicatesCore);
    add("Duplicates/pane", DuplicatesPane);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
