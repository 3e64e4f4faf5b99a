// Batch replace in a document (`CDocCore::ReplaceDocMF2` over every line) on the
// comma-separated benchmark file of the range and filter benchmarks (bench/support/
// range_csv.h) opened into memory, each run on a freshly opened document, undo on:
// - three plain items (a match in one line of 3,000) on 15 workers beside the batch find
//   of the same items counting the same lines on 15 workers;
// - one item matching on every line ("-", twice a line) on 1 and 15 workers beside a
//   one-thread rebuild of the same lines into a new buffer from the same matches;
// - a, b and c replaced by x, y and z beside `LC_ALL=C sed -e 's/a/x/g;s/b/y/g;s/c/z/g'`
//   over the same file into /dev/null;
// - 100 mixed items (98 plain, 2 expressions) on 1 and 15 workers.
// The default size is 256 MiB; `--size MIB` changes it. Times are wall and process CPU (all
// threads, or the peer's); a table at the end gives the ratios.

#include "bench/support/bench_files.h"
#include "bench/support/range_csv.h"
#include "core/document/basic_doc.h"
#include "core/document/find/find_multi.h"
#include "core/document/str_line.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Held in bytes: 256 << 20 is 268,435,456. main sets it from --size before the file is written,
// and BM_Rebuild sizes its buffer from it.
uint64_t g_nBytes = uint64_t(256) << 20;
std::string g_strPath;

// One run's result, filled by the benchmark bodies and read by PrintTable. The -1 defaults mean
// not measured: BM_Sed has no count to give, so its row prints -1.
struct CFigures {
    double seconds = 0;
    double cpu = -1;
    int64_t count = -1;
};
// Keyed by the label given to each benchmark body. PrintTable looks runs up by the same text, so a
// label changed in main must change there too. A later run under the same label overwrites the
// earlier one.
std::map<std::string, CFigures> g_rows;

// User plus system time as a running total, so callers take the difference of two reads.
// RUSAGE_SELF covers all threads of this process; RUSAGE_CHILDREN covers only children that have
// ended and been waited for.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

std::unique_ptr<CBasicDoc> OpenDocument()
{
    auto doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
    doc->NewDocument(0);
    // Widens each byte to one UTF-16 unit, which is right for a path in ASCII.
    const std::u16string path(g_strPath.begin(), g_strPath.end());
    if (doc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
        std::fprintf(stderr, "replace_multi_bench: opening %s failed\n", g_strPath.c_str());
    return doc;
}

/// A batch of plain items in the replace lists (match case), with their texts.
struct CPlainBatch {
    // Find and replacement texts in turn, so item k sits at 2k and 2k + 1. The list entries point
    // into these strings. A short string keeps its units inside the object, so growing or erasing
    // here after Finish would leave those pointers dangling.
    std::vector<std::u16string> keep;
    // Only lists[0] is filled; the other three go to the replace empty.
    std::vector<CReplaceSimple> lists[4];
    void Add(std::u16string find, std::u16string replace)
    {
        keep.push_back(std::move(find));
        keep.push_back(std::move(replace));
    }
    // Call once, after the last Add: it takes raw pointers into keep, and a second call would
    // append every item again.
    void Finish()
    {
        for (size_t i = 0; i < keep.size(); i += 2)
            lists[0].push_back(CReplaceSimple{keep[i].data(), keep[i + 1].data(), int32_t(keep[i].size()),
                                              int32_t(keep[i + 1].size())});
        // Orders by length of the find text first, then by its units. The three items of
        // BM_ThreePlain come out as zzqqj (5), qzxwvy (6), needle42 (8).
        std::sort(lists[0].begin(), lists[0].end(), [](const CReplaceSimple& a, const CReplaceSimple& b) {
            if (a.m_nFind != b.m_nFind)
                return a.m_nFind < b.m_nFind;
            return std::u16string_view(a.m_pszFind, size_t(a.m_nFind)) <
                   std::u16string_view(b.m_pszFind, size_t(b.m_nFind));
        });
    }
};

void Replace(benchmark::State& state, const std::string& label, CPlainBatch& batch,
             const std::vector<CReplaceItem>* regexItems, int threads)
{
    CFigures figures;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh document for each iteration, because the replace changes the text and a second
        // pass over it would meet other matches. It is opened before the clocks are read, so
        // loading is in neither figure.
        std::unique_ptr<CBasicDoc> doc = OpenDocument();
        // The worker count is global state, not an argument of the replace. It goes back to 0 at
        // the end of the iteration, also after a failed replace, so the setting does not leak into
        // the next benchmark.
        g_FindMultiWorkerRule.m_nWorkers = threads;
        state.ResumeTiming();
        int64_t count = 0;
        uint64_t reserved = 0;
        int32_t used = 0;
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        doc->GetEditState().m_bNewUndoGroup = true;
        const ov::HRESULT status = doc->ReplaceDocMF2(batch.lists, 0, count, reserved, used, 0, 0, {-1, -1}, {-1, -1},
                                                      nullptr, regexItems, nullptr);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
        figures.count = count;
        // The benchmarks are registered with manual time, so this value is what the library
        // reports. The document is destroyed after it is taken, so teardown is not counted.
        state.SetIterationTime(figures.seconds);
        if (status != 0)
            state.SkipWithError("the replace failed");
        g_FindMultiWorkerRule.m_nWorkers = 0;
    }
    state.counters["replaced"] = double(figures.count);
    g_rows[label] = figures;
}

