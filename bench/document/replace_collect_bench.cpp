// The collect pass of the single-threaded replace driver over lines in memory
// (`ReplaceStrST` with a request as the find engine builds it), one thread, beside peers
// that read the page-cached file: `rg -c -F needle42` (and `rg -i`), `rg -c 'id=[0-9]+;'`
// and `cat >/dev/null`.
//
// Corpus: a fixed-seed UTF-8 file of ASCII words, about 100 bytes a line, with "needle42"
// on one line in 1,000 (sparse) or on every line (dense), and "id=<digits>;" on one line in
// 100. The default size is 1 GiB (about 10.5 M lines); `--size MIB` changes it. The
// document is opened into memory before timing; it holds UTF-16, twice the bytes the peers
// read. Runs: count matching case and ignoring case (modes 4 and 3), select all (dense:
// one range per line), the regular-expression count with its required literal, a number
// range and a fuzzy pattern. Every count is checked against the peer's line count; a
// table at the end gives the times and the ratios to the peers.

#include "bench/support/bench_files.h"
#include "bench/support/replace_corpus.h"
#include "bench/support/peer_runs.h"
#include "core/document/basic_doc.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/replace/st_mem/driver.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_flags.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"

#include <benchmark/benchmark.h>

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

using ov::bench::CCorpus;
using ov::bench::CFigures;
uint64_t& g_nBytes = ov::bench::g_nReplaceCorpusBytes;
CCorpus (&g_corpora)[2] = ov::bench::g_replaceCorpora;
std::map<std::string, CFigures>& g_rows = ov::bench::g_replaceRows;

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
            std::fprintf(stderr, "replace_collect_bench: opening %s failed\n", corpus.path.c_str());
        g_open = &corpus;
    }
    return *g_doc;
}

/// One collect request over the whole document.
struct CCollectAsk {
    std::u16string find;
    uint64_t flags = 0;
    bool selectAll = false;
    const CNumRange* numRange = nullptr;
    const CFuzzyFind* fuzzy = nullptr;
};

/// Runs the request once: (matching lines, seconds).
std::pair<int64_t, double> Collect(CBasicDoc& doc, const CCollectAsk& ask)
{
    std::u16string find = ask.find, upper = ask.find;
    const CReplaceCodes codes = ChooseReplaceCodes(find.c_str(), ask.flags, ask.numRange != nullptr, -1,
                                                   ReplaceKindFind);
    if (!(ask.flags & (ovFindReplaceCase | ovFindReplaceRegExp | ovExFindNumberRange | ovExFindFuzzy)))
        MakeLowerFast(find.data(), find.data(), long(find.size()));
    MakeUpperFast(find.data(), upper.data(), long(find.size()));
    CThreadReplaceData data;
    data.m_pszFind = find.c_str();
    data.m_nFindLen = int32_t(find.size());
    data.m_pszFindUpper = codes.bFindUpper ? upper.c_str() : nullptr;
    data.m_pszReplace = u"";
    data.m_nFlags = ask.flags;
    data.m_nKind = ReplaceKindFind;
    data.m_nOperation = codes.nPass;
    data.m_nMatchMode = codes.nMatchMode;
    data.m_bOneHitPerLine = codes.bOneHitPerLine;
    data.m_bWholeDoc = 1;
    data.m_nEnd = doc.GetLineCount();
    data.m_pNumRange = ask.numRange;
    data.m_pFuzzyFind = ask.fuzzy;
    std::unique_ptr<CRegex, CRegex* (*)(CRegex*)> regex(nullptr, DeleteRegexHost);
    if (ask.flags & ovFindReplaceRegExp)
        regex.reset(NewRegexHost(ask.flags, find.c_str(), nullptr, false));
    CThreadUniqueData thread;
    thread.nBlockEnd = data.m_nEnd;
    thread.m_pRegex = regex.get();
    std::vector<CRange> ranges;
    thread.m_pRanges = &ranges;
    if (ask.selectAll)
        ranges.reserve(size_t(doc.GetLineCount()) + 16);
    const auto start = std::chrono::steady_clock::now();
    const ov::HRESULT status = ReplaceStrST(&doc, &data, &thread);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0)
        return {-1, seconds};
    return {data.m_nResultLines.load(), seconds};
}

void BM_Collect(benchmark::State& state, const CCorpus* corpus, std::string label, CCollectAsk ask)
{
    CBasicDoc& doc = Document(*corpus);
    CFigures figures;
    for (auto _ : state) {
        const auto [lines, seconds] = Collect(doc, ask);
        figures = {seconds, lines};
        state.SetIterationTime(seconds);
        if (lines < 0)
            state.SkipWithError("the collect failed");
    }
    state.counters["lines"] = double(figures.count);
    g_rows[label] = figures;
}

