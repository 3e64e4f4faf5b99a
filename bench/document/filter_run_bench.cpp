// The filter run (`CDocCore::FilterCSV` and `CDocCore::FilterBeginEnd`, condition lists
// compiled and passed over every line on 15 workers) on the comma-separated benchmark
// file of the range and filter benchmarks (bench/support/range_csv.h), one run each,
// beside peers on the same file in the same run:
// - one plain condition "needle42" (1 line in 3,000), the document in memory and read in
//   place, beside `grep -c needle42` and `rg -c needle42` (when installed); grep writes
//   into a pipe, since writing to /dev/null it stops at its first match;
// - cell 4 in [100000, 200000) beside `LC_ALL=C awk -F, '$4>=100000 && $4<200000'`;
// - cell 2 = "alpha" AND cell 4 in [100000, 200000) OR cell 6 = "mike" beside the awk
//   expression of the same test;
// - begin and end blocks (begin: cell 2 "alpha", end: cell 2 "bravo") beside the plain
//   filter of the begin text;
// - a linked file of 100,000 plain values (absent from the file but for a few).
// The default size is 256 MiB; `--size MIB` changes it (1024 for the 1 GiB file). A table
// at the end gives the ratios.

#include "bench/support/bench_files.h"
#include "bench/support/range_csv.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/filter/filter_pass.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

uint64_t g_nBytes = uint64_t(256) << 20;
std::string g_strPath, g_strValues;
std::unique_ptr<CBasicDoc> g_pMemory, g_pInPlace;

/// Counts of the rows (shown lines, or blocks), by name.
std::map<std::string, int64_t> g_counts;

std::unique_ptr<CBasicDoc> OpenDocument(bool inPlace)
{
    auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    doc->NewDocument(0);
    const std::u16string path(g_strPath.begin(), g_strPath.end());
    if (doc->OpenFile(path.c_str(), 65001, inPlace ? 1 : 2, 0, uint64_t(-1)) < 0)
        std::fprintf(stderr, "filter_run_bench: opening %s failed\n", g_strPath.c_str());
    // A comma-separated mode for the cell conditions.
    g_SVArray.push_back(CSV(u"bench", -1, u",", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
    doc->m_nCsvMode = uint8_t(g_SVArray.size());
    return doc;
}

CFilterDlgItem Cond(std::u16string text, uint64_t flags, int32_t column = -1)
{
    CFilterDlgItem item;
    item.m_strFind = std::move(text);
    item.m_nFlags = flags | FilterItemEnabled;
    item.m_nColumn = column;
    return item;
}

void RunList(benchmark::State& state, std::string label, CBasicDoc* doc, std::vector<CFilterDlgItem> list,
             bool blocks)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 15;
    for (auto _ : state) {
        int64_t count = 0, blockCount = 0;
        const bool ok = ov::bench::Timed(state, label, [&] {
            return (blocks ? doc->FilterBeginEnd(0, -1, &list, true, &count, nullptr, &blockCount)
                           : doc->FilterCSV(0, -1, &list, true, &count, nullptr, 0, nullptr)) >= 0;
        });
        g_counts[label] = blocks ? blockCount : count;
        if (!ok)
            state.SkipWithError("the run failed");
    }
    g_nMaxThread = saved;
}

void BM_Command(benchmark::State& state, std::string label, std::string command)
{
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, label, command))
            state.SkipWithError("the peer failed");
}

