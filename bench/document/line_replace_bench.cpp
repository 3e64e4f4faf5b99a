// The whole-line routines of the replace engine on one thread, each beside its peer in the
// same run: FastReplaceInLineMatchCase of an 8-unit literal (on 1 line in 1,000 and on
// every line, without and with undo records) and ReplaceInLineIgnoreCase with whole words
// beside a loop of wmemstr and std::u16string::append building the same lines;
// FindAllInLineFuzzy with one edit allowed beside FindAllInLineMatchCase on the same lines;
// FindAllInLineNumRange over lines holding three numbers (reported alone); the ranged
// matchers and rewriter with the range set to the whole line beside their whole-line
// routines; ReplaceInCellsMatchCase over lines of 8 quoted cells, range of two cells,
// beside the cell scan plus building the new cell with std::u16string::append;
// ExtractAllInLineIgnoreCase into an in-memory job beside FindAllInLineIgnoreCase plus
// appending the matched texts to a std::u16string; FindAllInLineIgnoreCase with whole
// words, an ASCII and a Cyrillic find, its case forms made once for the search beside
// made for every line.
//
// --lines N sets the lines (default 2,000,000 lines of about 100 units; 10,000,000 is the
// size of the aims). Inputs come from fixed seeds and are built outside the timing; one run
// per case (--benchmark_repetitions for more). The counters prove that both sides of a pair
// did the same work.

#include "bench/support/bench_main.h"
#include "core/document/doc_core.h"
#include "core/csv/scan.h"
#include "core/document/find/extract_info.h"
#include "core/document/replace/line/cells.h"
#include "core/document/replace/line/line_extract.h"
#include "core/document/replace/line/line_find.h"
#include "core/document/replace/line/line_replace.h"
#include "core/document/replace/line/ranged_find.h"
#include "core/document/replace/line/ranged_replace.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_flags.h"
#include "core/search/find_units.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

int64_t g_nLines = 2000000;
const char16_t* const Needle = u"qzneedle";
const char16_t* const Replacement = u"QZ-NEEDLE";

/// Lines of about 100 letters and spaces; one line in `every` holds the needle as a word;
/// with numbers, three two-digit numbers a line.
struct CText {
    std::u16string units;
    std::vector<size_t> starts;  ///< line starts, one past the end last
};

CText MakeText(int64_t every, bool numbers)
{
    CText t;
    std::mt19937_64 rng(152 + uint64_t(every));
    t.units.reserve(size_t(g_nLines) * 102);
    for (int64_t y = 0; y < g_nLines; ++y) {
        t.starts.push_back(t.units.size());
        const int len = 90 + int(rng() % 21);
        const int at = y % every == 0 ? int(rng() % 80) : -1;
        for (int i = 0; i < len; ++i) {
            if (i == at) {
                // A word of its own, so that whole-word runs replace it too.
                t.units += u" ";
                t.units += Needle;
                t.units += u" ";
                continue;
            }
            if (numbers && (i == 7 || i == 40 || i == 73)) {
                const char16_t digits[] = {u' ', char16_t(u'1' + rng() % 9), char16_t(u'0' + rng() % 10), u' ', 0};
                t.units += digits;
                continue;
            }
            t.units += rng() % 6 == 0 ? u' ' : char16_t(u'a' + rng() % 26);
        }
    }
    t.starts.push_back(t.units.size());
    return t;
}

const CText& Text(int64_t every)
{
    static const CText sparse = MakeText(1000, false);
    static const CText dense = MakeText(1, false);
    return every == 1 ? dense : sparse;
}

const CText& NumberText()
{
    static const CText text = MakeText(1000, true);
    return text;
}

/// Calls fn(args) for every line of text with a fresh line block.
template <class TFn>
int64_t EachLine(const CText& text, CLineArgs& a, TFn&& fn)
{
    int64_t hits = 0;
    for (int64_t y = 0; y < g_nLines; ++y) {
        a.pText = text.units.data() + text.starts[size_t(y)];
        a.nLen = int64_t(text.starts[size_t(y) + 1] - text.starts[size_t(y)]);
        a.nLine = y;
        hits += fn(a);
    }
    return hits;
}

