// Lines holding a literal, found by repeated `CDocCore::FindStringLogical` calls (forward,
// each from column 0 of the line after the previous hit), in a document opened into memory,
// beside `rg -c -F`, `grep -c -F` (and their ignore-case forms) on the page-cached file.
//
// Corpus: a fixed-seed UTF-8 file of ASCII words, about 100 bytes a line, the literal
// "needle42" on one line in 1,000 (rare) or one in 10 (dense). The default size is 1 GiB;
// `--size MIB` changes it. The find runs with g_nMaxThread 1 and 15, and on the dense corpus
// the time per find call is reported. The "ends" corpus (the literal once near the start and
// once near the end) times one whole-document find forward and backward with the candidate
// pre-scan off and on 1 ... 15 threads, a parallel read of every line as the memory-bound
// reference, and a pre-scan whose candidate is in its first block. `--corpus NAME` makes and
// runs one corpus only. Every run checks its count against the peers' counts; a table at
// the end gives the times and the ratios to the peers.

#include "bench/support/bench_files.h"
#include "core/document/basic_doc.h"
#include "core/document/find/find_args.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/psort/parallel_for.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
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

constexpr const char* Literal = "needle42";
uint64_t g_nBytes = uint64_t(1) << 30;

struct CCorpus {
    const char* name;
    int every;  // 0: the literal only on one of the first and one of the last 100 lines
    std::string path;
    int64_t lines = 0;
};

CCorpus g_corpora[] = {{"rare", 1000, {}, 0}, {"dense", 10, {}, 0}, {"ends", 0, {}, 0}};
/// Line of the literal near the start and near the end of the "ends" corpus.
constexpr int64_t EarlyLine = 40;
int64_t g_nLateLine = -1;
/// The one corpus to make and run (null: all).
const char* g_pszOnly = nullptr;
bool Wanted(const CCorpus& corpus)
{
    return !g_pszOnly || std::strcmp(g_pszOnly, corpus.name) == 0;
}