void BM_ThreePlain(benchmark::State& state, std::string label, int threads)
{
    CPlainBatch batch;
    batch.Add(u"needle42", u"NEEDLE42");
    batch.Add(u"qzxwvy", u"Q");
    batch.Add(u"zzqqj", u"Z");
    batch.Finish();
    Replace(state, label, batch, nullptr, threads);
}

void BM_FindThree(benchmark::State& state, std::string label, int threads)
{
    // Opened once outside the loop, since the search leaves the text as it is.
    std::unique_ptr<CBasicDoc> doc = OpenDocument();
    std::vector<ov::multi::CFindSimpleItem> items = {
        {u"needle42", true, false}, {u"qzxwvy", true, false}, {u"zzqqj", true, false}};
    ov::multi::CFindSimpleBatch batch;
    ov::multi::MakeFindSimpleBatch(items, batch);
    CFigures figures;
    for (auto _ : state) {
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        CFindMultiData data;
        data.m_nFlags = ovFindNext;
        data.m_pFindLists = batch.m_aLists;
        const int64_t end = doc->GetLineCount();
        int64_t count = 0, line = 0;
        // Each call looks for one matching line and the next call starts on the line after it, so
        // a line with several matches counts once. With 10 lines and hits on 3 and 7, the calls
        // start at 0, 4 and 8 and count ends at 2. A nonzero result ends the scan.
        while (line < end) {
            data.m_nFirstLine = line;
            data.m_nEndLine = end;
            data.m_nThreads = threads;
            if (RunFindMultiWorkers(doc.get(), data) != 0)
                break;
            ++count;
            line = data.m_nFoundLine + 1;
        }
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
        figures.count = count;
        state.SetIterationTime(figures.seconds);
    }
    g_rows[label] = figures;
}

void BM_EveryLine(benchmark::State& state, std::string label, int threads)
{
    CPlainBatch batch;
    // One unit replaces one unit, so no line changes its length.
    batch.Add(u"-", u"/");
    batch.Finish();
    Replace(state, label, batch, nullptr, threads);
}

