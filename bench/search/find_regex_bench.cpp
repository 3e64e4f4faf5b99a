// Matching-line counts of a regular expression over lines held in memory, one
// `FindRegexInString` per line, with the required-literal prefilter on and off, beside a plain
// per-line Oniguruma loop (the reference), the engine given each line as it is (the road
// before every search looked for lone high surrogates) and `rg -c` on the page-cached file; and a backward
// search per line from the last line to the only match of a document beside the forward one.
// The same through the document's find (`CDocCore::FindStringLogical`, repeated forward finds
// from the line after each hit, the prefilter on and off), its backward find from the end to
// the only match near the start beside the forward find to the only match near the end, and
// those whole-document finds with the candidate pre-scan off and on 1 ... 15 threads, beside a
// parallel read of every line (the memory-bound reference) and a pre-scan that stops in block 0;
// and the backward find over one long line beside the forward one (the ratio is printed).
//
// Corpus: a fixed-seed UTF-8 file of ASCII words and numbers, about 100 bytes a line, with
// "foo<digits>bar" on one line in 1,000 and "id=<digits>;" on one line in 200. The default
// size is 1 GiB; `--size MIB` changes it. The lines are held as UTF-16 in one block, and the
// file is opened as a document whose first and last lines get "zz12qq 123-4567x" (the only
// matches of the one-match patterns).

#include "bench/support/bench_files.h"
#include "core/document/basic_doc.h"
#include "core/document/find/find_args.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/psort/parallel_for.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/regex/detail/onig.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/regex/regex_subject.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_buffers.h"
#include "core/search/find_regex.h"
#include "core/search/regex_literal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

uint64_t g_nBytes = uint64_t(1) << 30;
std::string g_path;
std::u16string g_text;          // every line, without line ends
std::vector<int64_t> g_starts;  // start of each line in g_text, plus the end

void Generate()
{
    g_path = (ov::bench::ScratchFolder() / "find-regex.txt").string();
    static const char* const Words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
                                        "india", "juliet", "kilo", "lima", "mike", "foo", "bar", "id=", "555-12"};
    std::mt19937_64 rng(1234);
    std::ofstream out(g_path, std::ios::binary);
    std::string line, buffer;
    uint64_t written = 0;
    g_starts.push_back(0);
    while (written < g_nBytes) {
        line.clear();
        while (line.size() < 92) {
            line += Words[rng() % std::size(Words)];
            line += ' ';
        }
        if (rng() % 1000 == 0)
            line.insert(rng() % line.size(), "foo" + std::to_string(rng() % 100000) + "bar");
        if (rng() % 200 == 0)
            line.insert(rng() % line.size(), "id=" + std::to_string(rng() % 100000) + ";");
        for (char c : line)
            g_text.push_back(char16_t(c));
        g_starts.push_back(int64_t(g_text.size()));
        line += '\n';
        buffer += line;
        written += line.size();
        if (buffer.size() > (1u << 24)) {
            out.write(buffer.data(), std::streamsize(buffer.size()));
            buffer.clear();
        }
    }
    out.write(buffer.data(), std::streamsize(buffer.size()));
}

struct CFigures {
    double seconds = 0;
    int64_t count = -1;
};
std::map<std::string, CFigures> g_rows;

CRegex* Compile(const std::u16string& pattern)
{
    return NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo, pattern.c_str(), nullptr, false);
}

/// One search of the engine over [p, q) with the subject handed over as it is: the road
/// before every search looked for lone high surrogates (the peer of `ov::RegexSearch`).
bool EngineAsGiven(CRegex& regex, const char16_t* p, const char16_t* q)
{
    using namespace ov::regex_detail;
    const auto* start = reinterpret_cast<const OnigUChar*>(p);
    const auto* end = reinterpret_cast<const OnigUChar*>(q);
    return onig_search(RegexOf(regex.m_u16), start, end, start, end, RegionOf(regex.m_u16), ONIG_OPTION_NONE) >= 0;
}

