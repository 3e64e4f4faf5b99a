// The whole separated-values join as the document object runs it (fixed seed): two files
// of N lines of seven comma-separated columns, key column 0, every key matching exactly
// one line, opened into memory and read in place; all columns written. Beside it: the
// extraction of 3 of the 7 columns of one document against saving that document, and the
// row writer alone (one thread) against a one-thread concatenation of the same rows. The
// peers, in the same run: `mlr join` of the sorted files (-s) and of the files as they are,
// and `join -t,` of the sorted files.
//
//   join_bench [--lines N] [benchmark options]     (default 17,500,000 lines a file)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/timed_rows.h"
#include "core/document/join/join_core.h"
#include "core/document/join/join_hooks.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using ov::bench::Timed;

int64_t g_nLines = 17'500'000;
constexpr uint64_t KeySpace = 10'000'000'000ull;
constexpr uint64_t KeyStep = 3486784401ull;  // 3^20: coprime to 10^10, so i -> i * step is one-to-one

uint64_t KeyValue(uint64_t i)
{
    return static_cast<uint64_t>((static_cast<unsigned __int128>(i) * KeyStep) % KeySpace);
}

/// The comma-separated mode of the documents (the built-in one, looked up by separator).
uint8_t CommaMode()
{
    for (size_t i = 0; i < g_SVArray.size(); ++i)
        if (g_SVArray[i].m_nDelimiterLen == 1 && g_SVArray[i].m_szDelimiter[0] == u',')
            return uint8_t(i + 1);
    return 0;
}

/// One line of a file: the key and six cells, about 61 bytes.
int LineOf(char* out, size_t size, uint64_t v, char side)
{
    return std::snprintf(out, size, "K%010llu,%c%llu,%llu,alpha%llu,%llu.%02llu,beta,%c\n",
                         static_cast<unsigned long long>(v), side, static_cast<unsigned long long>(v % 997),
                         static_cast<unsigned long long>(v % 100000), static_cast<unsigned long long>(v % 31),
                         static_cast<unsigned long long>(v % 5000), static_cast<unsigned long long>(v % 100),
                         char('a' + v % 26));
}

/// The file of side a or b, in the keys' own order or sorted by key.
const std::string& File(char side, bool sorted)
{
    static std::string paths[4];
    std::string& path = paths[(side == 'b' ? 2 : 0) + (sorted ? 1 : 0)];
    if (!path.empty())
        return path;
    path = (ov::bench::ScratchFolder() / (std::string("join_") + side + (sorted ? ".sorted" : ".csv"))).string();
    std::vector<uint64_t> values(static_cast<size_t>(g_nLines));
    // Side b lists the keys in another order than side a.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = KeyValue(side == 'b' ? values.size() - 1 - i : i);
    if (sorted)
        std::sort(values.begin(), values.end());
    std::ofstream out(path, std::ios::binary);
    char line[128];
    for (uint64_t v : values)
        out.write(line, LineOf(line, sizeof line, v, side));
    return path;
}

std::unique_ptr<CBasicDoc> OpenCsv(char side, bool inPlace)
{
    auto doc = ov::bench::OpenBenchDoc(File(side, false), 65001, inPlace);
    if (doc) {
        doc->m_nCsvMode = CommaMode();
        doc->AdjustSepPos(-1, 0, 1000, 0, nullptr, 0x2);
    }
    return doc;
}

/// The documents of one storage, opened once.
struct CPair {
    std::unique_ptr<CBasicDoc> a, b;
};
CPair& Documents(bool inPlace)
{
    static CPair pairs[2];
    CPair& p = pairs[inPlace ? 1 : 0];
    if (!p.a) {
        p.a = OpenCsv('a', inPlace);
        p.b = OpenCsv('b', inPlace);
    }
    return p;
}

void WholeJoin(benchmark::State& state, bool inPlace)
{
    CPair& docs = Documents(inPlace);
    if (!docs.a || !docs.b)
        return state.SkipWithError("the files could not be opened");
    const std::string name = std::string("join, ") + (inPlace ? "read in place" : "in memory");
    for (auto _ : state) {
        CBasicDoc result(nullptr, nullptr);
        result.NewDocument(0);
        int64_t rows = 0;
        const bool ok = Timed(state, name, [&] {
            return docs.a->JoinCsvTo(docs.b.get(), 0, 0, {}, result, 0, nullptr, 0, &rows) == 0;
        });
        if (!ok || rows != g_nLines)
            return state.SkipWithError("the join failed");
    }
}

void ExtractColumns(benchmark::State& state)
{
    CPair& docs = Documents(false);
    if (!docs.a)
        return state.SkipWithError("the file could not be opened");
    const std::vector<CSortInfo> columns = {{0, JoinColumnOutput}, {3, JoinColumnOutput}, {6, JoinColumnOutput}};
    for (auto _ : state) {
        CBasicDoc result(nullptr, nullptr);
        result.NewDocument(0);
        if (!Timed(state, "extract 3 of 7 columns", [&] { return docs.a->ExtractColumns(columns, result, nullptr) == 0; }))
            return state.SkipWithError("the extraction failed");
    }
}

