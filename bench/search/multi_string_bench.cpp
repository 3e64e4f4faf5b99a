// Lines holding any of several literals, counted by stepping the multi-string find loops
// forward (each run from column 0 of the line after the previous match) over a document
// opened into memory, beside `rg -c -F -e a -e b -e c` (and `-i`, and `-f list` with 100
// literals) on the page-cached file.
//
// Corpus: a fixed-seed UTF-8 file of ASCII words, about 100 bytes a line, each of the three
// literals "needle42", "Straße" and "qzxwvy" on one line in 3,000. The default size is
// 1 GiB; `--size MIB` changes it. The loops run on 1 and 15 workers (`--threads N` adds a
// count). The 100-literal list is the three and 97 words of 5 to 8 letters the corpus does
// not hold. Every run checks its count against rg's; a table at the end gives the times and
// the ratios. Extraction: the first million lines marked found written into a new document,
// beside copying their text into a vector of strings.
//
// The batch find of a document (`CDocCore::FindMultiSimpleCore`, one call forward from line
// 0) over the comma-separated benchmark file of the range benchmarks (bench/support/
// range_csv.h, `--size` as above) with one last line that alone holds the items: three plain
// items beside `rg -c -F -e .. -e .. -e ..`, and three plain items, an expression and an
// integer range beside `rg -c` with the same alternation, on 1 and 15 workers. The replace
// matcher `ReplaceMultiNextRegexAt` steps through `--texts N` (default 1,000,000) seeded
// texts of 100 units with 200 mixed items, beside a naive matcher that tries every item at
// every position. Times are wall and process CPU (all threads, or the peer's).
//
// The batch find of a document when no item occurs: the 20 literals "needle10" ...
// "needle29" (match case) searched forward from line 0 over the generated log of the app's
// find benchmarks (tools/ovdoc, `--size` as above) opened into memory, the whole document
// scanned, beside `rg -n -m1 -F -f` of the same list (also printing nothing), on 1 and 15
// workers and on the worker count of the settings. `--absent-only` runs these rows alone.

#include "bench/support/bench_files.h"
#include "bench/support/range_csv.h"
#include "core/document/basic_doc.h"
#include "core/document/find/extract_info.h"
#include "core/document/find/find_multi.h"
#include "core/document/str_line.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/multi/replace_multi.h"
#include "core/search/num_range.h"
#include "core/search/num_range_match.h"
#include "tools/ovdoc/roundtrip.h"

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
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

uint64_t g_nBytes = uint64_t(1) << 30;
std::vector<int> g_anThreads = {1, 15};
std::string g_strPath, g_strListPath;
const std::u16string Literals[3] = {u"needle42", u"Stra\u00DFe", u"qzxwvy"};
const char* const LiteralsUtf8[3] = {"needle42", "Stra\xC3\x9F" "e", "qzxwvy"};
std::vector<std::u16string> g_aHundred;

