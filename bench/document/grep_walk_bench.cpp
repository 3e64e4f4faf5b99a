// The find-in-files walk (GrepEnumFiles + GrepMakeFileInfo) over the tree of 100,000 files
// in 500 folders, against `find -name` and `rg --files` on the same tree in the same run,
// and with an ignore list of 20 patterns and a date window against the plain walk. Warm
// cache: the tree is listed once before the first measurement. CPU time is reported beside
// wall time ("cpu_s": the process's for the walk, the children's for the peers).

#include "bench/support/bench_files.h"
#include "bench/support/grep_tree.h"
#include "bench/support/peer_runs.h"
#include "bench/support/ratio_reporter.h"
#include "core/document/doc_core.h"
#include "core/document/grep/grep_data.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::filesystem::path& Tree()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path f = ov::bench::ScratchFolder() / "tree";
        if (!ov::bench::MakeGrepTree(f))
            std::fprintf(stderr, "the tree could not be made in %s\n", f.c_str());
        ov::bench::RunQuiet({"find", f.string(), "-type", "f"});  // warm the caches
        return f;
    }();
    return folder;
}

double CpuSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Twenty patterns, two of which leave files out.
const char16_t IgnoreList[] =
    u"*.bak;*.tmp;*.o;*.obj;*.exe;*.dll;*.so;*.a;*.zip;*.gz;"
    u"*.png;*.jpg;node_modules;.git;build;dist;*.min.js;*.map;file1?.txt;file2??.txt";

void WalkTree(benchmark::State& state, bool filters, bool listAhead = true)
{
    const std::string folder = Tree().string();
    const std::u16string folders = ov::bench::U16(folder);
    size_t files = 0;
    for (auto _ : state) {
        const double cpu = CpuSeconds(RUSAGE_SELF);
        CDocCore doc;
        CGrepData run;
        run.m_pszFileSpec = u"*.txt";
        run.m_nRunFlags = GrepRecursive;
        run.m_bListAhead = listAhead;
        if (filters) {
            run.m_pszIgnore = IgnoreList;
            run.SetDateWindow(1, ~uint64_t(0) - GrepOneDay);
        }
        std::vector<std::u16string> read;
        if (doc.GrepEnumFiles(run, folders.c_str(), read) != 0 || doc.GrepMakeFileInfo(run, 65001) != 0) {
            state.SkipWithError("the walk failed");
            return;
        }
        files = run.m_Files.size();
        state.counters["cpu_s"] = CpuSeconds(RUSAGE_SELF) - cpu;
    }
    state.counters["files"] = double(files);
}

void BM_GrepWalk(benchmark::State& state)
{
    WalkTree(state, false);
}

// The walk listing every folder on its own thread.
void BM_GrepWalkOneThread(benchmark::State& state)
{
    WalkTree(state, false, false);
}

void BM_GrepWalkIgnoreAndDates(benchmark::State& state)
{
    WalkTree(state, true);
}

void Peer(benchmark::State& state, const std::vector<std::string>& command)
{
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    ov::bench::TimePeer(state, command, [] { return Tree().string(); });
    state.counters["cpu_s"] = CpuSeconds(RUSAGE_CHILDREN) - cpu;
}

void BM_Peer_find(benchmark::State& state)
{
    Peer(state, {"sh", "-c", "find \"$0\" -type f -name '*.txt' > /dev/null"});
}

void BM_Peer_rg_files(benchmark::State& state)
{
    Peer(state, {"sh", "-c", "rg --files \"$0\" > /dev/null"});
}

} // namespace

BENCHMARK(BM_GrepWalk)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_GrepWalkOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_GrepWalkIgnoreAndDates)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_Peer_find)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseManualTime();
BENCHMARK(BM_Peer_rg_files)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseManualTime();

// The medians of the five repetitions.
const char* const Walk = "BM_GrepWalk/iterations:1/repeats:5_median";
const char* const OneThread = "BM_GrepWalkOneThread/iterations:1/repeats:5_median";
const char* const Filtered = "BM_GrepWalkIgnoreAndDates/iterations:1/repeats:5_median";
const char* const Find = "BM_Peer_find/iterations:1/repeats:5/manual_time_median";
const char* const Rg = "BM_Peer_rg_files/iterations:1/repeats:5/manual_time_median";

int main(int argc, char** argv)
{
    int64_t mib = 0;
    return ov::bench::RunWithRatios(
        argc, argv, mib,
        {{"walk / find -name '*.txt'", Walk, Find, "<= 1.0"},
         {"walk / rg --files", Walk, Rg, "(reported)"},
         {"walk listing ahead / walk on one thread", Walk, OneThread, "(reported)"},
         {"walk with 20 ignore patterns and dates / plain walk", Filtered, Walk, "<= 1.2"}},
        false);
}
