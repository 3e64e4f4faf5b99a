// The pane object's replace commands over documents in memory (fixed seed), each beside the
// call it is built on, in the same run:
// - ReplaceAll of "alpha" by "ALPHA" over N lines of ten words ("alpha" among them; N =
//   10,700,000: ~749 MB of text) against the document's ReplaceAll alone, with
//   `LC_ALL=C sed 's/alpha/ALPHA/g'` over the same text in a file printed beside them;
// - the batch highlight of 300,000 plain strings in one group on every worker against one
//   thread, into a fresh block (the aim) and again into the previous highlight's block;
// - ReplaceMulti of 1,000 pairs over M lines against ReplaceDocMFCore with the lists made
//   beforehand, each row on fresh documents, and as pairs over one document taking turns
//   going first (OV_MULTI_PAIRS pairs, default 6), the median of the pairs' ratios printed.
//
//   replace_commands_bench [--lines N] [--batch-lines M] [benchmark options]
//   (defaults 10,700,000 and 10,000,000)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/median.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/pairs_in_turns.h"
#include "bench/support/pane_bench_doc.h"
#include "bench/support/timed_rows.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/search/find_flags.h"
#include "core/view/basic_view.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ov::bench::Timed;

int64_t g_nLines = 10'700'000;
int64_t g_nBatchLines = 10'000'000;
constexpr int HighlightStrings = 300000;
constexpr int Pairs = 1000;
constexpr uint64_t Flags = ovFindNext | ovFindReplaceCase;

/// Line y of the replace text: ten words of a fixed seed, "alpha" one of them.
std::string WordLine(std::mt19937_64& rng)
{
    static const char* const words[] = {"lorem", "ipsum", "dolor", "alpha", "amet", "elit", "sed", "tempor", "magna"};
    std::string s;
    for (int w = 0; w < 10; ++w) {
        if (w)
            s += ' ';
        s += words[rng() % 9];
    }
    return s;
}

/// Line y of the batch text: three words and a pair key ("k" and four digits).
std::string KeyLine(std::mt19937_64& rng)
{
    static const char* const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "elit", "sed", "tempor"};
    std::string s;
    for (int w = 0; w < 3; ++w)
        s += std::string(words[rng() % 8]) + ' ';
    char key[8];
    std::snprintf(key, sizeof key, "k%04d", int(rng() % Pairs));
    return s + key;
}

/// A document object in memory of n lines made by line(rng), LF line ends, not wrapped.
class CReplaceDoc : private pane_bench::CBenchConfig, public CBasicDoc {
public:
    CReplaceDoc(int64_t n, std::string (*line)(std::mt19937_64&)) : CBasicDoc(&m_config, nullptr)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        std::mt19937_64 rng(198);
        ov::bench::InsertLines(*this, n, [&](int64_t) {
            const std::string s = line(rng);
            return std::u16string(s.begin(), s.end());
        });
        ReCalcPos(true, 0, -1, false);
    }
};

/// One document at a time: the one before is dropped first to make room.
CReplaceDoc& FreshDoc(int64_t lines, std::string (*line)(std::mt19937_64&))
{
    static std::unique_ptr<CReplaceDoc> doc;
    doc.reset();
    doc = std::make_unique<CReplaceDoc>(lines, line);
    return *doc;
}

/// A pane object over doc with a window that draws nothing.
struct CPane {
    explicit CPane(CBasicDoc& doc) : view(&doc, &window) { view.m_sizeWindow = pane_bench::Window; }
    pane_bench::CNullWindow window;
    ov::CBasicView view;
};

void ReplaceAllCommand(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CReplaceDoc& doc = FreshDoc(g_nLines, WordLine);
        CPane pane(doc);
        state.ResumeTiming();
        int64_t count = 0;
        if (!Timed(state, "ReplaceAll, alpha by ALPHA", [&] {
                return pane.view.ReplaceAll(u"alpha", u"ALPHA", Flags, &count) == 0;
            }))
            return state.SkipWithError("nothing was replaced");
    }
}

void ReplaceAllDocument(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CReplaceDoc& doc = FreshDoc(g_nLines, WordLine);
        state.ResumeTiming();
        long long count = 0;
        if (!Timed(state, "CBasicDoc::ReplaceAll alone", [&] {
                return doc.ReplaceAll(u"alpha", u"ALPHA", Flags, &count, nullptr) == 0;
            }))
            return state.SkipWithError("nothing was replaced");
    }
}

void Sed(benchmark::State& state)
{
    if (!ov::bench::HaveProgram("sed"))
        return state.SkipWithError("sed is not installed");
    static std::string path;
    if (path.empty()) {
        path = (ov::bench::ScratchFolder() / "replace_commands.txt").string();
        std::ofstream out(path, std::ios::binary);
        std::mt19937_64 rng(198);
        for (int64_t y = 0; y < g_nLines; ++y)
            out << WordLine(rng) << (y + 1 == g_nLines ? "" : "\n");
    }
    const std::string command = "LC_ALL=C sed 's/alpha/ALPHA/g' '" + path + "' > /dev/null";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, "peer: LC_ALL=C sed s/alpha/ALPHA/g", command))
            return state.SkipWithError("sed failed");
}

