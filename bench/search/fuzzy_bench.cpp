// The fuzzy line matchers over lines held in memory, beside the plain literal search of
// the same lines (wmemstr, the kernel the plain find loops run).
//
// Corpus: fixed-seed lines of ASCII words, about 100 units a line, 256 MiB of UTF-16 by
// default (`--size MIB` changes it); one line in 1,000 holds "needle42", one in 3,000 a
// one-edit variant "needle4X2" and one in 5,000 a two-edit variant "nedle4X2". Each run
// counts the lines with a match: forward (FuzzyFindInString from the line start) with 0,
// 1 and 2 allowed edits, backward (FuzzyFindInLine from the line end), and forward with
// width and kana folding on. A table at the end gives the times and the ratios to the plain
// search. `--dump PATH` writes the corpus (ASCII, one line a line) to PATH for a peer such
// as `tre-agrep -c -k needle42 PATH` (with -1 and -2 for edits) and runs nothing else.
// `--doc PATH` opens such a file as a document held in memory and adds the finds through
// the document (`CDocCore::FindStringLogical`, the scan loops), counting matching lines by
// repeated finds, the plain literal find of the same text as their reference.
// The long-line rows take one line of 40,000 units, "日本" again and again, with "ignore
// width" on (so the line is treated): every match of "本日" (19,999) through the filter's
// match list (`CDocCore::GetFilterMatch`) and through the find highlight
// (`CDocCore::CalcFindSub`), beside counting the same matches with the plain literal search.
// The candy rows take a line of 40,000 units of "candy " between two "and", "and" treated as
// "&", and find "&" under whole words once, passing over every "and" inside "candy": Find
// Next of the document (line/forward), Find Previous of the document (line/backward) and the
// range find backward (line/backward-range, the find bar's Shift+F3 road).

#include "core/document/basic_doc.h"
#include "core/document/colour/find_matchers.h"
#include "core/document/filter/filter_matches.h"
#include "core/runtime/config/char_range.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/config_core.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_string.h"
#include "core/search/fuzzy/fuzzy_find.h"

#include <benchmark/benchmark.h>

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

uint64_t g_nBytes = uint64_t(256) << 20;
std::u16string g_text;
std::vector<std::pair<size_t, size_t>> g_lines;  // offset, length

void Generate()
{
    static const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                                        "hotel", "india", "juliet", "kilo", "lima", "mike", "november",
                                        "oscar", "papa", "quebec", "romeo", "sierra", "tango", "uniform",
                                        "victor", "whiskey", "xray", "yankee", "zulu", "needle", "needle4"};
    std::mt19937_64 rng(42);
    const size_t units = g_nBytes / 2;
    g_text.reserve(units + 200);
    for (int64_t line = 0; g_text.size() < units; ++line) {
        const size_t start = g_text.size();
        while (g_text.size() - start < 100) {
            const char* w = Words[rng() % (sizeof(Words) / sizeof(Words[0]))];
            g_text.append(w, w + std::strlen(w));
            g_text.push_back(u' ');
        }
        const char* extra = line % 1000 == 7 ? "needle42" : line % 3000 == 11 ? "needle4X2" : line % 5000 == 13 ? "nedle4X2" : nullptr;
        if (extra)
            g_text.append(extra, extra + std::strlen(extra));
        g_lines.emplace_back(start, g_text.size() - start);
        g_text.push_back(u'\n');
    }
}

struct CRow {
    double seconds = 0;
    int64_t lines = 0;
};
std::map<std::string, CRow> g_rows;

CFuzzyCore Core(uint32_t flags, int maxEdits)
{
    CFuzzyCore core;
    core.m_nFlags = flags;
    core.m_nPercent = 0;
    core.m_nMaxEditDist = maxEdits;
    return core;
}

void Record(benchmark::State& state, const std::string& name, int64_t lines, double seconds)
{
    state.counters["lines"] = double(lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_text.size() * 2));
    CRow& row = g_rows[name];
    if (row.seconds == 0 || seconds < row.seconds)
        row = {seconds, lines};
}

