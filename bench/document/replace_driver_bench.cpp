// Replace all through the replace driver (`CDocCore::InitRegexReplaceString`) over a
// document in memory, its Undo, and a peer timed in the same run: `sed -i` over a copy of
// the page-cached file; the driver on one thread beside its pass alone; and the sort of
// replacement records into document order.
//
// Corpus: the replace benchmarks' fixed-seed UTF-8 file of ASCII words, about 100 bytes a
// line, "needle42" on one line in 1,000 (sparse) or on every line (dense). The default size
// is 1 GiB; `--size MIB` changes it. The document is opened into memory before timing
// (it holds UTF-16, twice the bytes sed reads). Runs: replace all "needle42" by "NEEDLE42"
// with undo, its Undo, and `sed -i 's/needle42/NEEDLE42/g'`; the replace's count is
// checked against the lines sed changed (`grep -c`). On one thread, each on a freshly
// opened document: the driver end to end (`ReplaceString`) and the single-threaded rewrite
// pass alone (`ReplaceStrST`) on the same request, with undo records. The sort: 10,000,000
// records of random positions by `SortReplaceInfos` on every processor and on one thread,
// the merge sort team alone on every processor (and merging pairwise, round by round, the
// road before the multiway merge), and `std::sort` with `CompareReplaceInfo`.
// The table gives times and ratios (the Undo also against the driver on one thread).

#include "bench/support/bench_files.h"
#include "bench/support/corpus_document.h"
#include "bench/support/peer_runs.h"
#include "bench/support/replace_corpus.h"
#include "bench/support/rewrite_request.h"
#include "core/document/basic_doc.h"
#include "core/document/replace/replace_sorts.h"
#include "core/document/replace/st_mem/driver.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/memory/memory_status.h"
#include "core/runtime/psort/parallel_sort_impl.h"
#include "core/search/find_flags.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using ov::bench::CCorpus;
using ov::bench::CFigures;
CCorpus (&g_corpora)[2] = ov::bench::g_replaceCorpora;
std::map<std::string, CFigures>& g_rows = ov::bench::g_replaceRows;

/// The memory load at which a replace gave its undo up, by corpus label (its Undo row
/// then has nothing to take back: told in words, not as a differing count).
std::map<std::string, unsigned> g_undoGivenUp;

std::unique_ptr<CBasicDoc> g_doc;
const CCorpus* g_open = nullptr;