/// The batch of highlight strings: one group (match case) of distinct plain strings.
CBasicDoc::CMultiArrays& HighlightArrays(CBasicDoc& doc)
{
    static std::unique_ptr<CBasicDoc::CMultiArrays> arrays;
    if (!arrays) {
        std::vector<CBasicDoc::CMultiItem> items;
        items.reserve(HighlightStrings);
        for (int i = 0; i < HighlightStrings; ++i) {
            const std::string s = "word" + std::to_string(1000000 + i);
            items.push_back(CBasicDoc::CMultiItem{std::u16string(s.begin(), s.end()), u"x", ovFindReplaceCase});
        }
        arrays = std::make_unique<CBasicDoc::CMultiArrays>();
        arrays->Make(items, true, doc.FrameNumberLocale());
    }
    return *arrays;
}

/// Timed calls of each highlight row: 5, or `OV_HIGHLIGHT_CALLS` (1 to 100,000; for a profile).
int HighlightCalls()
{
    const char* text = std::getenv("OV_HIGHLIGHT_CALLS");
    const long calls = text ? std::strtol(text, nullptr, 10) : 5;
    return calls >= 1 && calls <= 100000 ? int(calls) : 5;
}

/// The batch highlight on `threads` workers (0: the machine's worker count as the core set
/// it). Fresh: the document's highlight is cleared before each timed call (outside the
/// timing), so each call takes a new heap and block, faults its pages in and frees nothing,
/// as a first batch highlight or one after another kind of highlight does. Again: the
/// previous batch highlight stays, so the call writes its group into the old block, as a
/// second ReplaceMulti highlight right after the first does.
void Highlight(benchmark::State& state, int threads, bool again)
{
    static CReplaceDoc doc(1, WordLine);
    CBasicDoc::CMultiArrays& arrays = HighlightArrays(doc);
    const int saved = g_nMaxThread;
    if (threads > 0)
        g_nMaxThread = threads;
    const std::string name = std::string(again ? "batch highlight again, " : "batch highlight, ") +
                             (threads == 1 ? "one thread" : "every worker");
    for (auto _ : state) {
        if (again && doc.m_aFindSimple[0].empty())
            doc.SetFindHiliteMultiCore(arrays.m_aReplace, arrays.m_aRegexItems, arrays.m_aNumRangeItems);
        else if (!again)
            doc.ClearFindHiliteState();
        Timed(state, name, [&] {
            doc.SetFindHiliteMultiCore(arrays.m_aReplace, arrays.m_aRegexItems, arrays.m_aNumRangeItems);
            return doc.m_aFindSimple[0].size() == size_t(HighlightStrings);
        });
    }
    doc.ClearFindHiliteState();
    g_nMaxThread = saved;
}

/// The 1,000 pairs "k0000" to "K0000" and on (back from "K" to "k" with reverse).
std::vector<CBasicDoc::CMultiItem> PairItems(bool reverse = false)
{
    std::vector<CBasicDoc::CMultiItem> items;
    for (int i = 0; i < Pairs; ++i) {
        char key[8], with[8];
        std::snprintf(key, sizeof key, "%c%04d", reverse ? 'K' : 'k', i);
        std::snprintf(with, sizeof with, "%c%04d", reverse ? 'k' : 'K', i);
        items.push_back(CBasicDoc::CMultiItem{std::u16string(key, key + 5), std::u16string(with, with + 5),
                                              ovFindReplaceCase});
    }
    return items;
}

void ReplaceMultiCommand(benchmark::State& state)
{
    const std::vector<CBasicDoc::CMultiItem> items = PairItems();
    for (auto _ : state) {
        state.PauseTiming();
        CReplaceDoc& doc = FreshDoc(g_nBatchLines, KeyLine);
        CPane pane(doc);
        state.ResumeTiming();
        int64_t count = 0;
        if (!Timed(state, "ReplaceMulti, 1,000 pairs", [&] {
                return pane.view.ReplaceMulti(items, Flags, &count) == 0;
            }))
            return state.SkipWithError("nothing was replaced");
    }
}

void ReplaceMultiCore(benchmark::State& state)
{
    const std::vector<CBasicDoc::CMultiItem> items = PairItems();
    for (auto _ : state) {
        state.PauseTiming();
        CReplaceDoc& doc = FreshDoc(g_nBatchLines, KeyLine);
        CViewData data;
        CViewCore core;
        core.m_pDoc = &doc;
        core.m_pData = &data;
        CNullViewHooks hooks;
        CBasicDoc::CMultiArrays arrays;
        arrays.Make(items, true, doc.FrameNumberLocale());
        state.ResumeTiming();
        int64_t count = 0;
        uint64_t reserved = 0;
        int32_t threads = 0;
        if (!Timed(state, "ReplaceDocMFCore alone, lists made", [&] {
                return core.ReplaceDocMFCore(hooks, arrays.m_aReplace, Flags, count, reserved, threads,
                                             &arrays.m_aRegexItems, &arrays.m_aNumRangeItems) == 0;
            }))
            return state.SkipWithError("nothing was replaced");
    }
}

