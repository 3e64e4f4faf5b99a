// Converting the selection through the view over a document in memory (fixed seed): N lines
// of ten words. Upper case of the whole text as one selection against the document's
// conversion plus the frame's old-text copy alone, with `LC_ALL=C tr a-z A-Z` over the same
// text as the reference; 100,000 selections on distinct lines (one pass) against the
// document's conversion of the same array alone; 10,000 selections two to a line (one by
// one) against 10,000 on distinct lines of the same text (one pass); indenting every line
// against the document's conversion with the indent id alone, and the Undo of that indent
// beside the Undo of the same indent recorded with its old text (the road before the indent
// record). Every case builds its document and selections outside the timing; the undo
// steps are dropped between iterations. The indent rows run one after the other on one
// document that each indent and unindent leaves laid out a little differently, so the view's
// row meets the blocks as the conversion's row left them: Indent/pairs times the two in
// turns (OV_INDENT_PAIRS pairs, default 6; the view's first in even pairs), each on the
// document as the turn before left it, and prints the median of the pairs' ratios. The
// selection rows count the minor page faults of each call ("faults", every thread's).
// Sels/pairs times the 100,000 selections in turns (OV_SELS_PAIRS pairs, default 21; the
// view's first in even pairs): one pair is the view's conversion of the array and the
// document's conversion of the same array alone, each turn on the text put back to lower
// case with an empty history and a fresh copy of the array; one untimed turn of each side
// comes first, so both meet the process's allocator warmed alike. It prints the median of
// the pairs' ratios and of the view's extra time (view less conversion alone, per pair).
//
//   convert_view_bench [--lines N] [benchmark options]     (default 10,700,000 lines, ~749 MB)

#include "bench/support/bench_files.h"
#include "bench/support/bench_main.h"
#include "bench/support/letter_lines.h"
#include "bench/support/median.h"
#include "bench/support/null_view_hooks.h"
#include "bench/support/pairs_in_turns.h"
#include "bench/support/timed_rows.h"
#include "core/document/basic_doc.h"
#include "core/document/range_rewrite.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/customize_info.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/view/view_core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

using ov::bench::Timed;

int64_t g_nLines = 10'700'000;
constexpr uint32_t Upper = 1, Lower = 0, Indent = 14;
constexpr int64_t SelsOnePass = 100'000;
constexpr int64_t SelsOneByOne = 10'000;

struct CConvertConfig {
    CConvertConfig()
    {
        ov::MakeDefaultCustomizeInfo(-1, m_config.m_CustomizeInfo);
        m_config.m_CustomizeInfo.m_bWordWrap = false;
    }
    CConfigCore m_config;
};

/// A document object in memory holding the corpus (LF line ends), not wrapped.
class CConvertDoc : private CConvertConfig, public CBasicDoc {
public:
    CConvertDoc() : CBasicDoc(&m_config, nullptr) {}
    void Fill(const std::vector<std::string>& lines)
    {
        m_nRestrictTop = m_nRestrictBottom = -1;
        ov::bench::FillAsciiLines(*this, lines);
        ReCalcPos(true, 0, -1, false);
    }
};

struct CCorpus {
    std::unique_ptr<CConvertDoc> doc;
    std::string path;
};

CCorpus& Corpus()
{
    static CCorpus c;
    if (c.doc)
        return c;
    c.doc = std::make_unique<CConvertDoc>();
    c.path = (ov::bench::ScratchFolder() / "convert_view.txt").string();
    std::ofstream out(c.path, std::ios::binary);
    std::mt19937_64 rng(91);
    static const char* const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "elit", "sed", "tempor", "magna"};
    std::vector<std::string> lines;
    lines.reserve(size_t(g_nLines));
    for (int64_t y = 0; y < g_nLines; ++y) {
        std::string line;
        for (int w = 0; w < 10; ++w) {
            if (w)
                line += ' ';
            line += words[rng() % 9];
        }
        out << line << '\n';
        lines.push_back(std::move(line));
    }
    c.doc->Fill(lines);
    return c;
}

/// The pane's view core over the corpus with hooks that do nothing.
struct CPane {
    CPane()
    {
        core.m_pDoc = Corpus().doc.get();
        core.m_pData = &data;
    }
    ~CPane() { delete data.m_pSelArray; }
    CViewData data;
    CViewCore core;
    CNullViewHooks hooks;
};