/// Matching lines: one search per line; with a literal, lines without it are passed over.
/// reference 1: `ov::RegexSearch` per line; 2: the engine given each line as it is.
int64_t CountLines(CRegex* regex, const std::u16string& literal, int reference)
{
    int64_t count = 0;
    const int64_t lines = int64_t(g_starts.size()) - 1;
    for (int64_t i = 0; i < lines; ++i) {
        const char16_t* p = g_text.data() + g_starts[size_t(i)];
        const char16_t* q = g_text.data() + g_starts[size_t(i + 1)];
        if (!literal.empty() && !wmemstr(p, q, literal.data(), int(literal.size())))
            continue;
        if (reference == 2) {
            count += EngineAsGiven(*regex, p, q);
            continue;
        }
        if (reference) {
            count += ov::RegexSearch(*regex, p, q, p, false) != nullptr;
            continue;
        }
        const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
        count += FindRegexInString(regex, p, q, true, &ms, &me, &next, false, false, p, q, false);
    }
    return count;
}

void BM_Count(benchmark::State& state, std::string pattern8, std::string label, bool prefilter, int reference)
{
    const std::u16string pattern(pattern8.begin(), pattern8.end());
    CRegex* regex = Compile(pattern);
    const std::u16string literal = prefilter ? ov::GetRegexRequiredLiteral(pattern.c_str()) : std::u16string();
    CFigures f;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        f.count = CountLines(regex, literal, reference);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(f.seconds);
    }
    DeleteRegexHost(regex);
    state.counters["lines"] = double(f.count);
    g_rows[pattern8 + " " + label] = f;
}

/// The only match of the document: its last line gets a marker; backward from the end
/// reaches it at once, so the document's first line holds it instead and both directions
/// walk every line.
void BM_Direction(benchmark::State& state, bool forward)
{
    const std::u16string pattern = u"zz[0-9]+qq";
    CRegex* regex = Compile(pattern);
    const int64_t lines = int64_t(g_starts.size()) - 1;
    const int64_t target = forward ? lines - 1 : 0;
    std::u16string saved(g_text, size_t(g_starts[size_t(target)]), 6);
    std::memcpy(g_text.data() + g_starts[size_t(target)], u"zz12qq", 12);
    CFigures f;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        f.count = -1;
        for (int64_t k = 0; k < lines; ++k) {
            const int64_t i = forward ? k : lines - 1 - k;
            const char16_t* p = g_text.data() + g_starts[size_t(i)];
            const char16_t* q = g_text.data() + g_starts[size_t(i + 1)];
            const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
            if (FindRegexInString(regex, p, q, forward, &ms, &me, &next, false, false, p, q, false)) {
                f.count = i;
                break;
            }
        }
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(f.seconds);
    }
    std::memcpy(g_text.data() + g_starts[size_t(target)], saved.data(), 12);
    DeleteRegexHost(regex);
    g_rows[forward ? "one match forward" : "one match backward"] = f;
}

void BM_Peer(benchmark::State& state, std::string label, std::string command)
{
    CFigures f;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FILE* pipe = ::popen(command.c_str(), "r");
        char buf[64] = {};
        const bool read = pipe && std::fgets(buf, sizeof buf, pipe);
        if (pipe)
            ::pclose(pipe);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(f.seconds);
        if (!read) {
            state.SkipWithError("the peer printed nothing");
            return;
        }
        f.count = std::strtoll(buf, nullptr, 10);
    }
    g_rows[label] = f;
}

// ---- through the document ---------------------------------------------------------------

std::unique_ptr<CBasicDoc> g_doc;