void BM_Plain(benchmark::State& state)
{
    const std::u16string pattern = u"needle42";
    int64_t lines = 0;
    double best = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        lines = 0;
        for (const auto& [off, len] : g_lines)
            lines += wmemstr(g_text.data() + off, g_text.data() + off + len, pattern.data(), int(pattern.size())) != nullptr;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = best == 0 ? s : std::min(best, s);
        benchmark::DoNotOptimize(lines);
    }
    Record(state, "plain", lines, best);
}

void RunFuzzy(benchmark::State& state, const std::string& name, uint32_t flags, int edits, bool backward)
{
    const CFuzzyCore core = Core(flags, edits);
    CFuzzyFind find;
    core.SetFind(&find, u"needle42", 8, true);
    int64_t lines = 0;
    double best = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        lines = 0;
        for (const auto& [off, len] : g_lines) {
            const char16_t* first = g_text.data() + off;
            const char16_t* last = first + len;
            int n = 0;
            lines += (backward ? FuzzyFindInLine(core, last, first, last, find, &n, FuzzyFlagMatchCase)
                               : FuzzyFindInString(core, first, first, last, find, &n, FuzzyFlagMatchCase)) != nullptr;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = best == 0 ? s : std::min(best, s);
        benchmark::DoNotOptimize(lines);
    }
    Record(state, name, lines, best);
}

// ---- one long line of many matches --------------------------------------------------------

const std::u16string& LongLine()
{
    static const std::u16string line = [] {
        std::u16string s;
        for (int i = 0; i < 20000; ++i)
            s += u"\u65E5\u672C";
        return s;
    }();
    return line;
}

const std::u16string g_longPattern = u"\u672C\u65E5";

/// The plain literal count of the long line's matches, one after another.
void BM_LongLinePlain(benchmark::State& state)
{
    const std::u16string& line = LongLine();
    int64_t matches = 0;
    double best = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        matches = 0;
        const char16_t* end = line.data() + line.size();
        for (const char16_t* p = line.data(); (p = wmemstr(p, end, g_longPattern.data(), 2)) != nullptr; p += 2)
            ++matches;
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = best == 0 ? sec : std::min(best, sec);
        benchmark::DoNotOptimize(matches);
    }
    Record(state, "line/plain", matches, best);
}

/// The long line's matches through the filter's match list (highlight false) or the find
/// highlight (true), with "ignore width" on.
void RunLongLine(benchmark::State& state, bool highlight)
{
    const std::u16string& line = LongLine();
    std::u16string lower = line;
    MakeLowerFast(line.data(), lower.data(), long(line.size()));
    const CFuzzyCore saved = g_HostFuzzy;
    g_HostFuzzy = Core(0x4002, 0);
    CBasicDoc doc(nullptr, nullptr);
    CConfigCore config;
    CColorInfo& colours = config.m_ColorInfo;
    colours.m_adwTextColor.assign(120, 0x123456);
    colours.m_adwBackColor.assign(120, ColorInherit);
    colours.m_anAttr.assign(120, 0);
    const CFindHilite copy{g_longPattern, ovExFindFuzzy | ovFindReplaceCase};
    const int32_t n = int32_t(line.size());
    int64_t matches = 0;
    double best = 0;
    for (auto _ : state) {
        CFilterMatchList list;
        CColorArrayInfo info;
        info.m_pDoc = &doc;
        info.m_pColorInfo = &colours;
        info.m_nFrom = 0;
        info.m_nTo = n;
        info.m_adwColor.assign(line.size() + 12, 0);
        info.m_abFont.assign(line.size() + 12, 0);
        const auto t0 = std::chrono::steady_clock::now();
        if (highlight) {
            doc.CalcFindSub(&info, lower.data(), lower.data(), lower.data() + n, line.data(), n, copy, 4);
        } else {
            doc.GetFilterMatch(lower.data(), lower.data(), lower.data() + n, line.data(), n, &copy, &list, true);
        }
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = best == 0 ? sec : std::min(best, sec);
        matches = 0;
        if (highlight) {
            // Every match is two coloured units.
            for (int32_t i = 0; i < n; ++i)
                matches += (info.m_adwColor[size_t(i)] & 0xFF) != 0 ? 1 : 0;
            matches /= 2;
        } else {
            matches = int64_t(list.size());
        }
        benchmark::DoNotOptimize(matches);
    }
    g_HostFuzzy = saved;
    Record(state, highlight ? "line/highlight" : "line/filter", matches, best);
}

