// Find in files end to end (walk, file list, search and results document) over a generated
// tree of comma-separated text: the benchmark file of bench/support/range_csv.h cut into
// 10,000 files in 500 folders, 500 MiB in all ("--mib N" for another size), made in a
// scratch folder the program removes when it ends; and the same file whole, as one file of
// that size. Warm cache (every file read once before the first measurement), one run each,
// 15 threads unless said otherwise; output format 0 (a results line per matching line).
// Peers on the same tree in the same run: rg -c, rg -j1 -c, grep -r -c, LC_ALL=C grep -r -c,
// rg -i -c, rg -c with the expression.

#include "bench/support/bench_files.h"
#include "bench/support/grep_csv_tree.h"
#include "bench/support/peer_runs.h"
#include "bench/support/range_csv.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/doc_core.h"
#include "core/document/grep/grep_find_run.h"
#include "core/document/grep/grep_format.h"
#include "core/runtime/host/core_globals.h"
#include "core/search/find_flags.h"
#include "core/settings/list_records.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

int64_t g_nMib = 500;
constexpr int TreeFiles = 10000;
constexpr uint32_t AnsiWithDetection = 0x10303;

const std::string& Tree() { return ov::bench::CsvTreeFolder(TreeFiles, g_nMib); }
const std::string& OneFileFolder() { return ov::bench::OneCsvFileFolder(g_nMib); }

// One find in files as the document object runs it: walk, file list, the item, the
// results document.
void Find(benchmark::State& state, const std::string& folder, const std::u16string& find, uint64_t flags,
          int threads)
{
    const int savedThreads = g_nMaxThread;
    g_nMaxThread = threads;
    int64_t lines = 0, files = 0;
    double walk = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CDocCore doc;
        CGrepData run;
        CGrepRunSeams seams;
        seams.m_nThreads = threads;
        run.m_pRunSeams = &seams;
        run.m_pszFileSpec = u"*";
        run.m_nRunFlags = flags | GrepRecursive;
        run.m_nCodePage = AnsiWithDetection;
        run.m_nOutputFormat = GrepFormat::FileAndLine;
        const std::u16string folders = ov::bench::U16(folder + "/");
        std::vector<std::u16string> read;
        if (doc.GrepEnumFiles(run, folders.c_str(), read) != 0 || doc.GrepMakeFileInfo(run, AnsiWithDetection) != 0) {
            state.SkipWithError("the walk failed");
            break;
        }
        walk = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const CFindReplacePair item(find, u"", flags);
        const int64_t before = doc.GetLineCount();
        if (doc.GrepFindBatchArray(run, &item, 1) != 1) {
            state.SkipWithError("the run failed");
            break;
        }
        lines = doc.GetLineCount() - before;
        files = int64_t(run.m_Files.size());
    }
    g_nMaxThread = savedThreads;
    state.counters["lines"] = double(lines);
    state.counters["files"] = double(files);
    state.counters["walk_s"] = walk;
}


const std::u16string Needle = u"needle42";

// Reads every file once, so that the measured cases find the files in the page cache.
void BM_Warm(benchmark::State& state)
{
    for (auto _ : state) {
        ov::bench::RunQuiet({"sh", "-c", "find \"$0\" -type f -exec cat {} + > /dev/null", Tree()});
        ov::bench::RunQuiet({"sh", "-c", "cat \"$0\"/range.csv > /dev/null", OneFileFolder()});
    }
}
// One find on 15 threads before the measured ones: the worker pool starts its threads here.
void BM_WarmPool(benchmark::State& state) { Find(state, Tree(), Needle, ovFindReplaceCase, 15); }
void BM_Literal(benchmark::State& state) { Find(state, Tree(), Needle, ovFindReplaceCase, 15); }
void BM_LiteralOneThread(benchmark::State& state) { Find(state, Tree(), Needle, ovFindReplaceCase, 1); }
void BM_IgnoreCase(benchmark::State& state) { Find(state, Tree(), Needle, 0, 15); }
void BM_Expression(benchmark::State& state)
{
    Find(state, Tree(), u"needle[0-9]+", ovFindReplaceCase | ovFindReplaceRegExp, 15);
}
void BM_OneFile(benchmark::State& state) { Find(state, OneFileFolder(), Needle, ovFindReplaceCase, 15); }

