// The whole-string filter by digest (`CDocCore::FilterCSV` taking its digest route: one
// hashing pass per group, each line's digest looked up among the values' by the hashing
// worker that took it) on the comma-separated benchmark file of the range and filter benchmarks
// (bench/support/range_csv.h) held in memory, one run each, fixed seeds, beside peers on
// the same files in the same run:
// - a linked file of 100,000 whole lines of the file plus 100,000 absent ones, match
//   case, 15 workers, beside `LC_ALL=C grep -c -F -x -f values`;
// - a linked file of 100,000 values of cell 4 plus 100,000 absent ones beside
//   `LC_ALL=C awk -F, 'NR==FNR{a[$1];next} $4 in a{n++}'`;
// - one whole-line value (the 200,000 values against one);
// - the hashing pass alone (the digest route of one value) on 1 and on 15 workers, beside
//   the duplicate passes' hashing of the same lines (`HashLinesPass`);
// - `CBasicDoc::ClearFilter` after the filter of 200,000 values.
// One untimed run of the one value comes first (a failed one ends the program). The
// default size is 256 MiB; `--size MIB` changes it (1024 for the 1 GiB file);
// `--chunk LINES` sets the lines of one chunk of the hashing pass; `--pairs N` adds a row
// running the 200,000 values and the one value in turns N times and gives each pair's
// ratio and their median. A table at the end gives the counts and ratios.

#include "bench/support/bench_files.h"
#include "bench/support/range_csv.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/filter/filter_pass.h"
#include "core/document/sort/duplicate_hashes.h"
#include "core/document/sort/hash_lines.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
/// Lines of one chunk of the hashing pass ("--chunk N"; 0: the run's own).
int64_t g_nChunk = 0;
/// Pairs of the 200,000 values and the one value run in turns ("--pairs N"; 0: none).
int g_nPairs = 0;
/// The ratio of each pair (200,000 values over one value), in the order run.
std::vector<double> g_aPairRatios;
std::string g_strPath, g_strLines, g_strCells, g_strOne;
std::unique_ptr<CBasicDoc> g_pDoc;
std::map<std::string, int64_t> g_counts;

CFilterDlgItem Cond(std::u16string text, uint64_t flags, int32_t column = -1)
{
    CFilterDlgItem item;
    item.m_strFind = std::move(text);
    item.m_nFlags = flags | FilterItemEnabled;
    item.m_nColumn = column;
    return item;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

/// The two value files: 100,000 lines of the file (evenly spread) and 100,000 of its cell
/// 4 values, each followed by 100,000 values that are not there; and the one-value file.
void WriteValues(int64_t lines)
{
    std::ifstream in(g_strPath, std::ios::binary);
    std::ofstream whole(g_strLines, std::ios::binary), cells(g_strCells, std::ios::binary),
        one(g_strOne, std::ios::binary);
    const int64_t step = std::max<int64_t>(lines / 100000, 1);
    std::string line;
    int64_t i = 0, kept = 0;
    while (std::getline(in, line) && kept < 100000) {
        if (i++ % step != 0)
            continue;
        whole << line << '\n';
        if (kept == 0)
            one << line << '\n';
        size_t a = 0;
        for (int k = 0; k < 3 && a != std::string::npos; ++k)
            a = line.find(',', a + 1);
        const size_t b = a == std::string::npos ? a : line.find(',', a + 1);
        if (b != std::string::npos)
            cells << line.substr(a + 1, b - a - 1) << '\n';
        ++kept;
    }
    std::mt19937 rng(165);
    for (int k = 0; k < 100000; ++k) {
        whole << "absent line " << rng() << '\n';
        cells << "absent" << rng() << '\n';
    }
}

void RunList(benchmark::State& state, std::string label, std::vector<CFilterDlgItem> list, int workers,
             bool general)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 15;
    CFilterRunSeams seams;
    seams.exact.nForceSlots = workers;
    seams.exact.bGeneralOnly = general;
    seams.exact.nChunkLines = g_nChunk;
    g_pDoc->m_pFilterSeams = &seams;
    for (auto _ : state) {
        int64_t count = 0;
        const bool ok = ov::bench::Timed(state, label, [&] {
            return g_pDoc->FilterCSV(0, -1, &list, true, &count, nullptr, 0, nullptr) >= 0;
        });
        g_counts[label] = count;
        if (!ok)
            state.SkipWithError("the run failed");
    }
    g_pDoc->m_pFilterSeams = nullptr;
    g_nMaxThread = saved;
}