struct CRun {
    CDocCore doc;
    CHistoryList history;
    CHistoryHeap heap;
    CLineBuf out, lower;
    int64_t lineLen = 0;
    int32_t bound = -1;
    std::vector<CRange> ranges;
    CLineArgs a;
    CRun(const char16_t* find, uint64_t flags, bool undo)
    {
        a.pDoc = &doc;
        a.pOut = &out;
        a.pHistory = undo ? &history : nullptr;
        a.pFind = find;
        a.nFindLen = int32_t(std::char_traits<char16_t>::length(find));
        a.pReplace = Replacement;
        a.nReplaceLen = int32_t(std::char_traits<char16_t>::length(Replacement));
        a.pBound = &bound;
        a.nFlags = flags;
        a.pLineLen = &lineLen;
        a.pLower = &lower;
        a.pHeap = &heap;
    }
};

void Report(benchmark::State& state, const CText& text, int64_t hits)
{
    state.SetBytesProcessed(state.iterations() * int64_t(text.units.size()) * 2);
    state.counters["hits"] = double(hits);
}

/// args: 1 in every lines holds the needle; undo records (0, 1).
void BM_FastReplaceInLineMatchCase(benchmark::State& state)
{
    const CText& text = Text(state.range(0));
    CRun run(Needle, ovFindReplaceCase, state.range(1) != 0);
    int64_t hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run.history.Clear();
        // As the drivers do: the undo entries of the zone's lines are reserved at once.
        run.history.m_nPendingReserve = uint64_t(g_nLines);
        state.ResumeTiming();
        hits = EachLine(text, run.a, [&](CLineArgs& a) {
            a.pLineLen = &run.lineLen;
            run.lineLen = a.nLen;
            const int32_t k = FastReplaceInLineMatchCase(a);
            benchmark::DoNotOptimize(run.out.m_p);
            return k;
        });
    }
    Report(state, text, hits);
    state.counters["undo"] = double(run.history.Size());
}

void BM_ReplaceInLineIgnoreCaseWholeWord(benchmark::State& state)
{
    const CText& text = Text(state.range(0));
    CRun run(u"QZNEEDLE", ovFindReplaceOnlyWord, false);
    int64_t hits = 0;
    for (auto _ : state) {
        hits = EachLine(text, run.a, [&](CLineArgs& a) {
            run.lineLen = a.nLen;
            const int32_t k = ReplaceInLineIgnoreCase(a);
            benchmark::DoNotOptimize(run.out.m_p);
            return k;
        });
    }
    Report(state, text, hits);
}

/// The reference: the needle found with wmemstr, each changed line built with
/// std::u16string::append.
void BM_Reference_wmemstrAppend(benchmark::State& state)
{
    const CText& text = Text(state.range(0));
    const int n = int(std::char_traits<char16_t>::length(Needle));
    std::u16string out;
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int64_t y = 0; y < g_nLines; ++y) {
            const char16_t* p = text.units.data() + text.starts[size_t(y)];
            const char16_t* q = text.units.data() + text.starts[size_t(y) + 1];
            const char16_t* from = p;
            out.clear();
            while (const char16_t* m = wmemstr(from, q, Needle, n)) {
                out.append(from, size_t(m - from));
                out.append(Replacement);
                from = m + n;
                ++hits;
            }
            if (from != p) {
                out.append(from, size_t(q - from));
                benchmark::DoNotOptimize(out.data());
            }
        }
    }
    Report(state, text, hits);
}