/// The corpus opened as a document, its first and last lines holding the one-match text.
CBasicDoc& Document()
{
    if (!g_doc) {
        g_doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        g_doc->NewDocument(0);
        const std::u16string path(g_path.begin(), g_path.end());
        if (g_doc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
            std::fprintf(stderr, "find_regex_bench: opening %s failed\n", g_path.c_str());
        for (int64_t line : {int64_t(0), g_doc->GetLineCount() - 1}) {
            CPointU at{0, line};
            g_doc->InsertStringLogical(at, u"zz12qq 123-4567x ", false, false, false, 0, 0,
                                       CDocCore::CInsertOptions{});
        }
    }
    return *g_doc;
}

constexpr uint64_t FindCase = ovFindReplaceCase | ovFindReplaceRegExp;

/// Matching lines by repeated forward finds, each from column 0 of the line after the hit.
int64_t DocCountLines(CDocCore& doc, const std::u16string& pattern, CRegex* regex)
{
    int64_t count = 0;
    CPointU start{0, 0};
    std::u16string replaced;
    const int64_t lines = doc.GetLineCount();
    while (start.y < lines) {
        CPointU s, e;
        if (doc.FindStringLogical(pattern.c_str(), start, s, e, false, ovFindNext | FindCase, replaced, nullptr,
                                  nullptr, regex, 0, false, false, nullptr, nullptr, 0, nullptr) != 0)
            break;
        ++count;
        start = CPointU{0, s.y + 1};
    }
    return count;
}

void BM_DocCount(benchmark::State& state, std::string pattern8, bool prefilter, int threads)
{
    CBasicDoc& doc = Document();
    const std::u16string pattern(pattern8.begin(), pattern8.end());
    CRegex* regex = Compile(pattern);
    const int saved = g_nMaxThread;
    g_nMaxThread = threads;
    doc.m_findTuning.m_bRegexPrefilter = prefilter;
    CFigures f;
    for (auto _ : state) {
        doc.GetProgress()->Start(65536, 0, 0, false);
        const auto start = std::chrono::steady_clock::now();
        f.count = DocCountLines(doc, pattern, regex);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(f.seconds);
    }
    doc.m_findTuning.m_bRegexPrefilter = true;
    g_nMaxThread = saved;
    DeleteRegexHost(regex);
    state.counters["lines"] = double(f.count);
    g_rows[pattern8 + " doc " + (prefilter ? "prefilter" : "no-prefilter") + " threads " + std::to_string(threads)] =
        f;
}

int64_t JumpOff(CDocCore*, int64_t, int64_t, const char16_t*, int64_t, const char16_t*, uint64_t, bool)
{
    return -2;
}

/// One timed find per iteration from start; the found line (byLine) or column must be
/// expected.
CFigures TimedFinds(benchmark::State& state, CDocCore& doc, const std::u16string& pattern, CRegex* regex,
                    CPointU start, bool forward, int64_t expected, bool byLine)
{
    CFigures f;
    std::u16string replaced;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        CPointU s{-1, -1}, e;
        const ov::HRESULT hr =
            doc.FindStringLogical(pattern.c_str(), start, s, e, false, (forward ? ovFindNext : 0) | FindCase,
                                  replaced, nullptr, nullptr, regex, 0, false, false, nullptr, nullptr, 0, nullptr);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(f.seconds);
        f.count = hr == 0 ? (byLine ? s.y : s.x) : -1;
        if (f.count != expected)
            state.SkipWithError("the find did not give the expected match");
    }
    return f;
}

/// One whole-document find to the only match: forward from line 1 to the last line, or
/// backward from the end of the line before the last to line 0; threads 0: pre-scan off.
void BM_DocOneMatch(benchmark::State& state, std::string pattern8, bool forward, int threads)
{
    CBasicDoc& doc = Document();
    const std::u16string pattern(pattern8.begin(), pattern8.end());
    CRegex* regex = Compile(pattern);
    const int saved = g_nMaxThread;
    g_nMaxThread = std::max(threads, 1);
    doc.m_findTuning.m_pfnCandidateLine = threads > 0 ? nullptr : JumpOff;
    const int64_t lines = doc.GetLineCount();
    const CPointU start = forward ? CPointU{0, 1} : CPointU{doc.GetLineLength(lines - 2, false), lines - 2};
    const int64_t expected = forward ? lines - 1 : 0;
    const CFigures f = TimedFinds(state, doc, pattern, regex, start, forward, expected, true);
    doc.m_findTuning.m_pfnCandidateLine = nullptr;
    g_nMaxThread = saved;
    DeleteRegexHost(regex);
    g_rows[pattern8 + " doc one " + (forward ? "fwd" : "bwd") +
           (threads ? " jump threads " + std::to_string(threads) : std::string(" jump off"))] = f;
}