/// A line of 40,000 units: "and ", "candy " again and again, and "and", searched for "&" under
/// whole words with "and" treated as "&" (an item over several characters) and marks ignored:
/// every "and" inside "candy" is a candidate that is no whole word of the line.
const std::u16string& CandyLine()
{
    static const std::u16string line = [] {
        std::u16string s = u"and ";
        while (s.size() + 6 < 40000 - 3)
            s += u"candy ";
        return s + u"and";
    }();
    return line;
}

/// One find over the candy line passing over every candidate: Find Next of the document from
/// after the first "and" (forward), Find Previous of the document from before the last one
/// (backward), or the range find backward up to there (range: Shift+F3's road in the find bar).
void RunCandyLine(benchmark::State& state, const std::string& name, int kind)
{
    const std::u16string& line = CandyLine();
    const CFuzzyCore saved = g_HostFuzzy;
    g_HostFuzzy = Core(0x4001, 0);
    CStrCharRange ampersand;
    ampersand.Set(-1, -1, "", u"and", u"&", false, true);
    g_HostFuzzy.m_CCArray = {ampersand};
    CFuzzyFind find;
    g_HostFuzzy.SetFind(&find, u"&", 1, true);
    CBasicDoc doc(nullptr, nullptr);
    doc.NewDocument(0);
    CPointU at{0, 0};
    doc.InsertStringLogical(at, line.c_str(), false, false, false, 0, 0, {});
    const uint64_t flags = ovExFindFuzzy | ovFindReplaceCase | ovFindReplaceOnlyWord;
    const int32_t n = int32_t(line.size());
    int64_t found = 0;
    double best = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        CPointU s{-1, -1}, e{-1, -1};
        std::u16string replaced;
        // From after the first "and" forward, from before the last one backward.
        found = kind == 2 ? doc.FindScanRange(u"&", flags, CPointU{0, 0}, CPointU{n - 4, 0}, s, e) == 0
                          : doc.FindStringLogical(u"&", CPointU{kind == 0 ? 4 : n - 4, 0}, s, e, false,
                                                  flags | (kind == 0 ? ovFindNext : 0), replaced, nullptr, nullptr,
                                                  nullptr, 0, false, false, nullptr, nullptr, 0, &find) == 0;
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = best == 0 ? sec : std::min(best, sec);
        // The match is the "and" at the end (forward) or at the start (backward).
        if (found && s.x != (kind == 0 ? n - 3 : 0))
            found = -1;
        benchmark::DoNotOptimize(found);
    }
    g_HostFuzzy = saved;
    Record(state, name, found, best);
}

// ---- through the document ---------------------------------------------------------------

const char* g_docPath = nullptr;
std::unique_ptr<CBasicDoc> g_doc;

