// The extract commands of the document object (`CBasicDoc::Extract`,
// `CBasicDoc::ExtractVisibleLines`) on the comma-separated benchmark file of the range and
// filter benchmarks (bench/support/range_csv.h, " needle42" on one line in 3,000), the
// document in memory, one run each, beside peers on the same file in the same run with
// their output to /dev/null:
// - the found lines of needle42 beside `grep needle42` and `rg needle42` (when installed);
// - the matched texts of the expression needle[0-9]+ beside `grep -o -E 'needle[0-9]+'`;
// - the found lines with two context lines before and after and a separator beside
//   `grep -C2 needle42`;
// - the visible lines of a filter that keeps 1 line in 10 (the id ends in 0) beside
//   copying those lines into a std::vector<std::u16string>;
// - the matched texts of ",hotel,[a-z]+ [a-z]+" (1 line in 13, 169 texts) in frequency mode
//   beside the same extract without it: the difference is the frequency finish (aim: at
//   most 0.5 s over 1 M matches, the 1 GiB file's 1.3 M), and the ratio of the two.
// The default size is 256 MiB; `--size MIB` changes it (1024 for the 1 GiB file). A table
// at the end gives the counts (result lines) and the ratios.

#include "bench/support/bench_files.h"
#include "bench/support/csv_bench_doc.h"
#include "bench/support/range_csv.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_flags.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

uint64_t g_nBytes = uint64_t(256) << 20;
std::string g_strPath;
std::unique_ptr<CBasicDoc> g_pDoc, g_pResult;
std::map<std::string, int64_t> g_counts;

struct CExtractRow {
    const char16_t* find;
    uint64_t flags;
    int32_t before, after;
    const char16_t* separator;
};

void BM_Extract(benchmark::State& state, std::string label, CExtractRow row)
{
    const int saved = g_nMaxThread;
    g_nMaxThread = 15;
    for (auto _ : state) {
        int64_t matches = 0;
        const bool ok = ov::bench::Timed(state, label, [&] {
            return g_pDoc->Extract(row.find, nullptr, row.flags, *g_pResult, &matches, nullptr, row.before,
                                   row.after, row.separator, nullptr) >= 0;
        });
        g_counts[label] = g_pResult->GetLineCount() - 1;
        if (!ok)
            state.SkipWithError("the extract failed");
    }
    g_nMaxThread = saved;
}

/// The filter that keeps the lines whose id ends in 0 (1 in 10), made before the rows time.
void FilterOneInTen()
{
    if (g_pDoc->IsFilterApplied())
        return;
    int64_t count = 0;
    g_pDoc->Filter(u"^[0-9]*0,", ovFindReplaceRegExp, 0, 0, &count);
    g_counts["filter keeps"] = count;
}

void BM_VisibleLines(benchmark::State& state)
{
    FilterOneInTen();
    for (auto _ : state) {
        int64_t lines = 0;
        const bool ok = ov::bench::Timed(state, "visible lines memory",
                                         [&] { return g_pDoc->ExtractVisibleLines(*g_pResult, &lines) >= 0; });
        g_counts["visible lines memory"] = lines;
        if (!ok)
            state.SkipWithError("the extract failed");
    }
}

/// The peer of the visible lines: the shown lines copied into a vector of strings.
void BM_CopyVisible(benchmark::State& state)
{
    FilterOneInTen();
    for (auto _ : state) {
        std::vector<std::u16string> copy;
        ov::bench::Timed(state, "copy to vector", [&] {
            const int64_t n = g_pDoc->GetLineCount();
            for (int64_t i = 0; i < n; ++i) {
                const CStrLine* rec = g_pDoc->RecordAt(i);
                if (!(rec->m_byFlags & LINE_HIDDEN))
                    copy.emplace_back(rec->GetText(), size_t(rec->GetLength()));
            }
            return true;
        });
        g_counts["copy to vector"] = int64_t(copy.size());
        benchmark::DoNotOptimize(copy.data());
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
    const double finish = ov::bench::BestWall("frequency mode memory") - ov::bench::BestWall("frequency texts memory");
    if (ov::bench::BestWall("frequency mode memory") > 0)
        std::printf("\n%-26s %9.3f s over %lld matches (aim <= 0.5 s over 1 M)\n", "frequency finish", finish,
                    (long long)g_counts["frequency texts memory"]);
    const std::multimap<std::string, std::string> peers = {
        {"found lines memory", "grep needle42"},       {"found lines memory", "rg needle42"},
        {"matched texts memory", "grep -o -E"},         {"context 2/2 memory", "grep -C2"},
        {"visible lines memory", "copy to vector"},   {"frequency mode memory", "frequency texts memory"},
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
    g_strPath = (ov::bench::ScratchFolder() / "extract.csv").string();
    ov::bench::WriteRangeCsv(g_strPath, g_nBytes);
    g_pDoc = ov::bench::OpenBenchDoc(g_strPath, 65001, false);
    if (!g_pDoc) {
        std::fprintf(stderr, "extract_bench: opening %s failed\n", g_strPath.c_str());
        return 1;
    }
    g_pResult = std::make_unique<CBasicDoc>(nullptr, nullptr);
    g_pResult->NewDocument(0);
    const std::string file = "'" + g_strPath + "'";
    const std::string sink = " | cat > /dev/null";
    const uint64_t cs = ovFindReplaceCase;
    Add("found lines memory", BM_Extract, std::string("found lines memory"),
        CExtractRow{u"needle42", cs | ovFindLineOnly, 0, 0, nullptr});
    Add("grep needle42", BM_Command, std::string("grep needle42"), "grep needle42 " + file + sink);
    if (std::system("command -v rg > /dev/null 2>&1") == 0)
        Add("rg needle42", BM_Command, std::string("rg needle42"), "rg needle42 " + file + sink);
    Add("matched texts memory", BM_Extract, std::string("matched texts memory"),
        CExtractRow{u"needle[0-9]+", cs | ovFindReplaceRegExp | ovFindFileNamesOnly | ovFindLineOnly, 0, 0, nullptr});
    Add("grep -o -E", BM_Command, std::string("grep -o -E"), "grep -o -E 'needle[0-9]+' " + file + sink);
    Add("context 2/2 memory", BM_Extract, std::string("context 2/2 memory"),
        CExtractRow{u"needle42", cs | ovFindLineOnly, 2, 2, u"--"});
    Add("grep -C2", BM_Command, std::string("grep -C2"), "grep -C2 needle42 " + file + sink);
    const char16_t* frequent = u",hotel,[a-z]+ [a-z]+";
    const uint64_t matched = cs | ovFindReplaceRegExp | ovFindFileNamesOnly | ovFindLineOnly;
    Add("frequency texts memory", BM_Extract, std::string("frequency texts memory"),
        CExtractRow{frequent, matched, 0, 0, nullptr});
    Add("frequency mode memory", BM_Extract, std::string("frequency mode memory"),
        CExtractRow{frequent, matched | ovExFindCountFrequency, 0, 0, nullptr});
    Add("visible lines memory", BM_VisibleLines);
    Add("copy to vector", BM_CopyVisible);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintTable();
    g_pResult.reset();
    g_pDoc.reset();
    std::remove(g_strPath.c_str());
    return 0;
}