/// The memory-bound reference: every line's text read once on the threads.
void BM_DocRead(benchmark::State& state, int threads)
{
    CBasicDoc& doc = Document();
    const int64_t lines = doc.GetLineCount();
    const char16_t absent[] = {char16_t(1), 0};
    CFigures f;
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
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        f.count = found.load();
        state.SetIterationTime(f.seconds);
    }
    g_rows["doc read threads " + std::to_string(threads)] = f;
}

/// A pre-scan whose candidate lies in its first block (the corpus's first line matches).
void BM_DocEarlyStop(benchmark::State& state, std::string pattern8, int threads)
{
    CBasicDoc& doc = Document();
    const std::u16string pattern(pattern8.begin(), pattern8.end());
    const int saved = g_nMaxThread;
    g_nMaxThread = threads;
    CFigures f;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        f.count = doc.FindCandidateLine(0, doc.GetLineCount() - 1, pattern.c_str(), int64_t(pattern.size()), nullptr,
                                        ovFindNext | FindCase, true);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(f.seconds);
    }
    g_nMaxThread = saved;
    g_rows[pattern8 + " doc early stop threads " + std::to_string(threads)] = f;
}

/// One line of `units` units through the document's find: forward from its start to the
/// only match at its end, or backward from its end to the only match at its start
/// ("sparse"); a line where every unit matches ("a", "dense"), and one whose every match runs
/// to its end ("a+", "long": one search from every start was quadratic), backward from the end
/// beside forward from the start.
enum class ELongLine { Sparse, Dense, Long };
const char* const LongLineNames[] = {"sparse", "dense", "long"};

void BM_LongLine(benchmark::State& state, bool forward, int64_t units, ELongLine kind)
{
    CBasicDoc doc(nullptr, nullptr);
    doc.NewDocument(0);
    const bool sparse = kind == ELongLine::Sparse;
    const std::u16string fill(size_t(units), sparse ? u'x' : u'a');
    const std::u16string line = !sparse ? fill : forward ? fill + u"ab" : u"ab" + fill;
    CPointU at{0, 0};
    doc.InsertStringLogical(at, line.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
    const std::u16string pattern = sparse ? u"ab" : kind == ELongLine::Dense ? u"a" : u"a+";
    CRegex* regex = Compile(pattern);
    const CPointU start = forward ? CPointU{0, 0} : CPointU{int64_t(line.size()), 0};
    const int64_t expected = sparse ? (forward ? units : 0) : forward ? 0 : units - 1;
    const CFigures f = TimedFinds(state, doc, pattern, regex, start, forward, expected, false);
    DeleteRegexHost(regex);
    g_rows[std::string("long-line ") + LongLineNames[int(kind)] + " " + std::to_string(units) +
           (forward ? " fwd" : " bwd")] = f;
}

const int64_t LongLineUnits[] = {10000, 40000, 1 << 20};

/// One find over a line of 1M units that tries the engine once per position: a whole-word
/// "a" over a line of a's (every match turned down, so a search after each) and a backward
/// "b|c" from the end of "b" and a's (an anchored try at every position above the match).
/// asGiven: the engine reads the line as it is (the road before the look for lone high
/// surrogates), the peer in the same run; else each find looks at its line once.
void BM_LineTries(benchmark::State& state, bool wholeWord, bool asGiven)
{
    const int64_t units = 1 << 20;
    const std::u16string line = wholeWord ? std::u16string(size_t(units), u'a') : u"b" + std::u16string(size_t(units), u'a');
    CRegex* regex = NewRegexHost(ovFindReplaceCase | ovExFindRegexOnigmo | (wholeWord ? ovFindReplaceOnlyWord : 0),
                                 wholeWord ? u"a" : u"b|c", nullptr, false);
    ov::g_bRegexSubjectAsGivenForTest.store(asGiven);
    CFigures f;
    for (auto _ : state) {
        const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
        const char16_t* text = line.data();
        const auto begin = std::chrono::steady_clock::now();
        f.count = FindRegexInString(regex, text, text + line.size(), wholeWord, &ms, &me, &next, false, false, text,
                                    text + line.size(), false);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(f.seconds);
    }
    ov::g_bRegexSubjectAsGivenForTest.store(false);
    DeleteRegexHost(regex);
    g_rows[std::string("line-tries ") + (wholeWord ? "whole-word" : "backward") + (asGiven ? " as-given" : " ours")] = f;
}

/// Finds over one long line searched in its lowered copy (the find buffers grow past what they
/// keep between finds): each find alone, so the room goes back after each, beside the same finds
/// held as one run (the room stays); the ratio of the two is the cost of giving the room back.
void BM_LoweredLongLine(benchmark::State& state, bool held)
{
    CBasicDoc doc(nullptr, nullptr);
    doc.NewDocument(0);
    const std::u16string line = std::u16string(size_t(1) << 20, u'x') + u"AB";
    CPointU at{0, 0};
    doc.InsertStringLogical(at, line.c_str(), false, false, false, 0, 0, CDocCore::CInsertOptions{});
    const std::u16string pattern = u"ab";
    CRegex* regex = Compile(pattern);
    std::optional<ov::CFindBuffersHold> hold;
    if (held)
        hold.emplace();
    CFigures f;
    std::u16string replaced;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        CPointU s{-1, -1}, e;
        const ov::HRESULT hr = doc.FindStringLogical(pattern.c_str(), CPointU{0, 0}, s, e, false,
                                                     ovFindNext | FindCase | FindLowerCaseText, replaced, nullptr,
                                                     nullptr, regex, 0, false, false, nullptr, nullptr, 0, nullptr);
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(f.seconds);
        f.count = hr == 0 ? s.x : -1;
        if (f.count != int64_t(1) << 20)
            state.SkipWithError("the find did not give the expected match");
    }
    hold.reset();
    DeleteRegexHost(regex);
    g_rows[std::string("lowered-line ") + (held ? "held" : "given back")] = f;
}