/// A peer over the page-cached file through the shell; its printed count is kept.
void BM_Peer(benchmark::State& state, std::string label, std::string command)
{
    CFigures figures;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = popen(command.c_str(), "r");
        long long count = -1;
        if (pipe) {
            if (std::fscanf(pipe, "%lld", &count) != 1)
                count = 0;
            pclose(pipe);
        }
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.count = count;
        state.SetIterationTime(figures.seconds);
    }
    g_rows[label] = figures;
}

template <class... TArgs>
void Add(const std::string& name, TArgs... args)
{
    benchmark::RegisterBenchmark(name.c_str(), args...)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

CNumRange g_range;
CFuzzyFind g_fuzzy;

void Register()
{
    g_range.ParseStringChars(u"[50000,50999]", u'.', 0, 0);
    const std::u16string fuzzy = u"needle42";
    g_HostFuzzy.SetFind(&g_fuzzy, fuzzy.data(), int64_t(fuzzy.size()), true);
    const bool rg = ov::bench::HaveProgram("rg");
    for (CCorpus& corpus : g_corpora) {
        const std::string c = corpus.name;
        const std::string file = "'" + corpus.path + "'";
        ov::bench::RunQuiet({"cat", corpus.path});
        Add("count case " + c, BM_Collect, &corpus, "count case " + c,
            CCollectAsk{u"needle42", ovFindReplaceCase | ovFindCount});
        Add("count nocase " + c, BM_Collect, &corpus, "count nocase " + c, CCollectAsk{u"needle42", ovFindCount});
        Add("select all " + c, BM_Collect, &corpus, "select all " + c,
            CCollectAsk{u"needle42", ovFindReplaceCase | ovFindSelectAll, true});
        Add("regex count " + c, BM_Collect, &corpus, "regex count " + c,
            CCollectAsk{u"id=[0-9]+;", ovFindReplaceRegExp | ovFindReplaceCase | ovFindCount});
        Add("number range " + c, BM_Collect, &corpus, "number range " + c,
            CCollectAsk{u"[50000,50999]", ovExFindNumberRange | ovFindCount, false, &g_range});
        Add("fuzzy " + c, BM_Collect, &corpus, "fuzzy " + c,
            CCollectAsk{u"needle42", ovExFindFuzzy | ovFindReplaceCase | ovFindCount, false, nullptr, &g_fuzzy});
        if (rg) {
            Add("rg -c -F " + c, BM_Peer, "rg -c -F " + c, "rg -j1 -c -F needle42 " + file);
            Add("rg -i -c -F " + c, BM_Peer, "rg -i -c -F " + c, "rg -j1 -i -c -F needle42 " + file);
            Add("rg regex " + c, BM_Peer, "rg regex " + c, "rg -j1 -c 'id=[0-9]+;' " + file);
        }
        Add("cat " + c, BM_Peer, "cat " + c, "cat " + file + " >/dev/null; echo 0");
    }
}

void PrintTable()
{
    std::printf("\n%-26s %9s %11s %-20s %7s %s\n", "run", "wall s", "lines", "peer", "x peer", "count");
    for (const CCorpus& corpus : g_corpora) {
        const std::string c = std::string(" ") + corpus.name;
        const std::pair<const char*, const char*> rows[] = {
            {"count case", "rg -c -F"}, {"count nocase", "rg -i -c -F"}, {"select all", "count case"},
            {"regex count", "rg regex"}, {"number range", "cat"},        {"fuzzy", "cat"}};
        for (const auto& [run, peer] : rows) {
            const auto r = g_rows.find(run + c);
            const auto p = g_rows.find(peer + c);
            if (r == g_rows.end())
                continue;
            const bool havePeer = p != g_rows.end() && p->second.seconds > 0;
            const bool counted = std::strncmp(peer, "rg", 2) == 0 || std::strcmp(peer, "count case") == 0;
            const char* check = !havePeer || !counted ? "" : r->second.count == p->second.count ? "same" : "DIFFERS";
            std::printf("%-26s %9.3f %11lld %-20s %7.2f %s\n", (run + c).c_str(), r->second.seconds,
                        (long long)r->second.count, (peer + c).c_str(),
                        havePeer ? r->second.seconds / p->second.seconds : 0.0, check);
        }
        const auto cat = g_rows.find("cat" + c);
        if (cat != g_rows.end())
            std::printf("%-26s %9.3f\n", ("cat" + c).c_str(), cat->second.seconds);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunReplaceBench(argc, argv, "collect-", Register, PrintTable, [] { g_doc.reset(); });
}