CPointU DocEnd(CDocCore& doc)
{
    const int64_t last = doc.GetLineCount() - 1;
    return {doc.GetLineLength(last, true), last};
}

/// The process's minor page faults so far (every thread).
int64_t MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_minflt);
}

/// Runs Timed(state, name, body) and adds the call's minor page faults (every thread's)
/// to the row's "faults" counter, which shows their mean over the row's iterations.
template <class TBody>
bool TimedCountingFaults(benchmark::State& state, const std::string& name, TBody&& body)
{
    const int64_t before = MinorFaults();
    const bool ok = Timed(state, name, body);
    benchmark::Counter& faults = state.counters["faults"];
    faults.value += double(MinorFaults() - before);
    faults.flags = benchmark::Counter::kAvgIterations;
    return ok;
}

/// Puts the text back to lower case and drops the history, outside the timing.
void Reset(CDocCore& doc)
{
    CProgressDlg progress;
    CPointU end = DocEnd(doc);
    long changed = 0;
    doc.DoConvert1(&progress, {0, 0}, end, Lower, nullptr, nullptr, &changed, {-1, -1}, {-1, -1}, nullptr, nullptr,
                   0, nullptr);
    doc.ClearUndoHistory();
    doc.GetEditState().m_bNewUndoGroup = true;
}

/// One selection a line on n lines spread over the document, bottom-first; two a line
/// (words 2 and 5) when twoALine.
std::vector<CSel> Selections(int64_t n, bool twoALine)
{
    std::vector<CSel> sels;
    const int64_t lines = twoALine ? n / 2 : n;
    const int64_t step = std::max<int64_t>(1, g_nLines / lines);
    for (int64_t k = lines - 1; k >= 0; --k) {
        const int64_t y = k * step;
        if (twoALine)
            sels.push_back(MakeSel({20, y}, {30, y}, {30, y}));
        sels.push_back(MakeSel({0, y}, {10, y}, {10, y}));
    }
    return sels;
}

void Peer(benchmark::State& state)
{
    const std::string command = "LC_ALL=C tr a-z A-Z < '" + Corpus().path + "' > /dev/null";
    for (auto _ : state)
        if (!ov::bench::TimedCommand(state, "peer: LC_ALL=C tr a-z A-Z", command))
            return state.SkipWithError("tr failed");
}

/// The document's conversion of the whole text plus the frame's old-text copy.
void WholeEngine(benchmark::State& state)
{
    CDocCore& doc = *Corpus().doc;
    for (auto _ : state) {
        state.PauseTiming();
        Reset(doc);
        state.ResumeTiming();
        ov::HRESULT status = 0;
        const bool done = Timed(state, "whole text: conversion + old-text copy", [&] {
            CRangeRewrite rewrite(doc, 0, doc.GetLineCount() - 1);
            if (rewrite.Begin() != 0)
                return false;
            CProgressDlg progress;
            CPointU end = DocEnd(doc);
            long changed = 0;
            status = doc.DoConvert1(&progress, {0, 0}, end, Upper, nullptr, nullptr, &changed, {-1, -1}, {-1, -1},
                                    nullptr, nullptr, 0, nullptr);
            rewrite.Finish(status, changed);
            return status == 0;
        });
        if (!done)
            return state.SkipWithError("the old text was not kept or the conversion failed");
    }
}

void WholeView(benchmark::State& state)
{
    CDocCore& doc = *Corpus().doc;
    for (auto _ : state) {
        state.PauseTiming();
        Reset(doc);
        CPane pane;
        pane.data.m_bSel = 1;
        pane.data.m_ptSelStart = {0, 0};
        pane.data.m_ptSelEnd = DocEnd(doc);
        state.ResumeTiming();
        Timed(state, "whole text: view", [&] {
            int32_t value = 1;
            return pane.core.Convert1Core(pane.hooks, Upper, nullptr, &value, nullptr, nullptr, 0, nullptr) == 0;
        });
    }
}

void SelsEngine(benchmark::State& state)
{
    CDocCore& doc = *Corpus().doc;
    const std::vector<CSel> made = Selections(SelsOnePass, false);
    for (auto _ : state) {
        state.PauseTiming();
        Reset(doc);
        std::vector<CSel> sels = made;
        state.ResumeTiming();
        TimedCountingFaults(state, "100,000 selections: conversion alone", [&] {
            CProgressDlg progress;
            CPointU end = SelEnd(sels.front());
            long changed = 0;
            return doc.DoConvert1(&progress, SelStart(sels.back()), end, Upper, nullptr, nullptr, &changed, {-1, -1},
                                  {-1, -1}, &sels, nullptr, 0, nullptr) == 0;
        });
    }
}