void SaveDocument(benchmark::State& state)
{
    CPair& docs = Documents(false);
    if (!docs.a)
        return state.SkipWithError("the file could not be opened");
    const std::string path = (ov::bench::ScratchFolder() / "saved.csv").string();
    for (auto _ : state)
        if (!Timed(state, "save the document", [&] {
                return docs.a->SaveFile(ov::bench::U16(path).c_str(), 65001, false, 0, true) >= 0;
            }))
            return state.SkipWithError("the save failed");
}

/// The pairs of the whole join, made once.
const JoinPairs& Pairs()
{
    static JoinPairs pairs;
    if (pairs.empty()) {
        CPair& docs = Documents(false);
        CJoinCsvHooks hooks;
        CJoinCsvCore core;
        core.m_pHooks = &hooks;
        core.Match(pairs, 0, docs.a.get(), 0, docs.b.get(), 0, nullptr, nullptr, 0);
    }
    return pairs;
}

void WriteRows(benchmark::State& state)
{
    CPair& docs = Documents(false);
    const JoinPairs& pairs = Pairs();
    if (pairs.size() != size_t(g_nLines))
        return state.SkipWithError("the match failed");
    for (auto _ : state) {
        CBasicDoc result(nullptr, nullptr);
        result.NewDocument(0);
        result.RemoveAll(true);
        result.EnsureHeap(1, 0);
        result.m_aLines.UpdateEnd();
        CJoinCsvHooks hooks;
        CJoinCsvCore core;
        core.m_pHooks = &hooks;
        std::vector<CSortInfo> columns;
        if (!Timed(state, "write the rows, one thread",
                   [&] { return core.Insert(pairs, docs.a.get(), docs.b.get(), &result, columns, true) == 0; }))
            return state.SkipWithError("the rows could not be written");
    }
}

void ConcatenateRows(benchmark::State& state)
{
    CPair& docs = Documents(false);
    const JoinPairs& pairs = Pairs();
    for (auto _ : state) {
        std::u16string all;
        Timed(state, "peer: one u16string of the rows, one thread", [&] {
            for (const JoinPair& p : pairs) {
                const CStrLine* l1 = docs.a->RecordAt(p.first);
                const CStrLine* l2 = docs.b->RecordAt(p.second);
                all.append(l1->GetText(), size_t(l1->GetLength()));
                all += u',';
                all.append(l2->GetText(), size_t(l2->GetLength()));
                all += u'\n';
            }
            return true;
        });
        benchmark::DoNotOptimize(all.data());
    }
}

void Peer(benchmark::State& state, int which)
{
    const std::string a = File('a', which != 1), b = File('b', which != 1);
    const char* const names[] = {"peer: mlr join -s of the sorted files", "peer: mlr join of the files",
                                 "peer: join -t, of the sorted files"};
    const std::string command =
        which == 2 ? "LC_ALL=C join -t, '" + a + "' '" + b + "' > /dev/null"
                   : std::string("mlr --csv --implicit-csv-header join ") + (which == 0 ? "-s " : "") + "-j 1 -f '" +
                         a + "' '" + b + "' > /dev/null";
    if (which != 2 && !ov::bench::HaveProgram("mlr"))
        return state.SkipWithError("mlr is not installed");
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, names[which], command))
            return state.SkipWithError("the peer failed");
}

void Register()
{
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/mlr_sorted", Peer, 0);
    add("Peer/mlr", Peer, 1);
    add("Peer/join", Peer, 2);
    add("Join/memory", WholeJoin, false);
    add("Join/in_place", WholeJoin, true);
    add("Extract/three_of_seven", ExtractColumns);
    add("Extract/save_peer", SaveDocument);
    add("Rows/write", WriteRows);
    add("Rows/concatenate_peer", ConcatenateRows);
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    const double memory = BestWall("join, in memory"), inPlace = BestWall("join, read in place");
    std::printf("mlr -s / join in memory %.1f (aim >= 10); mlr / join in memory %.1f (aim >= 10)\n",
                Ratio(BestWall("peer: mlr join -s of the sorted files"), memory),
                Ratio(BestWall("peer: mlr join of the files"), memory));
    std::printf("join -t, / join in memory %.2f, / read in place %.2f (aim > 1)\n",
                Ratio(BestWall("peer: join -t, of the sorted files"), memory),
                Ratio(BestWall("peer: join -t, of the sorted files"), inPlace));
    std::printf("extract 3 of 7 / save %.2f (aim <= 1.5); rows / concatenation %.2f (aim <= 1.5)\n",
                Ratio(BestWall("extract 3 of 7 columns"), BestWall("save the document")),
                Ratio(BestWall("write the rows, one thread"), BestWall("peer: one u16string of the rows, one thread")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    Register();
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