/// Writes about g_nBytes of lines of lower-case words (some capitalised), ~100 bytes each,
/// with the literal on one line in every.
void Generate(CCorpus& corpus)
{
    corpus.path = (ov::bench::ScratchFolder() / (std::string("find-") + corpus.name + ".txt")).string();
    static const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                                        "hotel", "india", "juliet", "kilo", "lima", "mike", "november",
                                        "oscar", "papa", "quebec", "romeo", "sierra", "tango", "Uniform",
                                        "Victor", "whiskey", "xray", "yankee", "zulu", "needle", "needle4"};
    std::mt19937_64 rng(42 + uint64_t(corpus.every));
    std::ofstream out(corpus.path, std::ios::binary);
    std::string line, buffer;
    uint64_t written = 0;
    int64_t lines = 0;
    // The ends corpus: the late literal goes about 60 lines (6,000 bytes) before the end.
    bool late = false;
    while (written < g_nBytes) {
        line.clear();
        while (line.size() < 92) {
            line += Words[rng() % std::size(Words)];
            line += ' ';
        }
        const bool lateHit = !corpus.every && !late && written + 6000 >= g_nBytes;
        const bool hit = corpus.every ? rng() % uint64_t(corpus.every) == 0 : lines == EarlyLine || lateHit;
        if (hit)
            line.insert(rng() % line.size(), Literal);
        if (lateHit) {
            late = true;
            g_nLateLine = lines;
        }
        line += '\n';
        buffer += line;
        written += line.size();
        ++lines;
        if (buffer.size() > (1u << 24)) {
            out.write(buffer.data(), std::streamsize(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), std::streamsize(buffer.size()));
    corpus.lines = lines;
}

/// The open document of one corpus (one at a time, to bound memory).
std::unique_ptr<CBasicDoc> g_doc;
const CCorpus* g_open = nullptr;

CBasicDoc& Document(const CCorpus& corpus)
{
    if (g_open != &corpus) {
        g_doc.reset();
        g_doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        g_doc->NewDocument(0);
        const std::u16string path(corpus.path.begin(), corpus.path.end());
        if (g_doc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
            std::fprintf(stderr, "find_plain_bench: opening %s failed\n", corpus.path.c_str());
        g_open = &corpus;
    }
    return *g_doc;
}

/// CPU seconds of the calling thread, and of the finished children.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct CFigures {
    double seconds = 0;
    double cpu = 0;
    int64_t count = -1;
    int64_t calls = 0;
};
std::map<std::string, CFigures> g_rows;

/// Matching lines by repeated finds; calls counts the find calls.
int64_t CountLines(CDocCore& doc, const std::u16string& find, uint64_t flags, int64_t& calls)
{
    int64_t count = 0;
    calls = 0;
    CPointU start{0, 0};
    std::u16string replaced;
    const int64_t lines = doc.GetLineCount();
    while (start.y < lines) {
        CPointU s, e;
        ++calls;
        if (doc.FindStringLogical(find.c_str(), start, s, e, false, flags, replaced, nullptr, nullptr, nullptr, 0,
                                  false, false, nullptr, nullptr, 0, nullptr) != 0)
            break;
        ++count;
        start = CPointU{0, s.y + 1};
    }
    return count;
}

void BM_Find(benchmark::State& state, const CCorpus* corpus, bool matchCase, int threads)
{
    CBasicDoc& doc = Document(*corpus);
    const int saved = g_nMaxThread;
    g_nMaxThread = threads;
    const std::u16string find(Literal, Literal + std::strlen(Literal));
    const uint64_t flags = ovFindNext | (matchCase ? ovFindReplaceCase : 0);
    CFigures figures;
    for (auto _ : state) {
        doc.GetProgress()->Start(65536, 0, 0, false);
        const double cpu = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        figures.count = CountLines(doc, find, flags, figures.calls);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.cpu = ThreadCpuSeconds() - cpu;
        state.SetIterationTime(figures.seconds);
    }
    g_nMaxThread = saved;
    state.counters["lines"] = double(figures.count);
    state.counters["ns_per_call"] = figures.calls ? figures.seconds * 1e9 / double(figures.calls) : 0;
    g_rows[std::string(matchCase ? "find -F " : "find -i -F ") + corpus->name + " threads " +
           std::to_string(threads)] = figures;
}

/// The cost of one call that finds its match at once: a one-line document.
void BM_CallOverhead(benchmark::State& state, bool matchCase)
{
    CBasicDoc doc(nullptr, nullptr);
    doc.NewDocument(0);
    CPointU at{0, 0};
    doc.InsertStringLogical(at, u"alpha needle42 bravo", false, false, false, 0, 0, CDocCore::CInsertOptions{});
    const std::u16string find(Literal, Literal + std::strlen(Literal));
    const uint64_t flags = ovFindNext | (matchCase ? ovFindReplaceCase : 0);
    std::u16string replaced;
    for (auto _ : state) {
        CPointU s, e;
        benchmark::DoNotOptimize(doc.FindStringLogical(find.c_str(), CPointU{0, 0}, s, e, false, flags, replaced,
                                                       nullptr, nullptr, nullptr, 0, false, false, nullptr, nullptr,
                                                       0, nullptr));
    }
}
BENCHMARK_CAPTURE(BM_CallOverhead, case, true);
BENCHMARK_CAPTURE(BM_CallOverhead, nocase, false);

int64_t JumpOff(CDocCore*, int64_t, int64_t, const char16_t*, int64_t, const char16_t*, uint64_t, bool)
{
    return -2;
}

/// One whole-document find over the ends corpus: forward from line 100 (the only match
/// near the end) or backward from 100 lines before the end (the only match near the start),
/// with the candidate pre-scan on or off.
void BM_Jump(benchmark::State& state, const CCorpus* corpus, bool matchCase, bool forward, bool jump, int threads)
{
    CBasicDoc& doc = Document(*corpus);
    const int saved = g_nMaxThread;
    g_nMaxThread = threads;
    doc.m_findTuning.m_pfnCandidateLine = jump ? nullptr : JumpOff;
    const std::u16string find(Literal, Literal + std::strlen(Literal));
    const uint64_t flags = (forward ? ovFindNext : 0) | (matchCase ? ovFindReplaceCase : 0);
    const int64_t lines = doc.GetLineCount();
    const CPointU start{0, forward ? 100 : lines - 100};
    const int64_t expected = forward ? g_nLateLine : EarlyLine;
    CFigures figures;
    std::u16string replaced;
    for (auto _ : state) {
        const double cpu = ThreadCpuSeconds();
        const auto begin = std::chrono::steady_clock::now();
        CPointU s{-1, -1}, e;
        const ov::HRESULT hr = doc.FindStringLogical(find.c_str(), start, s, e, false, flags, replaced, nullptr,
                                                     nullptr, nullptr, 0, false, false, nullptr, nullptr, 0, nullptr);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        figures.cpu = ThreadCpuSeconds() - cpu;
        state.SetIterationTime(figures.seconds);
        figures.count = hr == 0 ? s.y : -1;
        if (figures.count != expected)
            state.SkipWithError("the find did not give the only match");
    }
    doc.m_findTuning.m_pfnCandidateLine = nullptr;
    g_nMaxThread = saved;
    g_rows[std::string("jump ") + (matchCase ? "case " : "nocase ") + (forward ? "fwd " : "bwd ") +
           (jump ? "on " : "off ") + "threads " + std::to_string(threads) + " " + corpus->name] = figures;
}

/// The memory-bound reference: every line's text read once on the same threads (a search
/// for a unit no line holds), and a pre-scan whose candidate lies in its first block.
void BM_ParallelRead(benchmark::State& state, const CCorpus* corpus, int threads)
{
    CBasicDoc& doc = Document(*corpus);
    const int64_t lines = doc.GetLineCount();
    const char16_t absent[] = {char16_t(1), 0};
    CFigures figures;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        std::atomic<int64_t> found{0};
        const int64_t block = 8192;
        ParallelSortDetail::ParallelForThread<int64_t>(
            (lines + block - 1) / block, 1,
            [&](int64_t b, int) {
                int64_t local = 0;
                for (int64_t i = b * block; i < std::min(lines, (b + 1) * block); ++i) {
                    const CStrLine* rec = doc.RecordAt(i);
                    const char16_t* text = rec->GetText();
                    if (text && wmemstr(text, text + rec->GetLength(), absent, 1))
                        ++local;
                }
                found += local;
            },
            threads);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        figures.count = found.load();
        state.SetIterationTime(figures.seconds);
    }
    g_rows["jump read threads " + std::to_string(threads) + " " + corpus->name] = figures;
}