void SelsView(benchmark::State& state, int64_t count, bool twoALine, const char* name)
{
    CDocCore& doc = *Corpus().doc;
    const std::vector<CSel> made = Selections(count, twoALine);
    for (auto _ : state) {
        state.PauseTiming();
        Reset(doc);
        CPane pane;
        pane.data.m_pSelArray = new std::vector<CSel>(made);
        pane.data.m_bSel = 1;
        state.ResumeTiming();
        TimedCountingFaults(state, name, [&] {
            int32_t value = 1;
            return pane.core.Convert1Core(pane.hooks, Upper, nullptr, &value, nullptr, nullptr, 0, nullptr) == 0;
        });
    }
}

void IndentEngine(benchmark::State& state)
{
    CDocCore& doc = *Corpus().doc;
    const int64_t lines = std::min<int64_t>(1'000'000, doc.GetLineCount());
    for (auto _ : state) {
        state.PauseTiming();
        Reset(doc);
        state.ResumeTiming();
        Timed(state, "indent 1,000,000 lines: conversion alone", [&] {
            CProgressDlg progress;
            CPointU end{0, lines};
            long changed = 0;
            return doc.DoConvert1(&progress, {0, 0}, end, Indent, nullptr, nullptr, &changed, {-1, -1}, {-1, -1},
                                  nullptr, nullptr, 0, nullptr) == 0;
        });
        state.PauseTiming();
        // The indentation goes again for the next iteration.
        CProgressDlg progress;
        CPointU end{0, lines};
        long changed = 0;
        doc.DoConvert1(&progress, {0, 0}, end, 15, nullptr, nullptr, &changed, {-1, -1}, {-1, -1}, nullptr, nullptr,
                       0, nullptr);
        state.ResumeTiming();
    }
}

/// The view's indent of 1,000,000 lines, or (undo) the Undo of that indent: its record
/// takes the indentation off again and leaves for Redo the record that puts it back; with
/// oldText the indent keeps its old text instead and the Undo puts that back (the peer of
/// the record).
void IndentView(benchmark::State& state, bool undo, bool oldText)
{
    CDocCore& doc = *Corpus().doc;
    const int64_t lines = std::min<int64_t>(1'000'000, doc.GetLineCount());
    for (auto _ : state) {
        state.PauseTiming();
        Reset(doc);
        CPane pane;
        pane.data.m_bSel = 1;
        pane.data.m_ptSelStart = {0, 0};
        pane.data.m_ptSelEnd = {0, lines};
        const auto indent = [&] {
            int32_t value = 0;
            return pane.core.Convert1Core(pane.hooks, Indent, nullptr, &value, nullptr, nullptr, 0, nullptr) == 0;
        };
        CRangeRewrite::SetIndentKeepsOldTextForTest(oldText);
        const bool indented = undo && indent();
        CRangeRewrite::SetIndentKeepsOldTextForTest(false);
        state.ResumeTiming();
        if (undo) {
            const char* name =
                oldText ? "indent 1,000,000 lines: undo of the old text" : "indent 1,000,000 lines: undo";
            Timed(state, name, [&] {
                CPointU caret{0, 0}, selStart{-1, -1}, selEnd{-1, -1};
                bool box = false, line = false, keep = false, refresh = false, column = false, cells = false,
                     cellEdit = false;
                std::vector<CSel>* sels = nullptr;
                return indented && doc.UndoRedo(caret, false, selStart, selEnd, box, line, sels, true, keep, false,
                                                refresh, column, cells, cellEdit);
            });
            continue;
        }
        Timed(state, "indent 1,000,000 lines: view", indent);
        state.PauseTiming();
        CProgressDlg progress;
        CPointU end{0, lines};
        long changed = 0;
        doc.DoConvert1(&progress, {0, 0}, end, 15, nullptr, nullptr, &changed, {-1, -1}, {-1, -1}, nullptr, nullptr,
                       0, nullptr);
        state.ResumeTiming();
    }
}