void Generate()
{
    g_strPath = (ov::bench::ScratchFolder() / "multi-string.txt").string();
    static const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                                        "hotel", "india", "juliet", "kilo", "lima", "mike", "november",
                                        "oscar", "papa", "quebec", "romeo", "sierra", "tango", "Uniform",
                                        "Victor", "whiskey", "xray", "yankee", "zulu", "needle", "Strasse"};
    std::mt19937_64 rng(90);
    std::ofstream out(g_strPath, std::ios::binary);
    std::string line, buffer;
    uint64_t written = 0;
    while (written < g_nBytes) {
        line.clear();
        while (line.size() < 92) {
            line += Words[rng() % std::size(Words)];
            line += ' ';
        }
        for (const char* literal : LiteralsUtf8)
            if (rng() % 3000 == 0)
                line.insert(rng() % line.size(), literal);
        line += '\n';
        buffer += line;
        written += line.size();
        if (buffer.size() > (1u << 24)) {
            out.write(buffer.data(), std::streamsize(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), std::streamsize(buffer.size()));

    // The 100-literal list: the three and 97 words the corpus does not hold (they use 'j' and
    // 'v' beside letters no corpus word joins so).
    g_aHundred.assign(Literals, Literals + 3);
    std::mt19937 words(7);
    while (g_aHundred.size() < 100) {
        std::u16string w = u"jv";
        for (int n = int(words() % 4) + 3; n > 0; --n)
            w += char16_t(u'a' + words() % 26);
        g_aHundred.push_back(w);
    }
    g_strListPath = (ov::bench::ScratchFolder() / "multi-string-list.txt").string();
    std::ofstream list(g_strListPath, std::ios::binary);
    list << "needle42\n" << LiteralsUtf8[1] << "\nqzxwvy\n";
    for (size_t i = 3; i < g_aHundred.size(); ++i)
        list << std::string(g_aHundred[i].begin(), g_aHundred[i].end()) << '\n';
}

std::unique_ptr<CBasicDoc> g_doc;

CBasicDoc& Document()
{
    if (!g_doc) {
        g_doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        g_doc->NewDocument(0);
        const std::u16string path(g_strPath.begin(), g_strPath.end());
        if (g_doc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
            std::fprintf(stderr, "multi_string_bench: opening %s failed\n", g_strPath.c_str());
    }
    return *g_doc;
}

struct CFigures {
    double seconds = 0;
    double cpu = -1;  ///< process CPU seconds (all threads), or the peer's; -1: not measured
    int64_t count = -1;
};

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}
std::map<std::string, CFigures> g_rows;

/// Matching lines: one run of the workers per match, from the line after it.
int64_t StepCount(CDocCore& doc, const ov::multi::CFindSimpleBatch& batch, int threads)
{
    CFindMultiData data;
    data.m_nFlags = ovFindNext;
    data.m_pFindLists = batch.m_aLists;
    // The quick test is made once for the batch.
    ov::multi::CFindMultiSkip skip;
    skip.Build(batch.m_aLists);
    data.m_pSkip = &skip;
    const int64_t end = doc.GetLineCount();
    int64_t count = 0, line = 0;
    while (line < end) {
        data.m_nFirstLine = line;
        data.m_nEndLine = end;
        data.m_nThreads = threads;
        if (RunFindMultiWorkers(&doc, data) != 0)
            break;
        ++count;
        line = data.m_nFoundLine + 1;
    }
    return count;
}

void BM_Multi(benchmark::State& state, std::string label, bool matchCase, bool hundred, int threads)
{
    CBasicDoc& doc = Document();
    std::vector<ov::multi::CFindSimpleItem> items;
    for (const std::u16string& literal : hundred ? g_aHundred : std::vector<std::u16string>(Literals, Literals + 3))
        items.push_back(ov::multi::CFindSimpleItem{literal, matchCase, false});
    ov::multi::CFindSimpleBatch batch;
    ov::multi::MakeFindSimpleBatch(items, batch);
    CFigures figures;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        figures.count = StepCount(doc, batch, threads);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(figures.seconds);
    }
    state.counters["lines"] = double(figures.count);
    g_rows[label] = figures;
}

/// A peer that prints a count (the number on its first line), or with printsLines the
/// matching lines themselves (the count of lines it printed, none allowed).
void PeerRun(benchmark::State& state, const std::string& label, const std::string& command, bool printsLines)
{
    CFigures figures;
    for (auto _ : state) {
        const double cpu = CpuSeconds(RUSAGE_CHILDREN);
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = ::popen(command.c_str(), "r");
        char buf[4096] = {};
        const bool read = pipe && std::fgets(buf, sizeof buf, pipe);
        int64_t lines = read ? 1 : 0;
        while (printsLines && read && std::fgets(buf, sizeof buf, pipe))
            ++lines;
        if (pipe)
            ::pclose(pipe);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
        state.SetIterationTime(figures.seconds);
        if (!pipe || (!read && !printsLines)) {
            state.SkipWithError("the peer printed nothing");
            return;
        }
        figures.count = printsLines ? lines : std::strtoll(buf, nullptr, 10);
    }
    state.counters["lines"] = double(figures.count);
    g_rows[label] = figures;
}