/// The pairs' ratios ReplaceMulti / ReplaceDocMFCore.
std::vector<double>& PairRatios()
{
    static std::vector<double> ratios;
    return ratios;
}

/// ReplaceMulti and ReplaceDocMFCore in turns over one document (OV_MULTI_PAIRS pairs,
/// default 6; each pair's first batch is the command's in even pairs and the core's in odd
/// ones), each batch undoing the one before it ("k" to "K", then back), each from an empty
/// history: the median of the pairs' ratios, which the load of the machine and the state
/// of the memory a fresh document leaves move less than the best of each row.
void ReplaceMultiPairs(benchmark::State& state)
{
    const char* text = std::getenv("OV_MULTI_PAIRS");
    const long pairs = std::clamp(text ? std::strtol(text, nullptr, 10) : 6L, 1L, 1000L);
    const std::vector<CBasicDoc::CMultiItem> batches[2] = {PairItems(false), PairItems(true)};
    CBasicDoc::CMultiArrays arrays[2];
    CReplaceDoc& doc = FreshDoc(g_nBatchLines, KeyLine);
    for (int b = 0; b < 2; ++b)
        arrays[b].Make(batches[b], true, doc.FrameNumberLocale());
    CPane pane(doc);
    CViewData data;
    CViewCore core;
    core.m_pDoc = &doc;
    core.m_pData = &data;
    CNullViewHooks hooks;
    int next = 0;
    // One batch, timed: the command's or the core's with its lists made beforehand.
    const auto run = [&](bool command) {
        const int b = next;
        next = 1 - next;
        doc.ClearUndoHistory();
        int64_t count = 0;
        const auto t0 = std::chrono::steady_clock::now();
        int status = 0;
        if (command) {
            status = pane.view.ReplaceMulti(batches[b], Flags, &count);
        } else {
            uint64_t reserved = 0;
            int32_t threads = 0;
            status = core.ReplaceDocMFCore(hooks, arrays[b].m_aReplace, Flags, count, reserved, threads,
                                           &arrays[b].m_aRegexItems, &arrays[b].m_aNumRangeItems);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return status != 0 || count == 0 ? -1.0 : seconds;
    };
    for (auto _ : state)
        if (!ov::bench::RunPairsInTurns(state, pairs, run, PairRatios()))
            return state.SkipWithError("a batch replaced nothing");
}

void PrintTable()
{
    using ov::bench::BestWall;
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    std::printf("ReplaceAll / CBasicDoc::ReplaceAll %.3f (aim <= 1.02); sed %.2f s\n",
                Ratio(BestWall("ReplaceAll, alpha by ALPHA"), BestWall("CBasicDoc::ReplaceAll alone")),
                BestWall("peer: LC_ALL=C sed s/alpha/ALPHA/g"));
    std::printf("batch highlight of 300,000 strings, fresh block: %.1f ms on every worker (aim <= 30), %.2fx "
                "one thread (aim >= 4)\n",
                BestWall("batch highlight, every worker") * 1000,
                Ratio(BestWall("batch highlight, one thread"), BestWall("batch highlight, every worker")));
    std::printf("batch highlight of 300,000 strings, highlighted again: %.1f ms on every worker, %.2fx one "
                "thread (reported)\n",
                BestWall("batch highlight again, every worker") * 1000,
                Ratio(BestWall("batch highlight again, one thread"), BestWall("batch highlight again, every worker")));
    std::printf("ReplaceMulti / ReplaceDocMFCore %.3f (aim <= 1.05); median of %zu pairs in turns %.3f\n",
                Ratio(BestWall("ReplaceMulti, 1,000 pairs"), BestWall("ReplaceDocMFCore alone, lists made")),
                PairRatios().size(), ov::bench::Median(PairRatios()));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    ov::bench::TakeCountOption(argc, argv, "--batch-lines", g_nBatchLines);
    const auto add = [](const std::string& name, auto fn) { ov::bench::AddTimedRow(name, fn); };
    add("ReplaceAll/document", ReplaceAllDocument);
    add("ReplaceAll/command", ReplaceAllCommand);
    add("ReplaceAll/sed", Sed);
    // The highlight rows: fresh then again, one thread then every worker, five timed calls
    // each (`OV_HIGHLIGHT_CALLS`), the best of each compared.
    for (const bool again : {false, true})
        for (const int threads : {1, 0})
            benchmark::RegisterBenchmark((std::string("Highlight/") + (again ? "again_" : "") +
                                          (threads == 1 ? "one_thread" : "every_worker"))
                                             .c_str(),
                                         Highlight, threads, again)
                ->UseManualTime()
                ->Iterations(HighlightCalls())
                ->Unit(benchmark::kMillisecond);
    add("ReplaceMulti/core", ReplaceMultiCore);
    add("ReplaceMulti/command", ReplaceMultiCommand);
    benchmark::RegisterBenchmark("ReplaceMulti/pairs", ReplaceMultiPairs)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