// The output goes through a pipe, as the results of a find reach their reader.
void Peer(benchmark::State& state, const std::string& command, const std::string& (*folder)())
{
    ov::bench::TimePeer(state, {"sh", "-c", command + " \"$0\" | cat > /dev/null"}, [folder] { return folder(); });
}

void BM_Peer_rg(benchmark::State& state) { Peer(state, "rg -c needle42", Tree); }
void BM_Peer_rg_j1(benchmark::State& state) { Peer(state, "rg -j1 -c needle42", Tree); }
void BM_Peer_grep(benchmark::State& state) { Peer(state, "grep -r -c needle42", Tree); }
void BM_Peer_grep_C(benchmark::State& state) { Peer(state, "LC_ALL=C grep -r -c needle42", Tree); }
void BM_Peer_rg_i(benchmark::State& state) { Peer(state, "rg -i -c needle42", Tree); }
void BM_Peer_rg_expression(benchmark::State& state) { Peer(state, "rg -c 'needle[0-9]+'", Tree); }
void BM_Peer_rg_one_file(benchmark::State& state) { Peer(state, "rg -c needle42", OneFileFolder); }

}  // namespace

#define OV_ONE_RUN(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(1)
#define OV_ONE_PEER(name) OV_ONE_RUN(name)->UseManualTime()
OV_ONE_RUN(BM_Warm);
OV_ONE_RUN(BM_WarmPool);
OV_ONE_RUN(BM_Literal);
OV_ONE_RUN(BM_LiteralOneThread);
OV_ONE_RUN(BM_IgnoreCase);
OV_ONE_RUN(BM_Expression);
OV_ONE_RUN(BM_OneFile);
OV_ONE_PEER(BM_Peer_rg);
OV_ONE_PEER(BM_Peer_rg_j1);
OV_ONE_PEER(BM_Peer_grep);
OV_ONE_PEER(BM_Peer_grep_C);
OV_ONE_PEER(BM_Peer_rg_i);
OV_ONE_PEER(BM_Peer_rg_expression);
OV_ONE_PEER(BM_Peer_rg_one_file);

int main(int argc, char** argv)
{
    const char* const Literal = "BM_Literal/iterations:1";
    const char* const One = "BM_LiteralOneThread/iterations:1";
    auto peer = [](const char* name) { return std::string(name) + "/iterations:1/manual_time"; };
    return ov::bench::RunWithRatios(
        argc, argv, g_nMib,
        {{"tree, literal / rg -c", Literal, peer("BM_Peer_rg"), "<= 1.0"},
         {"tree, literal / grep -r -c", Literal, peer("BM_Peer_grep"), "<= 0.1"},
         {"tree, literal / LC_ALL=C grep -r -c", Literal, peer("BM_Peer_grep_C"), "(reported)"},
         {"tree, ignoring case / rg -i -c", "BM_IgnoreCase/iterations:1", peer("BM_Peer_rg_i"), "<= 1.0"},
         {"tree, needle[0-9]+ / rg -c needle[0-9]+", "BM_Expression/iterations:1", peer("BM_Peer_rg_expression"),
          "<= 1.0"},
         {"one file, literal / rg -c", "BM_OneFile/iterations:1", peer("BM_Peer_rg_one_file"), "<= 1.0"},
         {"tree, one thread / 15 threads", One, Literal, ">= 6.0"},
         {"tree, one thread / rg -j1 -c", One, peer("BM_Peer_rg_j1"), "(reported)"}},
        true);
}