CBasicDoc& Document(const CCorpus& corpus)
{
    if (g_open != &corpus) {
        g_doc.reset();
        g_doc = ov::bench::OpenCorpusDocument(corpus, "replace_driver_bench");
        g_open = &corpus;
    }
    return *g_doc;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

/// Replace all, then its Undo, on one document (the Undo row runs right after the
/// replace in the same iteration, so that each starts from the text the other left).
void BM_ReplaceAll(benchmark::State& state, const CCorpus* corpus, std::string label)
{
    CBasicDoc& doc = Document(*corpus);
    CFigures replace, undo;
    for (auto _ : state) {
        CPointU end{0, 0};
        int64_t count = 0;
        long lines = 0;
        doc.GetEditState().m_bNewUndoGroup = true;
        const auto start = std::chrono::steady_clock::now();
        const ov::HRESULT status =
            doc.InitRegexReplaceString(nullptr, u"needle42", u"NEEDLE42", CPointU{0, 0}, end, ovFindReplaceCase,
                                       false, nullptr, 3, false, nullptr, &count, &lines, nullptr, -1);
        replace = {Seconds(start), status == 0 ? count : -1};
        state.SetIterationTime(replace.seconds);
        if (status != 0)
            state.SkipWithError("the replace failed");
        if (status == 0 && doc.IsUndoEmpty())
            g_undoGivenUp[label] = unsigned(ov::GetMemoryLoad());
        CPointU caret{0, 0}, selStart, selEnd;
        bool f20 = false, f28 = false, f29 = false, refresh = false, f30 = false, f31 = false, cell = false;
        std::vector<CSel>* sels = nullptr;
        doc.GetEditState().m_bNewUndoGroup = true;
        const auto undoStart = std::chrono::steady_clock::now();
        const bool undone =
            doc.UndoRedo(caret, false, selStart, selEnd, f20, f28, sels, false, f29, false, refresh, f30, f31, cell);
        undo = {Seconds(undoStart), undone ? count : -1};
        delete sels;
    }
    g_rows["replace all " + label] = replace;
    g_rows["undo " + label] = undo;
}

/// The host's thread setting for the length of a scope.
struct CThreadsScope {
    explicit CThreadsScope(int threads) : m_nSaved(g_nMaxThread) { g_nMaxThread = threads; }
    ~CThreadsScope() { g_nMaxThread = m_nSaved; }
    int m_nSaved;
};

/// On one thread, on a freshly opened document: the driver end to end, or the rewrite pass
/// alone with the request the driver builds for it (undo records kept in the thread's list).
void BM_OneThread(benchmark::State& state, const CCorpus* corpus, std::string label, bool passAlone)
{
    CFigures figures;
    for (auto _ : state) {
        std::unique_ptr<CBasicDoc> doc = ov::bench::OpenCorpusDocument(*corpus, "replace_driver_bench");
        const CThreadsScope one(1);
        const std::u16string find = u"needle42", with = u"NEEDLE42";
        int64_t count = -1;
        std::chrono::steady_clock::time_point start;
        if (passAlone) {
            CThreadReplaceData data;
            ov::bench::FillRewriteRequest(data, find, with, ovFindReplaceCase, doc->GetLineCount());
            CThreadUniqueData thread;
            thread.nBlockEnd = data.m_nEnd;
            start = std::chrono::steady_clock::now();
            if (ReplaceStrST(doc.get(), &data, &thread) == 0)
                count = thread.nCount;
        } else {
            CPointU end{0, 0};
            int64_t found = 0;
            long lines = 0;
            start = std::chrono::steady_clock::now();
            if (doc->InitRegexReplaceString(nullptr, find.c_str(), with.c_str(), CPointU{0, 0}, end, ovFindReplaceCase,
                                            false, nullptr, 3, false, nullptr, &found, &lines, nullptr, -1) == 0)
                count = found;
        }
        figures = {Seconds(start), count};
        state.SetIterationTime(figures.seconds);
        if (count < 0)
            state.SkipWithError("the replace failed");
    }
    g_rows[label] = figures;
}

/// 10,000,000 replacement records at random positions, made once.
const std::vector<CReplaceInfo>& SortInput()
{
    static const std::vector<CReplaceInfo> input = [] {
        std::vector<CReplaceInfo> v(10000000);
        std::mt19937_64 rng(119);
        for (CReplaceInfo& r : v) {
            const int64_t y = int64_t(rng() % 20000000);
            const int32_t x = int32_t(rng() % 200);
            r = CReplaceInfo{u"x", CPointU{x, y}, CPointU{x + 8, y}, 1};
        }
        return v;
    }();
    return input;
}

/// How a sort row sorts: the chooser, the merge sort team alone, or the team merging
/// pairwise round by round (the road before the multiway merge).
enum class ESortRun { Chooser, Merge, Pairwise };

/// The sort of a copy of the records (the copy untimed): 0 `std::sort`, else with that
/// thread setting as the run says.
void BM_Sort(benchmark::State& state, int threads, std::string label, ESortRun run)
{
    CFigures figures;
    for (auto _ : state) {
        std::vector<CReplaceInfo> v = SortInput();
        const CThreadsScope scope(threads > 0 ? threads : g_nMaxThread);
        const auto start = std::chrono::steady_clock::now();
        if (threads == 0)
            std::sort(v.begin(), v.end(), CompareReplaceInfo);
        else if (run == ESortRun::Merge)
            ParallelMergeSortReplaceInfos(v.data(), v.data() + v.size());
        else if (run == ESortRun::Pairwise)
            ParallelSortDetail::MergeSortWith<CReplaceInfo, CReplaceInfoOrder,
                                              ParallelSortDetail::CPairwiseMergePolicy<CReplaceInfo, CReplaceInfoOrder>>(
                v.data(), uint64_t(v.size()), CReplaceInfoOrder{}, ParallelSortDetail::SortThreshold);
        else
            SortReplaceInfos(v.data(), v.data() + v.size());
        figures = {Seconds(start), int64_t(v.size())};
        state.SetIterationTime(figures.seconds);
        if (!std::is_sorted(v.begin(), v.end(), CompareReplaceInfo))
            state.SkipWithError("not sorted");
    }
    g_rows[label] = figures;
}

/// `sed -i` over a fresh copy of the corpus (the copy is made outside the timing); its
/// count is the lines grep finds changed.
void BM_Sed(benchmark::State& state, const CCorpus* corpus, std::string label)
{
    const std::string copy = corpus->path + ".sed";
    CFigures figures;
    for (auto _ : state) {
        std::filesystem::copy_file(corpus->path, copy, std::filesystem::copy_options::overwrite_existing);
        ov::bench::RunQuiet({"cat", copy});
        const auto start = std::chrono::steady_clock::now();
        const std::string command = "sed -i 's/needle42/NEEDLE42/g' '" + copy + "'";
        const int rc = std::system(command.c_str());
        figures.seconds = Seconds(start);
        state.SetIterationTime(figures.seconds);
        if (rc != 0)
            state.SkipWithError("sed failed");
        FILE* pipe = popen(("grep -o NEEDLE42 '" + copy + "' | wc -l").c_str(), "r");
        long long n = -1;
        if (pipe) {
            if (std::fscanf(pipe, "%lld", &n) != 1)
                n = -1;
            pclose(pipe);
        }
        figures.count = n;
    }
    std::remove(copy.c_str());
    g_rows["sed -i " + label] = figures;
}

template <class... TArgs>
void Add(const std::string& name, TArgs... args)
{
    benchmark::RegisterBenchmark(name.c_str(), args...)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

const int g_nSortThreads = std::max(2, int(std::thread::hardware_concurrency()));

void Register()
{
    for (CCorpus& corpus : g_corpora) {
        ov::bench::RunQuiet({"cat", corpus.path});
        const std::string c = std::string(" ") + corpus.name;
        Add("driver 1 thread" + c, BM_OneThread, &corpus, "driver 1 thread" + c, false);
        Add("pass alone" + c, BM_OneThread, &corpus, "pass alone" + c, true);
        Add(std::string("replace all ") + corpus.name, BM_ReplaceAll, &corpus, std::string(corpus.name));
        if (ov::bench::HaveProgram("sed"))
            Add(std::string("sed -i ") + corpus.name, BM_Sed, &corpus, std::string(corpus.name));
    }
    Add("sort std::sort", BM_Sort, 0, std::string("sort std::sort"), ESortRun::Chooser);
    Add("sort 1 thread", BM_Sort, 1, std::string("sort 1 thread"), ESortRun::Chooser);
    Add("sort " + std::to_string(g_nSortThreads) + " threads", BM_Sort, g_nSortThreads, std::string("sort threads"),
        ESortRun::Chooser);
    Add("sort merge " + std::to_string(g_nSortThreads) + " threads", BM_Sort, g_nSortThreads,
        std::string("sort merge threads"), ESortRun::Merge);
    Add("sort pairwise " + std::to_string(g_nSortThreads) + " threads", BM_Sort, g_nSortThreads,
        std::string("sort pairwise threads"), ESortRun::Pairwise);
}

void PrintTable()
{
    std::printf("\n%-22s %9s %11s %-16s %8s %s\n", "run", "wall s", "count", "against", "ratio", "check");
    for (const CCorpus& corpus : g_corpora) {
        const std::string c = std::string(" ") + corpus.name;
        const auto row = [&](const std::string& name) -> const CFigures* {
            const auto it = g_rows.find(name + c);
            return it == g_rows.end() ? nullptr : &it->second;
        };
        const CFigures* replace = row("replace all");
        const CFigures* undo = row("undo");
        const CFigures* sed = row("sed -i");
        if (!replace)
            continue;
        auto print = [&](const char* name, const CFigures& f, const char* against, const CFigures* peer) {
            const bool have = peer && peer->seconds > 0;
            const char* check = !have ? "" : f.count == peer->count ? "same" : "DIFFERS";
            std::printf("%-22s %9.3f %11lld %-16s %8.3f %s\n", (name + c).c_str(), f.seconds, (long long)f.count,
                        have ? (against + c).c_str() : "", have ? f.seconds / peer->seconds : 0.0, check);
        };
        print("replace all", *replace, "sed -i", sed);
        const auto givenUp = g_undoGivenUp.find(corpus.name);
        if (undo && givenUp != g_undoGivenUp.end()) {
            std::printf("%-22s undo given up (memory load %u%%)\n", ("undo" + c).c_str(), givenUp->second);
        } else if (undo) {
            print("undo", *undo, "replace all", replace);
            if (sed)
                std::printf("%-22s %9s %11s %-16s %8.3f\n", ("undo" + c).c_str(), "", "", ("sed -i" + c).c_str(),
                            sed->seconds > 0 ? undo->seconds / sed->seconds : 0.0);
        }
        if (sed)
            std::printf("%-22s %9.3f %11lld\n", ("sed -i" + c).c_str(), sed->seconds, (long long)sed->count);
        const CFigures* driver = row("driver 1 thread");
        const CFigures* pass = row("pass alone");
        if (driver && pass) {
            print("pass alone", *pass, "", nullptr);
            print("driver 1 thread", *driver, "pass alone", pass);
        }
        if (driver && undo && driver->seconds > 0)
            std::printf("%-22s %9s %11s %-16s %8.3f\n", ("undo" + c).c_str(), "", "", ("driver 1 thread" + c).c_str(),
                        undo->seconds / driver->seconds);
    }
    const auto sortRow = [](const char* name) -> const CFigures* {
        const auto it = g_rows.find(name);
        return it == g_rows.end() ? nullptr : &it->second;
    };
    const CFigures* sorted = sortRow("sort std::sort");
    const CFigures* one = sortRow("sort 1 thread");
    const CFigures* many = sortRow("sort threads");
    if (sorted && one && many && sorted->seconds > 0 && many->seconds > 0) {
        std::printf("%-22s %9.3f %11lld\n", "sort std::sort", sorted->seconds, (long long)sorted->count);
        std::printf("%-22s %9.3f %11lld %-16s %8.3f\n", "sort 1 thread", one->seconds, (long long)one->count,
                    "std::sort", one->seconds / sorted->seconds);
        std::printf("%-22s %9.3f %11lld %-16s %8.3f (%d threads, speed-up %.2f)\n", "sort threads", many->seconds,
                    (long long)many->count, "sort 1 thread", many->seconds / one->seconds, g_nSortThreads,
                    one->seconds / many->seconds);
        if (const CFigures* merge = sortRow("sort merge threads"); merge && merge->seconds > 0)
            std::printf("%-22s %9.3f %11lld %-16s %8.3f (merge sort alone, speed-up %.2f)\n", "sort merge threads",
                        merge->seconds, (long long)merge->count, "sort 1 thread", merge->seconds / one->seconds,
                        one->seconds / merge->seconds);
        if (const CFigures* pairwise = sortRow("sort pairwise threads"); pairwise && pairwise->seconds > 0)
            std::printf("%-22s %9.3f %11lld %-16s %8.3f (pairwise merge rounds, speed-up %.2f)\n",
                        "sort pairwise threads", pairwise->seconds, (long long)pairwise->count, "sort 1 thread",
                        pairwise->seconds / one->seconds, one->seconds / pairwise->seconds);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunReplaceBench(argc, argv, "driver-", Register, PrintTable, [] { g_doc.reset(); });
}