/// The 200,000 values and the one value in turns, each pair's first run alternating, on 15
/// workers: the ratio of each pair, so that a load changing from minute to minute weighs
/// on both runs of a pair alike.
void RunPairs(benchmark::State& state, std::vector<CFilterDlgItem> many, std::vector<CFilterDlgItem> one)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 15;
    CFilterRunSeams seams;
    seams.exact.nForceSlots = 15;
    seams.exact.nChunkLines = g_nChunk;
    g_pDoc->m_pFilterSeams = &seams;
    auto wall = [&](std::vector<CFilterDlgItem>& list) {
        int64_t count = 0;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = g_pDoc->FilterCSV(0, -1, &list, true, &count, nullptr, 0, nullptr) >= 0;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ok ? s : -1.0;
    };
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < g_nPairs; ++i) {
            double a = 0, b = 0;
            if (i % 2 == 0) {
                a = wall(many);
                b = wall(one);
            } else {
                b = wall(one);
                a = wall(many);
            }
            if (a < 0 || b < 0) {
                state.SkipWithError("a run failed");
                break;
            }
            g_aPairRatios.push_back(a / b);
            total += a + b;
        }
        state.SetIterationTime(total);
    }
    g_pDoc->m_pFilterSeams = nullptr;
    g_nMaxThread = saved;
}

/// The duplicate passes' hashing of every line, the peer of the filter's hashing pass.
void RunDedupHashing(benchmark::State& state, std::string label)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 15;
    const int64_t n = g_pDoc->GetLineCount();
    std::vector<HASH_INFO256> records(static_cast<size_t>(n));
    CHashKeyRules rules;
    for (auto _ : state) {
        const bool ok = ov::bench::Timed(state, label, [&] {
            return HashLinesPass(g_pDoc.get(), records.data(), nullptr, rules, 0, n, nullptr, false, nullptr) >= 0;
        });
        if (!ok)
            state.SkipWithError("the pass failed");
    }
    g_nMaxThread = saved;
}