/// The same lines rebuilt on one thread into one new buffer from the same matches.
void BM_Rebuild(benchmark::State& state, std::string label)
{
    std::unique_ptr<CBasicDoc> doc = OpenDocument();
    CFigures figures;
    for (auto _ : state) {
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        std::u16string out;
        // The replacement has the length of the match and each line gets one newline, so for ASCII
        // text one unit per file byte is enough and the buffer need not grow midway. The
        // reservation itself is inside the timing.
        out.reserve(size_t(g_nBytes) + 64);
        int64_t count = 0;
        for (int64_t y = 0; y < doc->GetLineCount(); ++y) {
            const CStrLine* rec = doc->RecordAt(y);
            const std::u16string_view text(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
            size_t from = 0;
            // Copies the stretch before each match, then the replacement. For "a-b-c", from goes
            // 0, 2, 4 and the tail "c" is appended after the loop. If the line ends in "-", from
            // equals the length and substr gives an empty tail.
            for (size_t at = text.find(u'-'); at != std::u16string_view::npos; at = text.find(u'-', from)) {
                out.append(text.substr(from, at - from));
                out.push_back(u'/');
                from = at + 1;
                ++count;
            }
            out.append(text.substr(from));
            out.push_back(u'\n');
        }
        benchmark::DoNotOptimize(out.data());
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
        figures.count = count;
        state.SetIterationTime(figures.seconds);
    }
    g_rows[label] = figures;
}

// No replacement is itself searched for, so the three separate passes of sed give the same text as
// replacing all three at once: "cab" becomes "zxy" either way.
void BM_Abc(benchmark::State& state, std::string label, int threads)
{
    CPlainBatch batch;
    batch.Add(u"a", u"x");
    batch.Add(u"b", u"y");
    batch.Add(u"c", u"z");
    batch.Finish();
    Replace(state, label, batch, nullptr, threads);
}

void BM_Sed(benchmark::State& state, std::string label)
{
    const std::string command = "LC_ALL=C sed -e 's/a/x/g;s/b/y/g;s/c/z/g' '" + g_strPath + "' > /dev/null";
    CFigures figures;
    for (auto _ : state) {
        // std::system waits for the command, so its CPU time is in the children's total by the
        // second read. The shell that starts sed is included.
        const double cpu = CpuSeconds(RUSAGE_CHILDREN);
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
        state.SetIterationTime(figures.seconds);
        if (status != 0)
            state.SkipWithError("sed failed");
    }
    g_rows[label] = figures;
}

void BM_Hundred(benchmark::State& state, std::string label, int threads)
{
    CPlainBatch batch;
    // The fixed seed gives the 1-worker and 15-worker runs the same words.
    std::mt19937 words(11);
    while (batch.keep.size() < 2 * 98) {
        // "jv" plus 3 to 6 random letters, so 5 to 8 units. The duplicate check below also scans
        // the replacements, which is harmless: "W" cannot equal a word starting with "jv".
        std::u16string w = u"jv";
        for (int n = int(words() % 4) + 3; n > 0; --n)
            w += char16_t(u'a' + words() % 26);
        if (std::find(batch.keep.begin(), batch.keep.end(), w) == batch.keep.end())
            batch.Add(w, u"W");
    }
    batch.Add(u"needle42", u"N");  // 98 plain items in all
    // The loop made 98 pairs and needle42 is the 99th, so the first pair (two strings) is dropped.
    // This must come before Finish, which takes pointers into keep.
    batch.keep.erase(batch.keep.begin(), batch.keep.begin() + 2);
    batch.Finish();
    // The items below hold raw pointers into these strings. The first expression shrinks 8 units
    // to 1; the second grows 6 units to 8.
    static const std::u16string Regex1 = u"needle4[0-9]", Regex2 = u"-12-3[01]", Repl1 = u"n", Repl2 = u"-XII-end";
    const std::vector<CReplaceItem> regexes = {
        {Regex1.data(), int32_t(Regex1.size()), Repl1.data(), int32_t(Repl1.size()), ovFindReplaceRegExp | ovFindReplaceCase},
        {Regex2.data(), int32_t(Regex2.size()), Repl2.data(), int32_t(Repl2.size()), ovFindReplaceRegExp | ovFindReplaceCase}};
    Replace(state, label, batch, &regexes, threads);
}

// Passes the body and its arguments on to the library, which calls the body with the state first.
// The name is given once for the library and again as the body's label.
template <class... TArgs>
void Add(const std::string& name, TArgs... args)
{
    benchmark::RegisterBenchmark(name.c_str(), args...)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void PrintTable()
{
    // Maps a run to the one it is measured against. The 100-item run is set against its own
    // one-worker run, so there a wall ratio below 1 is the gain from more workers.
    const std::map<std::string, std::string> peers = {
        {"replace 3 plain threads 15", "find 3 plain threads 15"},
        {"replace every line threads 1", "rebuild one thread"},
        {"replace every line threads 15", "rebuild one thread"},
        {"replace abc threads 15", "sed abc"},
        {"replace 100 mixed threads 15", "replace 100 mixed threads 1"},
    };
    std::printf("\n%-34s %9s %9s %11s %9s %9s\n", "run", "wall s", "CPU s", "count", "x peer", "x CPU");
    for (const auto& [name, f] : g_rows) {
        const auto peer = peers.find(name);
        const auto it = peer == peers.end() ? g_rows.end() : g_rows.find(peer->second);
        // Run time over peer time: 3 s against 1.5 s prints 2.00, twice as slow. It is 0 when the
        // run has no peer or the peer was filtered out.
        const double ratio = it != g_rows.end() && it->second.seconds > 0 ? f.seconds / it->second.seconds : 0;
        const double cpuRatio = it != g_rows.end() && it->second.cpu > 0 ? f.cpu / it->second.cpu : 0;
        std::printf("%-34s %9.3f %9.3f %11lld %9.2f %9.2f\n", name.c_str(), f.seconds, f.cpu, (long long)f.count, ratio,
                    cpuRatio);
    }
    const auto one = g_rows.find("replace every line threads 1");
    const auto many = g_rows.find("replace every line threads 15");
    // Here the slower run is meant to be on top, the reverse of the table: 3 s on one worker and
    // 0.5 s on 15 prints 6.00.
    if (one != g_rows.end() && many != g_rows.end() && many->second.seconds > 0)
        std::printf("every line: 1 worker / 15 workers %.2f wall\n", one->second.seconds / many->second.seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    // Packs the other arguments down in place, starting after the program name, because the
    // library would report --size as unrecognized. From "prog --size 64 --benchmark_filter=x",
    // argc becomes 2. A trailing --size without a value stays in and stops the program below.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    // The path and the file must be there before the benchmarks run, since the bodies read
    // g_strPath then. The Add calls only register.
    g_strPath = (ov::bench::ScratchFolder() / "replace-multi.csv").string();
    ov::bench::WriteRangeCsv(g_strPath, g_nBytes);
    Add("replace 3 plain threads 15", BM_ThreePlain, std::string("replace 3 plain threads 15"), 15);
    Add("find 3 plain threads 15", BM_FindThree, std::string("find 3 plain threads 15"), 15);
    Add("replace every line threads 1", BM_EveryLine, std::string("replace every line threads 1"), 1);
    Add("replace every line threads 15", BM_EveryLine, std::string("replace every line threads 15"), 15);
    Add("rebuild one thread", BM_Rebuild, std::string("rebuild one thread"));
    Add("replace abc threads 15", BM_Abc, std::string("replace abc threads 15"), 15);
    Add("sed abc", BM_Sed, std::string("sed abc"));
    Add("replace 100 mixed threads 1", BM_Hundred, std::string("replace 100 mixed threads 1"), 1);
    Add("replace 100 mixed threads 15", BM_Hundred, std::string("replace 100 mixed threads 15"), 15);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    std::remove(g_strPath.c_str());
    return 0;
}