void BM_EarlyStop(benchmark::State& state, const CCorpus* corpus, int threads)
{
    CBasicDoc& doc = Document(*corpus);
    const int saved = g_nMaxThread;
    g_nMaxThread = threads;
    const std::u16string find(Literal, Literal + std::strlen(Literal));
    CFigures figures;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        figures.count = doc.FindCandidateLine(0, doc.GetLineCount() - 1, find.c_str(), int64_t(find.size()), nullptr,
                                              ovFindNext | ovFindReplaceCase, true);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(figures.seconds);
    }
    g_nMaxThread = saved;
    g_rows["jump early stop threads " + std::to_string(threads) + " " + corpus->name] = figures;
}

/// A peer's "-c" count, timed.
void BM_Peer(benchmark::State& state, const CCorpus* corpus, std::string label, std::string command)
{
    CFigures figures;
    for (auto _ : state) {
        const double cpu = ChildrenCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = ::popen(command.c_str(), "r");
        char buf[64] = {};
        const bool read = pipe && std::fgets(buf, sizeof buf, pipe);
        if (pipe)
            ::pclose(pipe);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.cpu = ChildrenCpuSeconds() - cpu;
        state.SetIterationTime(figures.seconds);
        if (!read) {
            state.SkipWithError("the peer printed nothing");
            return;
        }
        figures.count = std::strtoll(buf, nullptr, 10);
    }
    state.counters["lines"] = double(figures.count);
    g_rows[label + " " + corpus->name] = figures;
}

void RegisterJump(CCorpus& corpus)
{
    auto add = [](const std::string& name, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), args...)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    };
    for (bool matchCase : {true, false})
        for (bool forward : {true, false}) {
            const std::string kind = std::string(matchCase ? "case/" : "nocase/") + (forward ? "fwd/" : "bwd/");
            add("jump/" + kind + "off/threads:15", BM_Jump, &corpus, matchCase, forward, false, 15);
            for (int threads : {1, 2, 4, 8, 15})
                add("jump/" + kind + "on/threads:" + std::to_string(threads), BM_Jump, &corpus, matchCase, forward,
                    true, threads);
        }
    for (int threads : {1, 15}) {
        add("jump/read/threads:" + std::to_string(threads), BM_ParallelRead, &corpus, threads);
        add("jump/early_stop/threads:" + std::to_string(threads), BM_EarlyStop, &corpus, threads);
    }
}