/// The ratios view / conversion alone of the 100,000 selections' pairs, and each pair's
/// view time less the conversion's (seconds).
std::vector<double>& SelsPairRatios()
{
    static std::vector<double> ratios;
    return ratios;
}
std::vector<double>& SelsPairExtras()
{
    static std::vector<double> extras;
    return extras;
}
/// Every timed turn's seconds of the pairs: the conversion's alone [0], the view's [1].
std::vector<double> (&SelsPairTimes())[2]
{
    static std::vector<double> times[2];
    return times;
}

/// The view's conversion of the 100,000 selections and the document's conversion of the
/// same array alone in turns (OV_SELS_PAIRS pairs, default 21; the view's first in even
/// pairs). Each turn starts from the text put back to lower case, an empty history and a
/// fresh copy of the same array (outside the timing); one turn of each side runs before the
/// pairs untimed, so that neither pays the first conversion of the process (its page faults
/// of new room) alone.
void SelsPairs(benchmark::State& state)
{
    CDocCore& doc = *Corpus().doc;
    const std::vector<CSel> made = Selections(SelsOnePass, false);
    const char* text = std::getenv("OV_SELS_PAIRS");
    const long pairs = std::clamp(text ? std::strtol(text, nullptr, 10) : 21L, 1L, 1000L);
    std::vector<double>(&times)[2] = SelsPairTimes();
    const auto run = [&](bool view) {
        Reset(doc);
        CPane pane;
        std::vector<CSel> sels = made;
        if (view) {
            pane.data.m_pSelArray = new std::vector<CSel>(made);
            pane.data.m_bSel = 1;
        }
        CProgressDlg progress;
        CPointU end = SelEnd(sels.front());
        long changed = 0;
        int32_t value = 1;
        const auto t0 = std::chrono::steady_clock::now();
        const bool done =
            view ? pane.core.Convert1Core(pane.hooks, Upper, nullptr, &value, nullptr, nullptr, 0, nullptr) == 0
                 : doc.DoConvert1(&progress, SelStart(sels.back()), end, Upper, nullptr, nullptr, &changed, {-1, -1},
                                  {-1, -1}, &sels, nullptr, 0, nullptr) == 0;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        times[view ? 1 : 0].push_back(took);
        return done ? took : -1.0;
    };
    if (run(true) < 0 || run(false) < 0)
        return state.SkipWithError("a conversion of the selections failed");
    times[0].clear();
    times[1].clear();
    for (auto _ : state)
        if (!ov::bench::RunPairsInTurns(state, pairs, run, SelsPairRatios()))
            return state.SkipWithError("a conversion of the selections failed");
    // Each pair timed one turn of each side.
    for (size_t k = 0; k < times[0].size() && k < times[1].size(); ++k)
        SelsPairExtras().push_back(times[1][k] - times[0][k]);
    Reset(doc);
}

/// The ratios view / conversion alone of the indent pairs.
std::vector<double>& IndentPairRatios()
{
    static std::vector<double> ratios;
    return ratios;
}

/// The view's indent of 1,000,000 lines and the conversion's alone in turns, each followed
/// by the same unindent (outside the timing) and from an empty history.
void IndentPairs(benchmark::State& state)
{
    CDocCore& doc = *Corpus().doc;
    const int64_t lines = std::min<int64_t>(1'000'000, doc.GetLineCount());
    const char* text = std::getenv("OV_INDENT_PAIRS");
    const long pairs = std::clamp(text ? std::strtol(text, nullptr, 10) : 6L, 1L, 1000L);
    Reset(doc);
    const auto run = [&](bool view) {
        doc.ClearUndoHistory();
        doc.GetEditState().m_bNewUndoGroup = true;
        CPane pane;
        pane.data.m_bSel = 1;
        pane.data.m_ptSelStart = {0, 0};
        pane.data.m_ptSelEnd = {0, lines};
        CProgressDlg progress;
        CPointU end{0, lines};
        long changed = 0;
        const auto t0 = std::chrono::steady_clock::now();
        int32_t value = 0;
        const bool done =
            view ? pane.core.Convert1Core(pane.hooks, Indent, nullptr, &value, nullptr, nullptr, 0, nullptr) == 0
                 : doc.DoConvert1(&progress, {0, 0}, end, Indent, nullptr, nullptr, &changed, {-1, -1}, {-1, -1},
                                  nullptr, nullptr, 0, nullptr) == 0;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The indentation goes again for the next turn.
        CProgressDlg again;
        CPointU back{0, lines};
        doc.DoConvert1(&again, {0, 0}, back, 15, nullptr, nullptr, &changed, {-1, -1}, {-1, -1}, nullptr, nullptr, 0,
                       nullptr);
        return done ? seconds : -1.0;
    };
    for (auto _ : state)
        if (!ov::bench::RunPairsInTurns(state, pairs, run, IndentPairRatios()))
            return state.SkipWithError("an indent failed");
    doc.ClearUndoHistory();
}