void BM_Peer(benchmark::State& state, std::string label, std::string command)
{
    PeerRun(state, label, command, false);
}

void BM_PeerLines(benchmark::State& state, std::string label, std::string command)
{
    PeerRun(state, label, command, true);
}

/// Extraction of the first million lines (all of them when fewer), marked found, into a new
/// document (kind "line only"), beside copying the same lines' text into a vector of strings.
constexpr int64_t ExtractLines = 1000000;

void BM_Extract(benchmark::State& state, std::string label, bool copyOnly)
{
    CBasicDoc& doc = Document();
    const int64_t lines = std::min<int64_t>(ExtractLines, doc.GetLineCount() - 1);
    for (int64_t i = 0; i < lines; ++i)
        doc.RecordAt(i)->m_byFlags |= LINE_FIND_MARK;
    CFigures figures;
    for (auto _ : state) {
        CBasicDoc dest(nullptr, nullptr);
        dest.NewDocument(0);
        std::vector<std::u16string> copy;
        const auto start = std::chrono::steady_clock::now();
        if (copyOnly) {
            copy.reserve(size_t(lines));
            for (int64_t i = 0; i < lines; ++i) {
                const CStrLine* rec = doc.RecordAt(i);
                if (rec->m_byFlags & LINE_FIND_MARK)
                    copy.emplace_back(rec->GetText() ? rec->GetText() : u"", size_t(rec->GetLength()));
            }
            figures.count = int64_t(copy.size());
        } else {
            CMyHeap<char16_t, 4u, 16ul> heap;
            CExtractInfo info;
            info.m_pHeap = &heap;
            info.SetOutputOptions(0x2000000, 0, 0, 0, nullptr, 0);
            info.StartDestDoc(&dest);
            info.ExtractFoundLines(&doc, ExtractFound);
            info.AppendDestLastLine();
            figures.count = dest.GetLineCount() - 1;
        }
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(figures.seconds);
    }
    for (int64_t i = 0; i < lines; ++i)
        doc.RecordAt(i)->m_byFlags &= uint8_t(~LINE_FIND_MARK);
    state.counters["lines"] = double(figures.count);
    g_rows[label] = figures;
}