void RunClear(benchmark::State& state, std::string label, std::vector<CFilterDlgItem> list)
{
    for (auto _ : state) {
        state.PauseTiming();
        int64_t count = 0;
        g_pDoc->Filter(list, 0, 0, &count, nullptr);
        state.ResumeTiming();
        ov::bench::Timed(state, label, [&] {
            g_pDoc->ClearFilter();
            return true;
        });
    }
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
    const std::multimap<std::string, std::string> peers = {
        {"lines 200000 x15", "grep -F -x -f"},     {"cells 200000 x15", "awk cells"},
        {"lines 200000 x15", "lines one value x15"}, {"hash pass x1", "hash pass x15"},
        {"hash pass x15", "dedup hashing x15"},
    };
    ov::bench::PrintTimedRows();
    std::printf("\n%-26s %11s\n", "run", "count");
    for (const auto& [name, count] : g_counts)
        std::printf("%-26s %11lld\n", name.c_str(), (long long)count);
    if (!g_aPairRatios.empty()) {
        std::vector<double> sorted = g_aPairRatios;
        std::sort(sorted.begin(), sorted.end());
        std::printf("\npairs of 200000 values / one value:");
        for (const double r : g_aPairRatios)
            std::printf(" %.3f", r);
        std::printf("\nmedian of %zu pairs %.3f\n", sorted.size(), sorted[sorted.size() / 2]);
    }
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
        else if (std::strcmp(argv[i], "--chunk") == 0 && i + 1 < argc)
            g_nChunk = std::strtoll(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc)
            g_nPairs = std::atoi(argv[++i]);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    const auto folder = ov::bench::ScratchFolder();
    g_strPath = (folder / "filter-exact.csv").string();
    g_strLines = (folder / "filter-exact-lines.txt").string();
    g_strCells = (folder / "filter-exact-cells.txt").string();
    g_strOne = (folder / "filter-exact-one.txt").string();
    const int64_t lines = ov::bench::WriteRangeCsv(g_strPath, g_nBytes);
    WriteValues(lines);
    g_pDoc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    g_pDoc->NewDocument(0);
    if (g_pDoc->OpenFile(Wide(g_strPath).c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
        std::fprintf(stderr, "filter_exact_bench: opening %s failed\n", g_strPath.c_str());
    g_SVArray.push_back(CSV(u"bench", -1, u",", -1, false, false, 0, 16, 1, 0, false, 1, false, nullptr, 0));
    g_pDoc->m_nCsvMode = uint8_t(g_SVArray.size());
    g_pDoc->m_anSepPos.assign(6, 0);
    const uint64_t exact = ovFindReplaceCase | ovFindWholeString | ovFindLogicalOr | ovExFindLinkFile;
    const std::vector<CFilterDlgItem> whole = {Cond(Wide(g_strLines), exact)};
    const std::vector<CFilterDlgItem> cells = {Cond(Wide(g_strCells), exact, 3)};
    const std::vector<CFilterDlgItem> one = {Cond(Wide(g_strOne), exact)};
    const std::string file = "'" + g_strPath + "'";
    Add("lines 200000 x15", RunList, std::string("lines 200000 x15"), whole, 15, false);
    // Into a pipe: writing to /dev/null grep stops at its first match.
    Add("grep -F -x -f", BM_Command, std::string("grep -F -x -f"),
        "LC_ALL=C grep -c -F -x -f '" + g_strLines + "' " + file + " | cat > /dev/null");
    Add("cells 200000 x15", RunList, std::string("cells 200000 x15"), cells, 15, false);
    Add("awk cells", BM_Command, std::string("awk cells"),
        "LC_ALL=C awk -F, 'NR==FNR{a[$1];next} $4 in a{n++} END {print n+0}' '" + g_strCells + "' " + file +
            " > /dev/null");
    Add("lines one value x15", RunList, std::string("lines one value x15"), one, 15, false);
    Add("hash pass x1", RunList, std::string("hash pass x1"), one, 1, false);
    Add("hash pass x15", RunList, std::string("hash pass x15"), one, 15, false);
    Add("dedup hashing x15", RunDedupHashing, std::string("dedup hashing x15"));
    Add("clear filter", RunClear, std::string("clear filter"), whole);
    if (g_nPairs > 0)
        Add("pairs 200000 / one value", RunPairs, whole, one);
    // One untimed run of the one value first: the first run of a process pays first
    // touches and the workers' start, which no later run pays (it made the first row, the
    // 200,000 values, up to twice as slow as the same run later on).
    std::vector<CFilterDlgItem> warm = one;
    int64_t warmCount = 0;
    const ov::HRESULT warmStatus = g_pDoc->FilterCSV(0, -1, &warm, true, &warmCount, nullptr, 0, nullptr);
    if (warmStatus < 0) {
        std::fprintf(stderr, "filter_exact_bench: the untimed first run failed (status %d)\n", int(warmStatus));
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        PrintTable();
    }
    g_pDoc.reset();
    for (const std::string& p : {g_strPath, g_strLines, g_strCells, g_strOne})
        std::remove(p.c_str());
    return warmStatus < 0 ? 1 : 0;
}