void BM_FindAllInLineMatchCase(benchmark::State& state)
{
    const CText& text = Text(state.range(0));
    CRun run(Needle, ovFindReplaceCase | ovFindNext, false);
    int64_t hits = 0;
    for (auto _ : state)
        hits = EachLine(text, run.a, [](CLineArgs& a) { return FindAllInLineMatchCase(a); });
    Report(state, text, hits);
}

void BM_FindAllInLineFuzzy(benchmark::State& state)
{
    const CText& text = Text(state.range(0));
    const CFuzzyCore saved = g_HostFuzzy;
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = 85;
    g_HostFuzzy.m_nMaxEditDist = 1;
    CFuzzyFind find;
    g_HostFuzzy.SetFind(&find, Needle, 8, true);
    CRun run(Needle, ovFindReplaceCase | ovFindNext, false);
    run.a.pFuzzy = &find;
    int64_t hits = 0;
    for (auto _ : state)
        hits = EachLine(text, run.a, [](CLineArgs& a) { return FindAllInLineFuzzy(a); });
    Report(state, text, hits);
    state.counters["edits"] = double(find.m_nMaxEdit);
    g_HostFuzzy = saved;
}

void BM_FindAllInLineNumRange(benchmark::State& state)
{
    const CText& text = NumberText();
    CNumRange range;
    range.ParseStringChars(u"[20,60]", u'.', 0, 0);
    CRun run(u"[20,60]", ovFindNext | ovFindSelectAll, false);
    run.a.pNumRange = &range;
    run.a.pRanges = &run.ranges;
    int64_t hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run.ranges.clear();
        state.ResumeTiming();
        hits = EachLine(text, run.a, [](CLineArgs& a) { return FindAllInLineNumRange(a); });
    }
    Report(state, text, hits);
}

/// The ranged routines over the whole line (start 0, bound -1): arg 1 in every lines; the
/// routine (0 find all match case, 1 rewrite ignore case whole words, 2 fuzzy find all;
/// 10, 11, 12 their whole-line routines through the same loop).
void BM_RangedWholeLine(benchmark::State& state)
{
    const CText& text = Text(state.range(0));
    const int which = int(state.range(1));
    const CFuzzyCore saved = g_HostFuzzy;
    g_HostFuzzy.m_nFlags = 0x4000;
    g_HostFuzzy.m_nPercent = 85;
    g_HostFuzzy.m_nMaxEditDist = 1;
    CFuzzyFind find;
    g_HostFuzzy.SetFind(&find, Needle, 8, true);
    CRun run(which % 10 == 1 ? u"QZNEEDLE" : Needle,
             which % 10 == 1 ? ovFindReplaceOnlyWord : ovFindReplaceCase | ovFindNext, false);
    run.a.pFuzzy = &find;
    int64_t hits = 0;
    for (auto _ : state) {
        hits = EachLine(text, run.a, [&](CLineArgs& a) {
            run.bound = -1;
            run.lineLen = a.nLen;
            using PFN = int32_t (*)(const CLineArgs&);
            static constexpr PFN Routines[] = {RangedFindAllInLineMatchCase, RangedReplaceInLineIgnoreCase,
                                               RangedFindAllInLineFuzzy,     FindAllInLineMatchCase,
                                               ReplaceInLineIgnoreCase,      FindAllInLineFuzzy};
            const int32_t k = Routines[which % 10 + (which >= 10 ? 3 : 0)](a);
            benchmark::DoNotOptimize(run.out.m_p);
            return k;
        });
    }
    Report(state, text, hits);
    g_HostFuzzy = saved;
}

/// Lines of 8 quoted cells of 6 to 14 letters; one in three holds the needle in cell 3.
const CText& CsvText()
{
    static const CText text = [] {
        CText t;
        std::mt19937_64 rng(8);
        t.units.reserve(size_t(g_nLines) * 96);
        for (int64_t y = 0; y < g_nLines; ++y) {
            t.starts.push_back(t.units.size());
            for (int c = 0; c < 8; ++c) {
                if (c)
                    t.units += u',';
                t.units += u'"';
                if (c == 3 && y % 3 == 0)
                    t.units += Needle;
                for (int i = 6 + int(rng() % 9); i > 0; --i)
                    t.units += char16_t(u'a' + rng() % 26);
                t.units += u'"';
            }
        }
        t.starts.push_back(t.units.size());
        return t;
    }();
    return text;
}