template <class... TArgs>
void Add(const std::string& name, TArgs... args)
{
    benchmark::RegisterBenchmark(name.c_str(), args...)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void Register()
{
    ov::bench::RunQuiet({"cat", g_strPath});
    for (const int threads : g_anThreads) {
        const std::string t = " threads " + std::to_string(threads);
        Add("multi/case/3" + t, BM_Multi, "multi case 3" + t, true, false, threads);
        Add("multi/nocase/3" + t, BM_Multi, "multi nocase 3" + t, false, false, threads);
        Add("multi/case/100" + t, BM_Multi, "multi case 100" + t, true, true, threads);
    }
    // The copy first: each run then starts with memory the one before gave back.
    Add("extract/copy", BM_Extract, "extract copy", true);
    Add("extract/document", BM_Extract, "extract document", false);
    Add("extract/copy/again", BM_Extract, "extract copy again", true);
    if (!ov::bench::HaveProgram("rg"))
        return;
    const std::string file = " '" + g_strPath + "'";
    std::string three;
    for (const char* literal : LiteralsUtf8)
        three += std::string(" -e '") + literal + "'";
    Add("peer/rg/3", BM_Peer, "rg 3", "rg -c -F" + three + file);
    Add("peer/rg/3/j1", BM_Peer, "rg -j1 3", "rg -j1 -c -F" + three + file);
    Add("peer/rg-i/3", BM_Peer, "rg -i 3", "rg -i -c -F" + three + file);
    Add("peer/rg/100", BM_Peer, "rg 100", "rg -c -F -f '" + g_strListPath + "'" + file);
    Add("peer/rg/100/j1", BM_Peer, "rg -j1 100", "rg -j1 -c -F -f '" + g_strListPath + "'" + file);
}

// ---- The batch find of a document and the replace matcher ------------------------------------

std::string g_strCorePath;
const std::u16string CoreLiterals[3] = {u"qzxwvy", u"Stra\u00DFe", u"jvkq"};
const char* const CoreLiteralsUtf8[3] = {"qzxwvy", "Stra\xC3\x9F" "e", "jvkq"};
/// The expression and the integer range of the second batch, and the same five as one
/// alternation for rg. Neither matches before the last line (the file's numbers are below
/// 17 million and its dates are yyyy-MM-dd).
const char16_t* const CoreRegex = u"zq[0-9]{3}x";
const char16_t* const CoreRange = u"[5000000000,5000000099]";
const char* const CoreAlternation = "qzxwvy|Stra\xC3\x9F" "e|jvkq|zq[0-9]{3}x|\\b50000000[0-9][0-9]\\b";
int64_t g_nTexts = 1000000;

void GenerateCore()
{
    g_strCorePath = (ov::bench::ScratchFolder() / "multi-core.csv").string();
    ov::bench::WriteRangeCsv(g_strCorePath, g_nBytes);
    std::ofstream out(g_strCorePath, std::ios::binary | std::ios::app);
    out << "last,qzxwvy,Stra\xC3\x9F" "e jvkq zq123x,5000000042\n";
}

std::unique_ptr<CBasicDoc> g_coreDoc;

CBasicDoc& CoreDocument()
{
    if (!g_coreDoc) {
        g_doc.reset();
        g_coreDoc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        g_coreDoc->NewDocument(0);
        const std::u16string path(g_strCorePath.begin(), g_strCorePath.end());
        if (g_coreDoc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
            std::fprintf(stderr, "multi_string_bench: opening %s failed\n", g_strCorePath.c_str());
    }
    return *g_coreDoc;
}

void BM_Core(benchmark::State& state, std::string label, bool withItems, int threads)
{
    CBasicDoc& doc = CoreDocument();
    std::vector<ov::multi::CFindSimpleItem> plain;
    for (const std::u16string& literal : CoreLiterals)
        plain.push_back(ov::multi::CFindSimpleItem{literal, true, false});
    ov::multi::CFindSimpleBatch batch;
    ov::multi::MakeFindSimpleBatch(plain, batch);
    std::vector<CRegex*> regexes;
    std::vector<CNumRange*> ranges;
    std::vector<CReplaceItem> regexItems, rangeItems;
    CNumRange range;
    const std::u16string regexText = CoreRegex, rangeText = CoreRange;
    if (withItems) {
        uint32_t status = 0;
        regexes.push_back(NewRegexItemHost(ovFindReplaceCase, regexText.c_str(), status));
        regexItems.push_back(CReplaceItem{regexText.data(), int32_t(regexText.size()), nullptr, 0, ovFindReplaceCase});
        const CNumberLocale locale = doc.FrameNumberLocale();
        range.ParseStringChars(rangeText.c_str(), locale.m_wchDec, locale.m_wchThousand, 0);
        ranges.push_back(&range);
        rangeItems.push_back(CReplaceItem{rangeText.data(), int32_t(rangeText.size()), nullptr, 0, 0});
    }
    const CFindMultiWorkerRule saved = g_FindMultiWorkerRule;
    g_FindMultiWorkerRule.m_nWorkers = threads;
    CFigures figures;
    for (auto _ : state) {
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        CPointU from{0, 0}, found{-1, -1};
        uint32_t length = 0;
        const ov::HRESULT status = doc.FindMultiSimpleCore(from, batch.m_aLists, ovFindNext, false, regexes, ranges,
                                                           &regexItems, &rangeItems, found, length);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
        state.SetIterationTime(figures.seconds);
        // One matching line, the file's last (the document's last line is the empty one
        // after its final line break), as rg counts it; -1 for anything else.
        figures.count = status == 0 && found.y == doc.GetLineCount() - 2 ? 1 : -1;
        if (figures.count < 0)
            std::fprintf(stderr, "multi_string_bench: status %x, line %lld of %lld\n", unsigned(status),
                         (long long)found.y, (long long)doc.GetLineCount());
    }
    g_FindMultiWorkerRule = saved;
    for (CRegex* regex : regexes)
        DeleteRegexHost(regex);
    state.counters["lines"] = double(figures.count);
    g_rows[label] = figures;
}

/// The replace batch of the matcher rows: 194 plain items in the four lists (words of 3 to
/// 8 letters, one in eight found in the texts), four expressions and two ranges.
struct CReplaceBench {
    ov::multi::CFindSimpleBatch find;
    std::vector<CReplaceSimple> lists[4];
    std::vector<CRegex*> regexes;
    std::vector<std::unique_ptr<CNumRange>> keep;
    std::vector<CNumRange*> ranges;
    std::vector<std::u16string> texts;
    std::u16string lowered;

    CReplaceBench()
    {
        std::mt19937 rng(125);
        std::vector<ov::multi::CFindSimpleItem> items;
        std::vector<std::u16string> words;
        while (items.size() < 194) {
            std::u16string w;
            for (int n = int(rng() % 6) + 3; n > 0; --n)
                w += char16_t(u'a' + rng() % 26);
            words.push_back(w);
            const unsigned list = rng() % 4;
            items.push_back(ov::multi::CFindSimpleItem{w, (list & 1) == 0, (list & 2) != 0});
        }
        ov::multi::MakeFindSimpleBatch(items, find);
        for (int i = 0; i < 4; ++i)
            for (const CFindSimple& e : find.m_aLists[i])
                lists[i].push_back(CReplaceSimple{e.m_pszFind, e.m_pszFind, e.m_nFind, e.m_nFind});
        for (const char16_t* pattern : {u"#[0-9]+", u"\\$[a-z]{2}\\b", u"(?i)zz+y", u"@@"}) {
            uint32_t status = 0;
            regexes.push_back(NewRegexItemHost(ovFindReplaceCase, pattern, status));
        }
        for (const char16_t* text : {u"[100,199]", u"10.0.0.0/8"}) {
            keep.push_back(std::make_unique<CNumRange>());
            keep.back()->ParseStringChars(text, u'.', u',', 0);
            ranges.push_back(keep.back().get());
        }
        // Texts of 100 units: filler words, spaces, numbers, now and then an item.
        texts.resize(size_t(g_nTexts));
        for (std::u16string& t : texts) {
            while (t.size() < 100) {
                const unsigned r = rng() % 16;
                if (r == 0)
                    t += words[rng() % words.size()];
                else if (r == 1)
                    t += u"#" + std::u16string(1, char16_t(u'0' + rng() % 10));
                else if (r == 2)
                    t += std::u16string(1, char16_t(u'1' + rng() % 9)) + u"5" + char16_t(u'0' + rng() % 10);
                else
                    for (int n = int(rng() % 7) + 2; n > 0; --n)
                        t += char16_t(u'a' + rng() % 26);
                t += u' ';
            }
            t.resize(100);
        }
        lowered.resize(100);
    }
    ~CReplaceBench()
    {
        for (CRegex* r : regexes)
            DeleteRegexHost(r);
    }
};

/// Every item at every position in the matcher's order, each plain item compared unit by
/// unit: the next match from start, as the matcher reports it.
int NaiveReplaceNext(const CReplaceBench& b, int32_t start, const char16_t* text, const char16_t* lower, int32_t n,
                     CMultiMatchPos& pos, CFindMultiSide& side)
{
    auto word = [](char16_t c) { return g_abBasicWordType[c] == 0; };
    for (int32_t p = start; p <= n; ++p) {
        const bool wordStart = p == 0 || (p < n && (!word(text[p - 1]) || !word(text[p])));
        for (int i = 0; i < 4; ++i) {
            if (i >= 2 && !wordStart)
                continue;
            const char16_t* t = (i & 1) ? lower : text;
            for (const CReplaceSimple& e : b.lists[i]) {
                if (p + e.m_nFind > n || std::memcmp(t + p, e.m_pszFind, size_t(e.m_nFind) * 2) != 0)
                    continue;
                const int32_t end = p + e.m_nFind;
                if (i >= 2 && !(end == n || !word(t[end]) || !word(t[end - 1])))
                    continue;
                pos = CMultiMatchPos{p, &e};
                return 0;
            }
        }
        for (size_t i = 0; i < b.ranges.size() && p < n; ++i) {
            const int32_t len = NumRangeStartsAt(*b.ranges[i], text, n, p);
            if (len >= 0) {
                pos = CMultiMatchPos{p, nullptr};
                side = CFindMultiSide{int32_t(i), len};
                return FindMultiNumRangeHit;
            }
        }
        for (size_t i = 0; i < b.regexes.size(); ++i) {
            const int32_t len = RegexStartsAt(*b.regexes[i], text, n, p);
            if (len >= 0) {
                pos = CMultiMatchPos{p, nullptr};
                side = CFindMultiSide{int32_t(i), len};
                return FindMultiRegexHit;
            }
        }
    }
    return 1;
}

std::unique_ptr<CReplaceBench> g_replace;

void BM_Replace(benchmark::State& state, std::string label, bool naive)
{
    if (!g_replace)
        g_replace = std::make_unique<CReplaceBench>();
    CReplaceBench& b = *g_replace;
    const int32_t shortest = MinReplaceItemLength(b.lists);
    CFigures figures;
    for (auto _ : state) {
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        int64_t matches = 0;
        for (const std::u16string& t : b.texts) {
            const int32_t n = int32_t(t.size());
            MakeLowerFast(t.data(), b.lowered.data(), long(n));
            int32_t from = 0;
            for (;;) {
                CMultiMatchPos pos;
                CFindMultiSide side;
                const int status = naive ? NaiveReplaceNext(b, from, t.data(), b.lowered.data(), n, pos, side)
                                         : ReplaceMultiNextRegexAt(from, t.data(), b.lowered.data(), n, b.lists, pos,
                                                                   shortest, &b.regexes, side, &b.ranges);
                if (status == 1)
                    break;
                ++matches;
                // As a replace kernel goes on: after the match, one unit on after an empty one.
                const int32_t len = status == 0 ? pos.m_pItem->m_nFind : side.m_nLen;
                from = pos.m_nPos + std::max(len, 1);
                if (from > n)
                    break;
            }
        }
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
        state.SetIterationTime(figures.seconds);
        figures.count = matches;
    }
    state.counters["matches"] = double(figures.count);
    g_rows[label] = figures;
}

void RegisterCore()
{
    GenerateCore();
    for (const int threads : g_anThreads) {
        const std::string t = " threads " + std::to_string(threads);
        Add("core/3" + t, BM_Core, "core 3" + t, false, threads);
        Add("core/3+regex+range" + t, BM_Core, "core 3+regex+range" + t, true, threads);
    }
    Add("replace/matcher", BM_Replace, "replace matcher", false);
    Add("replace/naive", BM_Replace, "replace naive", true);
    if (!ov::bench::HaveProgram("rg"))
        return;
    const std::string file = " '" + g_strCorePath + "'";
    std::string three;
    for (const char* literal : CoreLiteralsUtf8)
        three += std::string(" -e '") + literal + "'";
    Add("peer/rg-core/3", BM_Peer, "rg core 3", "rg -c -F" + three + file);
    Add("peer/rg-core/alternation", BM_Peer, "rg core alternation",
        std::string("rg -c '") + CoreAlternation + "'" + file);
}

// ---- The batch find of absent literals over the log ------------------------------------

std::string g_strLogPath, g_strNeedlesPath;
std::unique_ptr<CBasicDoc> g_logDoc;

void GenerateLog()
{
    g_strLogPath = (ov::bench::ScratchFolder() / "multi-absent.log").string();
    if (!ov::roundtrip::GenerateInput(g_strLogPath, ov::roundtrip::EInput::Log, g_nBytes))
        std::fprintf(stderr, "multi_string_bench: cannot write %s\n", g_strLogPath.c_str());
    g_strNeedlesPath = (ov::bench::ScratchFolder() / "multi-needles.txt").string();
    std::ofstream list(g_strNeedlesPath, std::ios::binary);
    for (int k = 10; k < 30; ++k)
        list << "needle" << k << '\n';
}

CBasicDoc& LogDocument()
{
    if (!g_logDoc) {
        g_doc.reset();
        g_coreDoc.reset();
        g_logDoc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        g_logDoc->NewDocument(0);
        const std::u16string path(g_strLogPath.begin(), g_strLogPath.end());
        if (g_logDoc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
            std::fprintf(stderr, "multi_string_bench: opening %s failed\n", g_strLogPath.c_str());
    }
    return *g_logDoc;
}

/// threads 0: the worker count of the settings (as the app runs it).
void BM_Absent(benchmark::State& state, std::string label, int threads)
{
    CBasicDoc& doc = LogDocument();
    std::vector<ov::multi::CFindSimpleItem> items;
    for (int k = 10; k < 30; ++k) {
        const std::string text = "needle" + std::to_string(k);
        items.push_back(ov::multi::CFindSimpleItem{std::u16string(text.begin(), text.end()), true, false});
    }
    ov::multi::CFindSimpleBatch batch;
    ov::multi::MakeFindSimpleBatch(items, batch);
    const std::vector<CRegex*> regexes;
    const std::vector<CNumRange*> ranges;
    const CFindMultiWorkerRule saved = g_FindMultiWorkerRule;
    g_FindMultiWorkerRule.m_nWorkers = threads;
    CFigures figures;
    for (auto _ : state) {
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        CPointU from{0, 0}, found{-1, -1};
        uint32_t length = 0;
        const ov::HRESULT status =
            doc.FindMultiSimpleCore(from, batch.m_aLists, ovFindNext, false, regexes, ranges, nullptr, nullptr, found,
                                    length);
        figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.cpu = CpuSeconds(RUSAGE_SELF) - cpu;
        state.SetIterationTime(figures.seconds);
        // Nothing found, as rg prints no line; -1 for anything else.
        figures.count = status == 1 ? 0 : -1;
        if (figures.count < 0)
            std::fprintf(stderr, "multi_string_bench: absent: status %x, line %lld\n", unsigned(status),
                         (long long)found.y);
    }
    g_FindMultiWorkerRule = saved;
    state.counters["lines"] = double(figures.count);
    g_rows[label] = figures;
}

void RegisterAbsent()
{
    GenerateLog();
    ov::bench::RunQuiet({"cat", g_strLogPath});
    // The peer runs first, between the engine's rows and after them.
    const bool rg = ov::bench::HaveProgram("rg");
    const std::string command = "rg -n -m1 -F -f '" + g_strNeedlesPath + "' '" + g_strLogPath + "'";
    if (rg)
        Add("peer/rg-absent/20", BM_PeerLines, "rg absent 20", command);
    std::vector<int> counts = g_anThreads;
    counts.push_back(0);
    for (const int threads : counts) {
        const std::string t = threads ? " threads " + std::to_string(threads) : " threads setting";
        for (int round = 0; round < 3; ++round)
            Add("absent/20" + t + " run " + std::to_string(round + 1), BM_Absent,
                "absent 20" + t + " run " + std::to_string(round + 1), threads);
    }
    if (rg)
        for (int round = 2; round <= 3; ++round)
            Add("peer/rg-absent/20 run " + std::to_string(round), BM_PeerLines,
                "rg absent 20 run " + std::to_string(round), command);
}

/// The engine's rows with the ratio to the peer of the same items (15 workers against rg,
/// 1 worker against rg -j1).
void PrintTable()
{
    std::printf("\n%-32s %9s %9s %11s %9s %9s\n", "run", "wall s", "CPU s", "count", "x peer", "x CPU");
    bool mismatch = false;
    for (const auto& [name, f] : g_rows) {
        std::string peer;
        if (name == "extract document")
            peer = "extract copy";
        if (name.rfind("multi", 0) == 0) {
            const bool one = name.find("threads 1") != std::string::npos &&
                             name.find("threads 15") == std::string::npos;
            const std::string items = name.find(" 100") != std::string::npos ? "100" : "3";
            peer = name.find("nocase") != std::string::npos ? "rg -i 3" : std::string(one ? "rg -j1 " : "rg ") + items;
        }
        if (name.rfind("core 3+", 0) == 0)
            peer = "rg core alternation";
        else if (name.rfind("core 3", 0) == 0)
            peer = "rg core 3";
        if (name == "replace naive")
            peer = "replace matcher";
        if (name.rfind("absent 20", 0) == 0)
            peer = "rg absent 20";
        const auto it = peer.empty() ? g_rows.end() : g_rows.find(peer);
        const double ratio = it != g_rows.end() && it->second.seconds > 0 ? f.seconds / it->second.seconds : 0;
        const double cpuRatio = it != g_rows.end() && it->second.cpu > 0 && f.cpu >= 0 ? f.cpu / it->second.cpu : 0;
        if (it != g_rows.end() && it->second.count != f.count && peer != "extract copy" && peer != "replace matcher")
            mismatch = true;
        std::printf("%-32s %9.3f %9.3f %11lld %9.2f %9.2f\n", name.c_str(), f.seconds, f.cpu, (long long)f.count, ratio,
                    cpuRatio);
    }
    std::printf(mismatch ? "COUNT MISMATCH: the loops' line counts differ from rg's\n"
                         : "counts: the loops and rg agree\n");
    // The replace rows: naive against the matcher (the aim is 2 or more), and one worker
    // against 15 of the batch find.
    for (const char* row : {"core 3", "core 3+regex+range"}) {
        const auto one = g_rows.find(std::string(row) + " threads 1");
        const auto many = g_rows.find(std::string(row) + " threads 15");
        if (one != g_rows.end() && many != g_rows.end() && many->second.seconds > 0)
            std::printf("%s: 1 worker / 15 workers %.2f wall\n", row, one->second.seconds / many->second.seconds);
    }
    // The absent rows: medians of three runs against the median of rg's three.
    auto median = [](const std::string& prefix) {
        std::vector<double> times;
        for (const auto& [name, f] : g_rows)
            if (name.rfind(prefix, 0) == 0 && f.count >= 0)
                times.push_back(f.seconds);
        std::sort(times.begin(), times.end());
        return times.empty() ? 0.0 : times[times.size() / 2];
    };
    const double rgAbsent = median("rg absent 20");
    for (const char* row : {"absent 20 threads 1 ", "absent 20 threads 15 ", "absent 20 threads setting "}) {
        const double engine = median(row);
        if (engine > 0 && rgAbsent > 0)
            std::printf("%smedian %.3f s, rg median %.3f s: %.2fx rg\n", row, engine, rgAbsent, engine / rgAbsent);
    }
    const auto matcher = g_rows.find("replace matcher");
    const auto naive = g_rows.find("replace naive");
    if (matcher != g_rows.end() && naive != g_rows.end()) {
        std::printf("replace: naive / matcher %.2f wall, %.2f CPU; matches %s\n",
                    naive->second.seconds / matcher->second.seconds, naive->second.cpu / matcher->second.cpu,
                    naive->second.count == matcher->second.count ? "agree" : "DIFFER");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    bool absentOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else if (std::strcmp(argv[i], "--texts") == 0 && i + 1 < argc)
            g_nTexts = std::strtoll(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            g_anThreads.push_back(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--absent-only") == 0)
            absentOnly = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    if (!absentOnly) {
        Generate();
        Register();
        RegisterCore();
    }
    RegisterAbsent();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_doc.reset();
    g_coreDoc.reset();
    g_logDoc.reset();
    g_replace.reset();
    PrintTable();
    for (const std::string* path : {&g_strCorePath, &g_strPath, &g_strListPath, &g_strLogPath, &g_strNeedlesPath})
        if (!path->empty())
            std::remove(path->c_str());
    return 0;
}