void Register()
{
    for (CCorpus& corpus : g_corpora) {
        if (!Wanted(corpus))
            continue;
        if (!corpus.every) {
            RegisterJump(corpus);
            continue;
        }
        const std::string file = "'" + corpus.path + "'";
        // The peers read the page-cached file: a first untimed read warms the cache.
        ov::bench::RunQuiet({"cat", corpus.path});
        for (bool matchCase : {true, false})
            for (int threads : {1, 15})
                benchmark::RegisterBenchmark(
                    (std::string("find/") + (matchCase ? "case/" : "nocase/") + corpus.name + "/threads:" +
                     std::to_string(threads))
                        .c_str(),
                    BM_Find, &corpus, matchCase, threads)
                    ->UseManualTime()
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(1);
        const std::vector<std::pair<std::string, std::string>> peers = {
            {"rg -c -F", "rg -c -F " + std::string(Literal) + " " + file},
            {"rg -j1 -c -F", "rg -j1 -c -F " + std::string(Literal) + " " + file},
            {"rg -i -c -F", "rg -i -c -F " + std::string(Literal) + " " + file},
            {"grep -c -F", "LC_ALL=C.UTF-8 grep -c -F " + std::string(Literal) + " " + file},
            {"grep -i -c -F", "LC_ALL=C.UTF-8 grep -i -c -F " + std::string(Literal) + " " + file},
            {"wc -l", "wc -l < " + file}};
        for (const auto& [label, command] : peers) {
            if (label.rfind("rg", 0) == 0 && !ov::bench::HaveProgram("rg"))
                continue;
            benchmark::RegisterBenchmark(("peer/" + label + "/" + corpus.name).c_str(), BM_Peer, &corpus, label,
                                         command)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
}

/// One row per run: wall and CPU seconds, the count, the time per find call, and for the
/// find the ratios of its wall time to the peers' (rg, grep; rg -i for ignore case) and of
/// its CPU time to the one-thread peers' CPU time (rg -j1, grep), which a loaded machine
/// disturbs less.
void PrintTable()
{
    std::printf("\n%-28s %8s %8s %9s %9s %7s %7s %9s %9s\n", "run", "wall s", "cpu s", "lines", "ns/call", "x rg",
                "x grep", "cpu x rg1", "cpu x grep");
    bool mismatch = false;
    for (const auto& [name, f] : g_rows) {
        const bool engine = name.rfind("find", 0) == 0;
        if (name.rfind("jump", 0) == 0) {
            std::printf("%-44s %8.4f %8.4f %9lld\n", name.c_str(), f.seconds, f.cpu, (long long)f.count);
            continue;
        }
        const bool folded = name.rfind("find -i", 0) == 0;
        std::string corpus;
        for (const CCorpus& c : g_corpora)
            if (name.find(std::string(" ") + c.name) != std::string::npos)
                corpus = c.name;
        auto peer = [&](const std::string& label) -> const CFigures* {
            auto it = g_rows.find(label + " " + corpus);
            return it == g_rows.end() ? nullptr : &it->second;
        };
        auto ratio = [](double a, const CFigures* b, bool cpu) {
            const double d = b ? (cpu ? b->cpu : b->seconds) : 0;
            return d > 0 ? a / d : 0.0;
        };
        const CFigures* rg = peer(folded ? "rg -i -c -F" : "rg -c -F");
        const CFigures* rg1 = peer(folded ? "rg -i -c -F" : "rg -j1 -c -F");
        const CFigures* grep = peer(folded ? "grep -i -c -F" : "grep -c -F");
        if (engine && ((rg && rg->count != f.count) || (grep && grep->count != f.count)))
            mismatch = true;
        std::printf("%-28s %8.3f %8.3f %9lld %9.1f %7.2f %7.2f %9.2f %9.2f\n", name.c_str(), f.seconds, f.cpu,
                    (long long)f.count, engine && f.calls ? f.seconds * 1e9 / double(f.calls) : 0.0,
                    engine ? ratio(f.seconds, rg, false) : 0.0, engine ? ratio(f.seconds, grep, false) : 0.0,
                    engine ? ratio(f.cpu, rg1, true) : 0.0, engine ? ratio(f.cpu, grep, true) : 0.0);
    }
    std::printf(mismatch ? "COUNT MISMATCH: the find's line counts differ from the peers'\n"
                         : "counts: the find and the peers agree\n");
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc)
            g_pszOnly = argv[++i];
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    for (CCorpus& corpus : g_corpora)
        if (Wanted(corpus))
            Generate(corpus);
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_doc.reset();
    PrintTable();
    return 0;
}