/// The range of cells 2 and 3 of a line, as the cell workers take it.
bool CellRange(const CSV* mode, const char16_t* p, int64_t n, int32_t& start, int32_t& end)
{
    int32_t len = 0;
    start = GetColumnRangeQuoted(mode, p, int32_t(n), 2, 3, &len, false, nullptr, nullptr, nullptr);
    end = start + len;
    return start >= 0;
}

void BM_ReplaceInCellsMatchCase(benchmark::State& state)
{
    const CText& text = CsvText();
    CRun run(Needle, ovFindReplaceCase, false);
    run.doc.m_nCsvMode = 1;
    const CSV* mode = GetSVFromMode(1);
    std::u16string cellText(size_t(0x4000020), u'\0');
    run.a.pCellText = cellText.data();
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int64_t y = 0; y < g_nLines; ++y) {
            CLineArgs& a = run.a;
            a.pText = text.units.data() + text.starts[size_t(y)];
            a.nLen = int64_t(text.starts[size_t(y) + 1] - text.starts[size_t(y)]);
            a.nLine = y;
            int32_t start = 0;
            if (!CellRange(mode, a.pText, a.nLen, start, run.bound))
                continue;
            a.nStart = start;
            run.lineLen = a.nLen;
            hits += ReplaceInCellsMatchCase(a);
            benchmark::DoNotOptimize(run.out.m_p);
        }
    }
    Report(state, text, hits);
}

/// The reference: the same cell scan, the needle found in the range with wmemstr, the new
/// cell and the rebuilt line made with std::u16string::append.
void BM_Reference_CellScanAppend(benchmark::State& state)
{
    const CText& text = CsvText();
    const CSV* mode = GetSVFromMode(1);
    const int n = int(std::char_traits<char16_t>::length(Needle));
    std::u16string cell, line;
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int64_t y = 0; y < g_nLines; ++y) {
            const char16_t* p = text.units.data() + text.starts[size_t(y)];
            const int64_t len = int64_t(text.starts[size_t(y) + 1] - text.starts[size_t(y)]);
            int32_t start = 0, end = 0;
            if (!CellRange(mode, p, len, start, end))
                continue;
            cell.clear();
            for (const char16_t* from = p + start; const char16_t* m = wmemstr(from, p + end, Needle, n);
                 from = m + n) {
                cell.append(m, size_t(n));
                ++hits;
            }
            line.clear();
            line.append(p, size_t(end));
            line.append(u",");
            line.append(cell);
            line.append(p + end, size_t(len - end));
            benchmark::DoNotOptimize(line.data());
        }
    }
    Report(state, text, hits);
}

void BM_ExtractAllInLineIgnoreCase(benchmark::State& state)
{
    const CText& text = Text(1);
    CRun run(u"qzneedle", 0, false);
    CExtractInfo job;
    job.m_nKind = ExtractMatchedOnly;
    job.m_bToString = 1;
    run.a.pExtract = &job;
    int64_t hits = 0;
    for (auto _ : state) {
        job.m_strOutput.clear();
        hits = EachLine(text, run.a, [](CLineArgs& a) { return ExtractAllInLineIgnoreCase(a); });
    }
    Report(state, text, hits);
    state.counters["units"] = double(job.m_strOutput.size());
}