CBasicDoc* Document()
{
    if (!g_doc) {
        g_doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        g_doc->NewDocument(0);
        const std::string path = g_docPath;
        const std::u16string wide(path.begin(), path.end());
        if (g_doc->OpenFile(wide.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
            std::fprintf(stderr, "fuzzy_bench: opening %s failed\n", g_docPath);
    }
    return g_doc.get();
}

/// Matching lines by repeated finds: forward each from column 0 of the line after the hit,
/// backward each from column 0 of the hit's line. edits < 0: the plain literal find.
void RunDoc(benchmark::State& state, const std::string& name, int edits, bool backward)
{
    CDocCore& doc = *Document();
    const CFuzzyCore saved = g_HostFuzzy;
    g_HostFuzzy = Core(0x4000, std::max(edits, 0));
    CFuzzyFind find;
    g_HostFuzzy.SetFind(&find, u"needle42", 8, true);
    const uint64_t flags = (backward ? 0 : ovFindNext) | ovFindReplaceCase | (edits >= 0 ? ovExFindFuzzy : 0);
    int64_t lines = 0;
    double best = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        lines = 0;
        const int64_t count = doc.GetLineCount();
        CPointU start = backward ? CPointU{doc.RecordAt(count - 1)->GetLength(), count - 1} : CPointU{0, 0};
        std::u16string replaced;
        for (;;) {
            CPointU s, e;
            if (doc.FindStringLogical(u"needle42", start, s, e, false, flags, replaced, nullptr, nullptr, nullptr, 0,
                                      false, false, nullptr, nullptr, 0, edits >= 0 ? &find : nullptr) != 0)
                break;
            ++lines;
            if (backward ? s.y == 0 : s.y + 1 >= count)
                break;
            start = backward ? CPointU{0, s.y} : CPointU{0, s.y + 1};
        }
        const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = best == 0 ? sec : std::min(best, sec);
        benchmark::DoNotOptimize(lines);
    }
    g_HostFuzzy = saved;
    Record(state, name, lines, best);
}

void Register()
{
    if (g_docPath) {
        struct CDocKind {
            const char* name;
            int edits;
            bool backward;
        };
        const CDocKind docKinds[] = {{"doc/plain", -1, false},    {"doc/forward/0", 0, false},
                                     {"doc/forward/1", 1, false}, {"doc/forward/2", 2, false},
                                     {"doc/backward/0", 0, true}, {"doc/backward/1", 1, true}};
        for (const CDocKind& k : docKinds)
            benchmark::RegisterBenchmark(k.name, [k](benchmark::State& s) { RunDoc(s, k.name, k.edits, k.backward); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
    }
    benchmark::RegisterBenchmark("plain/needle42", BM_Plain)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("line/plain", BM_LongLinePlain)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("line/filter", [](benchmark::State& s) { RunLongLine(s, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("line/highlight", [](benchmark::State& s) { RunLongLine(s, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
    const std::pair<const char*, int> candy[] = {
        {"line/forward", 0}, {"line/backward", 1}, {"line/backward-range", 2}};
    for (const auto& [name, kind] : candy)
        benchmark::RegisterBenchmark(name,
                                     [name = name, kind = kind](benchmark::State& s) { RunCandyLine(s, name, kind); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
    struct CKind {
        const char* name;
        uint32_t flags;
        int edits;
        bool backward;
    };
    const CKind kinds[] = {{"forward/0", 0x4000, 0, false}, {"forward/1", 0x4000, 1, false},
                           {"forward/2", 0x4000, 2, false}, {"backward/0", 0x4000, 0, true},
                           {"backward/1", 0x4000, 1, true}, {"backward/2", 0x4000, 2, true},
                           {"treated/1", 0x400E, 1, false}};
    for (const CKind& k : kinds) {
        benchmark::RegisterBenchmark((std::string("fuzzy/") + k.name).c_str(),
                                     [k](benchmark::State& s) { RunFuzzy(s, k.name, k.flags, k.edits, k.backward); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

void PrintTable()
{
    const double plain = g_rows["plain"].seconds;
    std::printf("\n%-12s %10s %10s %8s\n", "kind", "seconds", "lines", "x plain");
    for (const auto& [name, row] : g_rows)
        std::printf("%-12s %10.3f %10lld %8.2f\n", name.c_str(), row.seconds, (long long)row.lines,
                    plain > 0 ? row.seconds / plain : 0.0);
    if (g_docPath) {
        const double docPlain = g_rows["doc/plain"].seconds;
        for (const char* k : {"doc/forward/0", "doc/forward/1", "doc/forward/2", "doc/backward/0", "doc/backward/1"})
            std::printf("%s / doc/plain: %.2f\n", k, docPlain > 0 ? g_rows[k].seconds / docPlain : 0.0);
    }
    const double linePlain = g_rows["line/plain"].seconds;
    for (const char* k : {"line/filter", "line/highlight", "line/forward", "line/backward", "line/backward-range"})
        std::printf("%s / line/plain: %.1f\n", k, linePlain > 0 ? g_rows[k].seconds / linePlain : 0.0);
    for (const char* e : {"0", "1", "2"}) {
        const double f = g_rows[std::string("forward/") + e].seconds;
        const double b = g_rows[std::string("backward/") + e].seconds;
        std::printf("backward / forward, %s edits: %.2f\n", e, f > 0 ? b / f : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    const char* dump = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            dump = argv[++i];
        else if (std::strcmp(argv[i], "--doc") == 0 && i + 1 < argc)
            g_docPath = argv[++i];
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    Generate();
    if (dump) {
        std::FILE* f = std::fopen(dump, "wb");
        if (!f)
            return 1;
        const std::string bytes(g_text.begin(), g_text.end());
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && written ? 0 : 1;
    }
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