const char* const Patterns[] = {"foo[0-9]+bar", "id=[0-9]+;", "[0-9]{3}-[0-9]{4}"};
const char* const OneMatchPatterns[] = {"zz[0-9]+qq", "[0-9]{3}-[0-9]{4}x"};
const int Threads[] = {1, 2, 4, 8, 15};

void RegisterDocument()
{
    auto add = [](const std::string& name, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), args...)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    };
    for (const char* pattern : Patterns) {
        add(std::string("doc-count/prefilter/") + pattern, BM_DocCount, std::string(pattern), true, 1);
        add(std::string("doc-count/no-prefilter/") + pattern, BM_DocCount, std::string(pattern), false, 1);
    }
    for (const char* pattern : OneMatchPatterns)
        for (bool forward : {true, false}) {
            const std::string dir = forward ? "fwd/" : "bwd/";
            add("doc-one/" + dir + "off/" + pattern, BM_DocOneMatch, std::string(pattern), forward, 0);
            for (int threads : Threads)
                add("doc-one/" + dir + std::to_string(threads) + "/" + pattern, BM_DocOneMatch, std::string(pattern),
                    forward, threads);
        }
    for (int threads : Threads)
        add("doc-read/" + std::to_string(threads), BM_DocRead, threads);
    for (const char* pattern : OneMatchPatterns)
        add(std::string("doc-early-stop/15/") + pattern, BM_DocEarlyStop, std::string(pattern), 15);
}