/// The reference: the matcher, then the matched texts appended to a string.
void BM_Reference_FindAllAppend(benchmark::State& state)
{
    const CText& text = Text(1);
    CRun run(u"qzneedle", ovFindSelectAll, false);
    run.a.pRanges = &run.ranges;
    std::u16string out;
    int64_t hits = 0;
    for (auto _ : state) {
        out.clear();
        hits = EachLine(text, run.a, [&](CLineArgs& a) {
            run.ranges.clear();
            const int32_t k = FindAllInLineIgnoreCase(a);
            for (const CRange& r : run.ranges) {
                out.append(a.pText + r.xStart, size_t(r.xEnd - r.xStart));
                out.append(u"\r\n");
            }
            return k;
        });
    }
    Report(state, text, hits);
    state.counters["units"] = double(out.size());
}

/// FindAllInLineIgnoreCase with whole words. args: 1 in every lines holds the needle; the
/// find text (0: the ASCII needle, 1: eight Cyrillic letters); the capital partners made
/// once for the search as the drivers pass them (1) or by the routine for every line (0),
/// each beside the other in the same run.
void BM_FindAllInLineIgnoreCaseWholeWordForms(benchmark::State& state)
{
    const CText& text = Text(state.range(0));
    const char16_t* find = state.range(1) == 0 ? Needle : u"\u0438\u0433\u043B\u0430\u0438\u0433\u043B\u0430";
    std::u16string lower, partners;
    ov::MakeFindCaseForms(find, lower, partners);
    CRun run(lower.c_str(), ovFindReplaceOnlyWord | ovFindNext, false);
    run.a.pFindPartners = state.range(2) != 0 ? partners.c_str() : nullptr;
    int64_t hits = 0;
    for (auto _ : state)
        hits = EachLine(text, run.a, [](CLineArgs& a) { return FindAllInLineIgnoreCase(a); });
    Report(state, text, hits);
}

void Register()
{
    for (const int64_t every : {1000, 1}) {
        benchmark::RegisterBenchmark("BM_FastReplaceInLineMatchCase", BM_FastReplaceInLineMatchCase)
            ->Args({every, 0})
            ->Args({every, 1});
        benchmark::RegisterBenchmark("BM_ReplaceInLineIgnoreCaseWholeWord", BM_ReplaceInLineIgnoreCaseWholeWord)
            ->Arg(every);
        benchmark::RegisterBenchmark("BM_Reference_wmemstrAppend", BM_Reference_wmemstrAppend)->Arg(every);
        benchmark::RegisterBenchmark("BM_FindAllInLineMatchCase", BM_FindAllInLineMatchCase)->Arg(every);
        benchmark::RegisterBenchmark("BM_FindAllInLineFuzzy", BM_FindAllInLineFuzzy)->Arg(every);
        benchmark::RegisterBenchmark("BM_FindAllInLineIgnoreCaseWholeWordForms",
                                     BM_FindAllInLineIgnoreCaseWholeWordForms)
            ->Args({every, 0, 1})
            ->Args({every, 0, 0})
            ->Args({every, 1, 1})
            ->Args({every, 1, 0});
        benchmark::RegisterBenchmark("BM_RangedWholeLine", BM_RangedWholeLine)
            ->Args({every, 0})
            ->Args({every, 10})
            ->Args({every, 1})
            ->Args({every, 11})
            ->Args({every, 2})
            ->Args({every, 12});
    }
    benchmark::RegisterBenchmark("BM_ReplaceInCellsMatchCase", BM_ReplaceInCellsMatchCase);
    benchmark::RegisterBenchmark("BM_Reference_CellScanAppend", BM_Reference_CellScanAppend);
    benchmark::RegisterBenchmark("BM_ExtractAllInLineIgnoreCase", BM_ExtractAllInLineIgnoreCase);
    benchmark::RegisterBenchmark("BM_Reference_FindAllAppend", BM_Reference_FindAllAppend);
    benchmark::RegisterBenchmark("BM_FindAllInLineNumRange", BM_FindAllInLineNumRange);
}

}  // namespace

int main(int argc, char** argv)
{
    ov::bench::TakeCountOption(argc, argv, "--lines", g_nLines);
    Register();
    return ov::bench::RunWithCore(argc, argv);
}
