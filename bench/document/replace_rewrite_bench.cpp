// Replace all within lines (the rewrite pass of the single-threaded replace driver over
// lines in memory, `ReplaceStrST` with a request as the find engine builds it), one
// thread, beside peers that read the page-cached file: `rg --passthru -F needle42 -r
// NEEDLE42 >/dev/null`, `sed 's/needle42/NEEDLE42/g' >/dev/null` and, for the regular
// expression with a group, `rg --passthru 'id=([0-9]+);' -r '$1=di;'` and `sed -E`.
//
// Corpus: that of the collect benchmark (about 100 bytes a line, "needle42" on one line in
// 1,000 or on every line, "id=<digits>;" on one line in 100); 1 GiB by default, `--size
// MIB` changes it. Each run opens the file into memory first (untimed). Runs: needle42 to
// NEEDLE42 with undo records and with undo off, and the expression with a group. A table
// at the end gives the times, the replacement counts and the ratios to the peers.

#include "bench/support/bench_files.h"
#include "bench/support/corpus_document.h"
#include "bench/support/replace_corpus.h"
#include "bench/support/peer_runs.h"
#include "bench/support/rewrite_request.h"
#include "core/document/basic_doc.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/replace/st_mem/driver.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/find_flags.h"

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

/// One replace all over the whole document: (replacements, seconds).
std::pair<int64_t, double> ReplaceAll(CBasicDoc& doc, const std::u16string& find, const std::u16string& replace,
                                      uint64_t flags)
{
    CThreadReplaceData data;
    ov::bench::FillRewriteRequest(data, find, replace, flags, doc.GetLineCount());
    std::unique_ptr<CRegex, CRegex* (*)(CRegex*)> regex(nullptr, DeleteRegexHost);
    if (flags & ovFindReplaceRegExp)
        regex.reset(NewRegexHost(flags, find.c_str(), nullptr, false));
    CThreadUniqueData thread;
    thread.nBlockEnd = data.m_nEnd;
    thread.m_pRegex = regex.get();
    const auto start = std::chrono::steady_clock::now();
    const ov::HRESULT status = ReplaceStrST(&doc, &data, &thread);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {status == 0 ? thread.nCount : -1, seconds};
}

void BM_Replace(benchmark::State& state, const CCorpus* corpus, std::string label, std::u16string find,
                std::u16string replace, uint64_t flags, bool undo)
{
    CFigures figures;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CBasicDoc> doc = ov::bench::OpenCorpusDocument(*corpus, "replace_rewrite_bench");
        doc->GetOperationState().m_bHistoryOff = !undo;
        state.ResumeTiming();
        const auto [count, seconds] = ReplaceAll(*doc, find, replace, flags);
        figures = {seconds, count};
        state.SetIterationTime(seconds);
        if (count < 0)
            state.SkipWithError("the replace failed");
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["replaced"] = double(figures.count);
    g_rows[label] = figures;
}

void BM_Peer(benchmark::State& state, std::string label, std::string command)
{
    CFigures figures;
    for (auto _ : state) {
        const double s = ov::bench::TimeCommand({"sh", "-c", command});
        figures.seconds = s;
        state.SetIterationTime(s > 0 ? s : 1e-9);
        if (s < 0)
            state.SkipWithError("the command failed");
    }
    g_rows[label] = figures;
}

template <class... TArgs>
void Add(const std::string& name, TArgs... args)
{
    benchmark::RegisterBenchmark(name.c_str(), args...)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void Register()
{
    const bool rg = ov::bench::HaveProgram("rg");
    for (CCorpus& corpus : g_corpora) {
        const std::string c = corpus.name;
        const std::string file = "'" + corpus.path + "'";
        ov::bench::RunQuiet({"cat", corpus.path});
        Add("replace undo " + c, BM_Replace, &corpus, "replace undo " + c, std::u16string(u"needle42"),
            std::u16string(u"NEEDLE42"), ovFindReplaceCase, true);
        Add("replace no undo " + c, BM_Replace, &corpus, "replace no undo " + c, std::u16string(u"needle42"),
            std::u16string(u"NEEDLE42"), ovFindReplaceCase, false);
        Add("regex groups " + c, BM_Replace, &corpus, "regex groups " + c, std::u16string(u"id=([0-9]+);"),
            std::u16string(u"\\1=di;"), ovFindReplaceCase | ovFindReplaceRegExp, true);
        if (rg) {
            Add("rg passthru " + c, BM_Peer, "rg passthru " + c, "rg -j1 --passthru -F needle42 -r NEEDLE42 " + file +
                                                                       " >/dev/null");
            Add("rg regex " + c, BM_Peer, "rg regex " + c,
                "rg -j1 --passthru 'id=([0-9]+);' -r '$1=di;' " + file + " >/dev/null");
        }
        Add("sed " + c, BM_Peer, "sed " + c, "LC_ALL=C sed 's/needle42/NEEDLE42/g' " + file + " >/dev/null");
        Add("sed regex " + c, BM_Peer, "sed regex " + c,
            "LC_ALL=C sed -E 's/id=([0-9]+);/\\1=di;/g' " + file + " >/dev/null");
    }
}

void PrintTable()
{
    std::printf("\n%-26s %9s %11s %-20s %7s %-20s %7s\n", "run", "wall s", "replaced", "peer", "x peer", "peer 2",
                "x peer");
    for (const CCorpus& corpus : g_corpora) {
        const std::string c = std::string(" ") + corpus.name;
        const char* const rows[][3] = {{"replace undo", "rg passthru", "sed"},
                                       {"replace no undo", "replace undo", "sed"},
                                       {"regex groups", "rg regex", "sed regex"}};
        for (const auto& row : rows) {
            const auto r = g_rows.find(row[0] + c);
            if (r == g_rows.end())
                continue;
            auto ratio = [&](const char* peer) {
                const auto p = g_rows.find(peer + c);
                return p != g_rows.end() && p->second.seconds > 0 ? r->second.seconds / p->second.seconds : 0.0;
            };
            std::printf("%-26s %9.3f %11lld %-20s %7.2f %-20s %7.2f\n", (row[0] + c).c_str(), r->second.seconds,
                        (long long)r->second.count, (row[1] + c).c_str(), ratio(row[1]), (row[2] + c).c_str(),
                        ratio(row[2]));
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return ov::bench::RunReplaceBench(argc, argv, "rewrite-", Register, PrintTable, nullptr);
}