void Register()
{
    ov::bench::RunQuiet({"cat", g_path});
    for (const char* pattern : Patterns) {
        const std::string p = pattern;
        auto add = [&](const std::string& label, bool prefilter, int reference) {
            benchmark::RegisterBenchmark(("count/" + label + "/" + p).c_str(), BM_Count, p, label, prefilter, reference)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        };
        add("prefilter", true, 0);
        add("no-prefilter", false, 0);
        add("onig-per-line", false, 1);
        add("engine-as-given", false, 2);
        if (ov::bench::HaveProgram("rg"))
            benchmark::RegisterBenchmark(("peer/rg/" + p).c_str(), BM_Peer, p + " rg",
                                         "rg -c '" + p + "' '" + g_path + "'")
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
    }
    for (bool forward : {true, false})
        benchmark::RegisterBenchmark(forward ? "one-match/forward" : "one-match/backward", BM_Direction, forward)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    for (ELongLine kind : {ELongLine::Sparse, ELongLine::Dense, ELongLine::Long})
        for (int64_t units : LongLineUnits)
            for (bool forward : {true, false})
                benchmark::RegisterBenchmark((std::string("long-line/") + LongLineNames[int(kind)] + "/" +
                                              (forward ? "fwd/" : "bwd/") + std::to_string(units))
                                                 .c_str(),
                                             BM_LongLine, forward, units, kind)
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond)
                    ->Iterations(5);
    for (bool wholeWord : {true, false})
        for (bool asGiven : {true, false})
            benchmark::RegisterBenchmark((std::string("line-tries/") + (wholeWord ? "whole-word/" : "backward/") +
                                          (asGiven ? "as-given" : "ours"))
                                             .c_str(),
                                         BM_LineTries, wholeWord, asGiven)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    for (bool held : {false, true})
        benchmark::RegisterBenchmark(held ? "lowered-line/held" : "lowered-line/given-back", BM_LoweredLongLine, held)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(20);
}

void PrintTable()
{
    std::printf("\n%-40s %8s %9s %7s\n", "run", "wall s", "lines", "x rg");
    for (const auto& [name, f] : g_rows) {
        const std::string pattern = name.substr(0, name.find(' '));
        auto rg = g_rows.find(pattern + " rg");
        const double ratio = rg != g_rows.end() && rg->second.seconds > 0 ? f.seconds / rg->second.seconds : 0;
        std::printf("%-40s %8.3f %9lld %7.2f\n", name.c_str(), f.seconds, (long long)f.count, ratio);
    }
    // Each search's look for lone high surrogates beside the engine given the line as it is.
    std::printf("\n%-40s %9s\n", "per-line search", "x as given");
    for (const char* pattern : Patterns) {
        const auto ours = g_rows.find(std::string(pattern) + " onig-per-line");
        const auto given = g_rows.find(std::string(pattern) + " engine-as-given");
        if (ours != g_rows.end() && given != g_rows.end() && given->second.seconds > 0)
            std::printf("%-40s %9.3f\n", pattern, ours->second.seconds / given->second.seconds);
    }
    // Backward over one long line beside forward over it (the aim: at most 2x).
    std::printf("\n%-40s %9s\n", "long line", "bwd/fwd");
    for (const char* kind : LongLineNames)
        for (int64_t units : LongLineUnits) {
            const std::string key = std::string("long-line ") + kind + " " + std::to_string(units);
            const auto fwd = g_rows.find(key + " fwd"), bwd = g_rows.find(key + " bwd");
            if (fwd != g_rows.end() && bwd != g_rows.end() && fwd->second.seconds > 0)
                std::printf("%-40s %9.2f\n", key.c_str(), bwd->second.seconds / fwd->second.seconds);
        }
    // One find trying the engine at every position of a 1M-unit line beside the same find
    // with the engine reading the line as it is.
    std::printf("\n%-40s %9s\n", "line tries", "x as given");
    for (const char* kind : {"whole-word", "backward"}) {
        const auto ours = g_rows.find(std::string("line-tries ") + kind + " ours");
        const auto given = g_rows.find(std::string("line-tries ") + kind + " as-given");
        if (ours != g_rows.end() && given != g_rows.end() && given->second.seconds > 0)
            std::printf("%-40s %9.3f\n", kind, ours->second.seconds / given->second.seconds);
    }
    // A find over a lowered long line alone (its room given back after it) beside the same find
    // in a run that holds the room.
    const auto back = g_rows.find("lowered-line given back"), held = g_rows.find("lowered-line held");
    if (back != g_rows.end() && held != g_rows.end() && held->second.seconds > 0)
        std::printf("%-40s %9.2f\n", "lowered-line given back / held", back->second.seconds / held->second.seconds);
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    Generate();
    Register();
    RegisterDocument();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    g_doc.reset();
    return 0;
}
