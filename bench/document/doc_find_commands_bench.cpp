// The document's find-all, mark and replace-all commands on the comma-separated benchmark
// file of the range and filter benchmarks (bench/support/range_csv.h: " needle42" at the end
// of one line in 3,000), opened into memory, one run each, beside peers in the same run:
// - `FindAll` counting "needle42" beside `rg -c needle42` on the file;
// - `MarkFoundLines` of the same beside that `FindAll`;
// - `FindAll` of the two-line literal "needle42" LF (the collector) beside `FindAll` of
//   its first line alone;
// - `ReplaceAll` of "needle42" by "NEEDLE42" (undo on) beside the replace engine's own pass
//   (`CDocCore::InitRegexReplaceString`) on the same request;
// - `ReplaceAll` of the two-line pattern beside the collector plus `ActualReplace` on the
//   same records;
// - `ClearFoundLines` after a marking of every line.
// Each replace is undone before the next row. The default size is 256 MiB; `--size MIB`
// changes it (1024 for the 1 GiB file of 16.8 M lines). A table at the end gives the ratios.

#include "bench/support/bench_files.h"
#include "bench/support/range_csv.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/find/find_setup.h"
#include "core/document/replace/replace_records.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

uint64_t g_nBytes = uint64_t(256) << 20;
std::string g_strPath;
std::unique_ptr<CBasicDoc> g_pDoc;
std::map<std::string, long long> g_counts;
constexpr uint64_t Case = ovFindReplaceCase | ovFindNext;

bool UndoLast(CBasicDoc& doc)
{
    CPointU c{0, 0}, s{0, 0}, e{0, 0};
    bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
    std::vector<CSel>* sels = nullptr;
    const bool done = doc.UndoRedo(c, false, s, e, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
    delete sels;
    return done;
}

using TRun = std::function<ov::HRESULT(long long&)>;

/// One timed run of fn; prepare (may be empty) runs before it, outside the timing.
void Row(benchmark::State& state, std::string label, TRun fn, std::function<void()> prepare)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 15;
    for (auto _ : state) {
        if (prepare)
            prepare();
        long long count = 0;
        if (!ov::bench::Timed(state, label, [&] { return fn(count) >= 0; }))
            state.SkipWithError("the run failed");
        g_counts[label] = count;
    }
    g_nMaxThread = saved;
}

void BM_Command(benchmark::State& state, std::string label, std::string command)
{
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, label, command))
            state.SkipWithError("the peer failed");
}