/// One run of each row (the file is large).
template <class... TArgs>
void Add(const std::string& name, TArgs... args)
{
    benchmark::RegisterBenchmark(name.c_str(), args...)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

/// 100,000 plain values of 9 to 12 letters, fixed seed.
void WriteValues()
{
    std::mt19937 rng(42);
    std::ofstream out(g_strValues, std::ios::binary);
    for (int i = 0; i < 100000; ++i) {
        std::string v = "v";
        for (int n = 8 + int(rng() % 4); n > 0; --n)
            v += char('a' + rng() % 26);
        out << v << '\n';
    }
    out << "needle42\n";
}

void PrintTable()
{
    const std::multimap<std::string, std::string> peers = {
        {"plain memory", "grep -c"},          {"plain memory", "rg -c"},
        {"plain in place", "grep -c"},        {"range memory", "awk range"},
        {"three cells memory", "awk three cells"}, {"blocks memory", "plain begin text memory"},
        {"linked 100000 memory", "plain memory"},
    };
    ov::bench::PrintTimedRows();
    std::printf("\n%-26s %11s\n", "run", "count");
    for (const auto& [name, count] : g_counts)
        std::printf("%-26s %11lld\n", name.c_str(), (long long)count);
    std::printf("\n%-26s %-26s %9s\n", "run", "peer", "x peer");
    for (const auto& [name, peer] : peers)
        if (ov::bench::BestWall(name) > 0 && ov::bench::BestWall(peer) > 0)
            std::printf("%-26s %-26s %9.2f\n", name.c_str(), peer.c_str(),
                        ov::bench::Ratio(ov::bench::BestWall(name), ov::bench::BestWall(peer)));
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
    g_strPath = (ov::bench::ScratchFolder() / "filter-run.csv").string();
    g_strValues = (ov::bench::ScratchFolder() / "filter-run-values.txt").string();
    ov::bench::WriteRangeCsv(g_strPath, g_nBytes);
    WriteValues();
    g_pMemory = OpenDocument(false);
    g_pInPlace = OpenDocument(true);
    const std::string file = "'" + g_strPath + "'";
    const uint64_t cs = ovFindReplaceCase;
    const std::u16string values(g_strValues.begin(), g_strValues.end());
    const std::vector<CFilterDlgItem> plain = {Cond(u"needle42", cs)};
    const std::vector<CFilterDlgItem> range = {Cond(u"[100000,200000)", ovExFindNumberRange, 3)};
    const std::vector<CFilterDlgItem> three = {Cond(u"alpha", cs | ovFindWholeString, 1),
                                               Cond(u"[100000,200000)", ovExFindNumberRange, 3),
                                               Cond(u"mike", cs | ovFindWholeString | ovFindLogicalOr, 5)};
    const std::vector<CFilterDlgItem> blocks = {Cond(u",alpha,", cs | ovExFilterBegin),
                                                Cond(u",bravo,", cs | ovExFilterEnd)};
    const std::vector<CFilterDlgItem> beginText = {Cond(u",alpha,", cs)};
    const std::vector<CFilterDlgItem> linked = {Cond(values, cs | ovExFindLinkFile)};
    Add("plain memory", RunList, std::string("plain memory"), g_pMemory.get(), plain, false);
    Add("plain in place", RunList, std::string("plain in place"), g_pInPlace.get(), plain, false);
    Add("grep -c", BM_Command, std::string("grep -c"), "grep -c needle42 " + file + " | cat > /dev/null");
    if (std::system("command -v rg > /dev/null 2>&1") == 0)
        Add("rg -c", BM_Command, std::string("rg -c"), "rg -c needle42 " + file + " > /dev/null");
    Add("range memory", RunList, std::string("range memory"), g_pMemory.get(), range, false);
    Add("awk range", BM_Command, std::string("awk range"),
        "LC_ALL=C awk -F, '$4>=100000 && $4<200000{n++} END {print n+0}' " + file + " > /dev/null");
    Add("three cells memory", RunList, std::string("three cells memory"), g_pMemory.get(), three, false);
    Add("awk three cells", BM_Command, std::string("awk three cells"),
        "LC_ALL=C awk -F, '($2==\"alpha\" && $4>=100000 && $4<200000) || $6==\"mike\" {n++} END {print n+0}' " +
            file + " > /dev/null");
    Add("blocks memory", RunList, std::string("blocks memory"), g_pMemory.get(), blocks, true);
    Add("plain begin text memory", RunList, std::string("plain begin text memory"), g_pMemory.get(), beginText,
        false);
    Add("linked 100000 memory", RunList, std::string("linked 100000 memory"), g_pMemory.get(), linked, false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    g_pMemory.reset();
    g_pInPlace.reset();
    std::remove(g_strPath.c_str());
    std::remove(g_strValues.c_str());
    return 0;
}