double BestWall(const std::string& name)
{
    const auto& rows = ov::bench::TimedRows();
    const auto it = rows.find(name);
    return it == rows.end() ? 0 : it->second.wall;
}

void PrintTable()
{
    using ov::bench::Ratio;
    ov::bench::PrintTimedRows();
    std::printf("whole text: view / (conversion + copy) %.3f (aim <= 1.05); conversion + copy / tr %.2f\n",
                Ratio(BestWall("whole text: view"), BestWall("whole text: conversion + old-text copy")),
                Ratio(BestWall("whole text: conversion + old-text copy"), BestWall("peer: LC_ALL=C tr a-z A-Z")));
    std::printf("100,000 selections: view / conversion alone %.3f (aim <= 1.1)\n",
                Ratio(BestWall("100,000 selections: view"), BestWall("100,000 selections: conversion alone")));
    if (!SelsPairRatios().empty()) {
        std::vector<double> extras = SelsPairExtras();
        for (double& e : extras)
            e *= 1e6;
        std::printf("100,000 selections in turns: view / conversion alone, median of %zu pairs %.3f (aim <= 1.1); "
                    "the view's extra, median %.0f us\n",
                    SelsPairRatios().size(), ov::bench::Median(SelsPairRatios()), ov::bench::Median(extras));
        std::printf("100,000 selections in turns: median turn of the view %.3f ms, of the conversion alone %.3f ms\n",
                    ov::bench::Median(SelsPairTimes()[1]) * 1e3, ov::bench::Median(SelsPairTimes()[0]) * 1e3);
    }
    std::printf("10,000 selections two a line / one pass %.3f (aim <= 2)\n",
                Ratio(BestWall("10,000 selections two a line: view"), BestWall("10,000 selections one a line: view")));
    std::printf("indent 1,000,000 lines: view / conversion alone %.3f (aim <= 1.1)\n",
                Ratio(BestWall("indent 1,000,000 lines: view"), BestWall("indent 1,000,000 lines: conversion alone")));
    if (!IndentPairRatios().empty())
        std::printf("indent 1,000,000 lines in turns: view / conversion alone, median of %zu pairs %.3f (aim <= 1.1)\n",
                    IndentPairRatios().size(), ov::bench::Median(IndentPairRatios()));
    std::printf("indent 1,000,000 lines: undo / conversion alone %.3f (no aim)\n",
                Ratio(BestWall("indent 1,000,000 lines: undo"), BestWall("indent 1,000,000 lines: conversion alone")));
    std::printf("indent 1,000,000 lines: undo of the record / undo of the old text %.3f (no aim)\n",
                Ratio(BestWall("indent 1,000,000 lines: undo"),
                      BestWall("indent 1,000,000 lines: undo of the old text")));
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    // The whole text is kept for undo, as the aims count its copy.
    g_HostSettings.m_nMaxUndoSize = 0xFFFFFFFFu;
    const auto add = [](const std::string& name, auto fn, auto... args) { ov::bench::AddTimedRow(name, fn, args...); };
    add("Peer/tr", Peer);
    add("Whole/engine", WholeEngine);
    add("Whole/view", WholeView);
    add("Sels/engine", SelsEngine);
    add("Sels/view", SelsView, SelsOnePass, false, "100,000 selections: view");
    add("Sels/view_10000", SelsView, SelsOneByOne, false, "10,000 selections one a line: view");
    add("Sels/one_by_one", SelsView, SelsOneByOne, true, "10,000 selections two a line: view");
    benchmark::RegisterBenchmark("Sels/pairs", SelsPairs)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    add("Indent/engine", IndentEngine);
    add("Indent/view", IndentView, false, false);
    add("Indent/undo", IndentView, true, false);
    add("Indent/undo_old_text", IndentView, true, true);
    benchmark::RegisterBenchmark("Indent/pairs", IndentPairs)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    const int rc = ov::bench::RunWithCore(argc, argv);
    PrintTable();
    return rc;
}