template <class... TArgs>
void Add(const std::string& name, TArgs... args)
{
    benchmark::RegisterBenchmark(name.c_str(), args...)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void PrintTable()
{
    struct CAim {
        const char* row;
        const char* peer;
        double aim;
    };
    static const CAim aims[] = {
        {"FindAll count", "rg -c", 1.0},
        {"MarkFoundLines", "rg -c", 1.2},
        {"FindAll two lines", "FindAll count", 2.0},
        {"ReplaceAll one line", "engine replace one line", 1.2},
        {"ReplaceAll two lines", "collect and apply two lines", 2.0},
    };
    ov::bench::PrintTimedRows();
    std::printf("\n%-30s %11s\n", "run", "count");
    for (const auto& [name, count] : g_counts)
        std::printf("%-30s %11lld\n", name.c_str(), count);
    std::printf("\n%-24s %-30s %9s %6s\n", "run", "peer", "x peer", "aim");
    for (const CAim& a : aims)
        if (ov::bench::BestWall(a.row) > 0 && ov::bench::BestWall(a.peer) > 0)
            std::printf("%-24s %-30s %9.2f %6.2f\n", a.row, a.peer,
                        ov::bench::Ratio(ov::bench::BestWall(a.row), ov::bench::BestWall(a.peer)), a.aim);
    std::printf("ClearFoundLines: %.1f ms (aim <= 20 ms at 16.8 M lines)\n",
                ov::bench::BestWall("ClearFoundLines") * 1000.0);
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    g_strPath = (ov::bench::ScratchFolder() / "doc-find-commands.csv").string();
    ov::bench::WriteRangeCsv(g_strPath, g_nBytes);
    g_pDoc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    g_pDoc->NewDocument(2);
    const std::u16string path(g_strPath.begin(), g_strPath.end());
    if (g_pDoc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0) {
        std::fprintf(stderr, "doc_find_commands_bench: opening %s failed\n", g_strPath.c_str());
        return 1;
    }
    CBasicDoc& doc = *g_pDoc;
    const std::string file = "'" + g_strPath + "'";

    Add("FindAll count", Row, std::string("FindAll count"),
        TRun(
            [&](long long& n) { return doc.FindAll(u"needle42", Case, &n, nullptr, nullptr, nullptr); }),
        std::function<void()>());
    if (std::system("command -v rg > /dev/null 2>&1") == 0)
        Add("rg -c", BM_Command, std::string("rg -c"), "rg -c needle42 " + file + " > /dev/null");
    Add("MarkFoundLines", Row, std::string("MarkFoundLines"),
        TRun([&](long long& n) { return doc.MarkFoundLines(u"needle42", Case, &n); }),
        std::function<void()>());
    Add("FindAll two lines", Row, std::string("FindAll two lines"),
        TRun(
            [&](long long& n) { return doc.FindAll(u"needle42\n", Case, &n, nullptr, nullptr, nullptr); }),
        std::function<void()>());
    Add("ReplaceAll one line", Row, std::string("ReplaceAll one line"),
        TRun([&](long long& n) {
            const ov::HRESULT status = doc.ReplaceAll(u"needle42", u"NEEDLE42", Case, &n, nullptr);
            return status;
        }),
        std::function<void()>());
    Add("undo one line", Row, std::string("undo one line"),
        TRun([&](long long&) { return UndoLast(doc) ? 0 : -1; }), std::function<void()>());
    Add("engine replace one line", Row,
        std::string("engine replace one line"), TRun([&](long long& n) {
            CPointU end{0, 0};
            int64_t replaced = 0;
            doc.GetEditState().m_bNewUndoGroup = true;
            const ov::HRESULT status = doc.InitRegexReplaceString(nullptr, u"needle42", u"NEEDLE42", {0, 0}, end,
                                                                  Case | ovFindReplaceQuiet, false, nullptr, 3,
                                                                  false, nullptr, &replaced, nullptr, nullptr, -1);
            n = replaced;
            return status;
        }),
        std::function<void()>());
    Add("undo engine", Row, std::string("undo engine"),
        TRun([&](long long&) { return UndoLast(doc) ? 0 : -1; }), std::function<void()>());
    Add("ReplaceAll two lines", Row, std::string("ReplaceAll two lines"),
        TRun(
            [&](long long& n) { return doc.ReplaceAll(u"needle42\n", u"NEEDLE42\n", Case, &n, nullptr); }),
        std::function<void()>());
    Add("undo two lines", Row, std::string("undo two lines"),
        TRun([&](long long&) { return UndoLast(doc) ? 0 : -1; }), std::function<void()>());
    Add("collect and apply two lines", Row,
        std::string("collect and apply two lines"), TRun([&](long long& n) {
            CFindSetup setup;
            if (const ov::HRESULT status = doc.SetupFind(u"needle42\n", Case, setup))
                return status;
            CFindTextHeap heap;
            std::vector<CReplaceInfo> list;
            const std::u16string with = u"NEEDLE42\n";
            const uint64_t flags = Case | FindCollectRecords;
            if (const ov::HRESULT status = doc.FindAllMultiline(setup, &with, flags, heap, list, nullptr))
                return status;
            n = (long long)list.size();
            doc.GetEditState().m_bNewUndoGroup = true;
            return doc.ActualReplace(&list, doc.GetProgress(), flags, false, nullptr, 0, false);
        }),
        std::function<void()>());
    Add("undo collected", Row, std::string("undo collected"),
        TRun([&](long long&) { return UndoLast(doc) ? 0 : -1; }), std::function<void()>());
    // Clearing the marks of every line, set before the (manual) timing.
    Add("ClearFoundLines", Row, std::string("ClearFoundLines"), TRun([&](long long& n) {
            n = doc.GetLineCount();
            doc.ClearFoundLines();
            return 0;
        }),
        std::function<void()>([&] {
            doc.m_aLines.ForEachT<CStrLineSm, CStrLine>(0, doc.GetLineCount(),
                                                        [](auto& r) { r.m_byFlags |= LINE_FIND_MARK; });
            doc.m_bFoundLines.store(1);
        }));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    g_pDoc.reset();
    std::remove(g_strPath.c_str());
    return 0;
}
