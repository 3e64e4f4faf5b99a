// Number-range matching over lines held in memory: every match of an integer, an IPv4 and
// a date range found forward (and the integer range backward) with the in-line matcher,
// beside a hand loop that only finds every maximal digit run of the same lines (the
// reference), and `rg -c` with a regular expression that selects the same integers
// (matching-line counts must agree). The integer and IPv4 ranges also run through the
// document's find (`CDocCore::FindStringLogical`, the number-range scan loops over lines in
// memory): matching lines counted by repeated finds forward and backward over the corpus
// opened as a document.
//
// Corpus: a fixed-seed UTF-8 file of log-like lines of about 100 bytes: a date and time,
// a level, an IPv4 address, integers (some between 100 and 199), a real with two
// decimals. Numbers are written so that "\b1[0-9][0-9]\b" and the range 100 to 199 pick
// the same lines: no real and no address part lies in 100..199, no negative number does.
// The default size is 1 GiB; `--size MIB` changes it. The lines are held as UTF-16 in one
// block.
//
// Whole-text matching and parsing run on the comma-separated file of bench/support/range_csv.h
// (1 GiB; `--csv-size MIB`): `CNumRange::Match` of an integer range over the 4th cells and of
// a date range over the 5th (pre-split into UTF-16, one thread) beside awk and mawk doing
// the same test on the same file (the date as a string comparison); then
// `CNumRange::ParseStringChars` of 1,000,000 seeded expressions, valid and broken, and
// `NumRangeFormatIPv6` of 4,000,000 seeded values, as rates. Wall and CPU time are both
// printed (CPU of the peers from their resource use).

#include "bench/support/bench_files.h"
#include "bench/support/range_csv.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/address_text.h"
#include "core/search/find_string.h"
#include "core/search/num_range_match.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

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
std::string g_path;
std::u16string g_text;          // every line, without line ends
std::vector<int64_t> g_starts;  // start of each line in g_text, plus the end

/// A part of an address or a small number outside 100..199.
int OutsideRange(std::mt19937_64& rng)
{
    const int v = int(rng() % 156);
    return v < 100 ? v : v + 100;  // 0..99 or 200..255
}

void Generate()
{
    g_path = (ov::bench::ScratchFolder() / "num-range.txt").string();
    static const char* const Levels[] = {"INFO", "WARN", "DEBUG", "ERROR"};
    static const char* const Words[] = {"req", "size", "code", "user", "port", "items", "retry"};
    std::mt19937_64 rng(2026);
    std::ofstream out(g_path, std::ios::binary);
    std::string line, buffer;
    char piece[64];
    uint64_t written = 0;
    g_starts.push_back(0);
    while (written < g_nBytes) {
        std::snprintf(piece, sizeof piece, "2026-%02d-%02d %02d:%02d:%02d %s ", int(rng() % 12 + 1),
                      int(rng() % 28 + 1), int(rng() % 24), int(rng() % 60), int(rng() % 60),
                      Levels[rng() % std::size(Levels)]);
        line = piece;
        std::snprintf(piece, sizeof piece, "host %d.%d.%d.%d ", rng() % 4 == 0 ? 10 : OutsideRange(rng),
                      OutsideRange(rng), OutsideRange(rng), OutsideRange(rng));
        line += piece;
        while (line.size() < 88) {
            const uint64_t kind = rng() % 8;
            if (kind == 0)
                std::snprintf(piece, sizeof piece, "%s=%d ", Words[rng() % std::size(Words)], int(100 + rng() % 100));
            else if (kind == 1)
                std::snprintf(piece, sizeof piece, "dur=%d.%02d ", OutsideRange(rng) % 100, int(rng() % 100));
            else if (kind == 2)
                std::snprintf(piece, sizeof piece, "delta=-%d ", OutsideRange(rng));
            else
                std::snprintf(piece, sizeof piece, "%s=%d ", Words[rng() % std::size(Words)],
                              rng() % 2 ? OutsideRange(rng) : int(1000 + rng() % 90000));
            line += piece;
        }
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
    double cpu = 0;
    int64_t count = -1;  // matches (or digit runs)
    int64_t lines = -1;  // lines with at least one
};
std::map<std::string, CFigures> g_rows;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

/// The reference: every maximal digit run of every line.
CFigures DigitRuns()
{
    CFigures f;
    f.count = f.lines = 0;
    const int64_t lines = int64_t(g_starts.size()) - 1;
    for (int64_t i = 0; i < lines; ++i) {
        const char16_t* p = g_text.data() + g_starts[size_t(i)];
        const char16_t* q = g_text.data() + g_starts[size_t(i + 1)];
        int64_t runs = 0;
        while (p < q) {
            if (!IsDigit(*p)) {
                ++p;
                continue;
            }
            ++runs;
            while (p < q && IsDigit(*p))
                ++p;
        }
        f.count += runs;
        f.lines += runs > 0;
    }
    return f;
}

/// Every match of every line, stepping forward from each match's end or backward from
/// each match's start.
CFigures AllMatches(const CNumRange& range, bool forward)
{
    CFigures f;
    f.count = f.lines = 0;
    const int64_t lines = int64_t(g_starts.size()) - 1;
    for (int64_t i = 0; i < lines; ++i) {
        const char16_t* p = g_text.data() + g_starts[size_t(i)];
        const char16_t* q = g_text.data() + g_starts[size_t(i + 1)];
        const char16_t* from = forward ? p : q;
        int64_t n = 0;
        for (;;) {
            const char16_t* m[2];
            if (!(forward ? FindNumRangeInString(from, p, q, range, m) : FindNumRangeInStringBackward(from, p, q, range, m)))
                break;
            ++n;
            from = forward ? m[1] : m[0];
        }
        f.count += n;
        f.lines += n > 0;
    }
    return f;
}

CNumRange Parsed(const char16_t* expression)
{
    CNumRange r;
    if (r.ParseStringChars(expression, u'.', 0, 0) == 0)
        std::fprintf(stderr, "num_range_bench: the range does not parse\n");
    return r;
}

CNumRange IntegerRange()
{
    return Parsed(u"[100,199]");
}

CNumRange AddressRange()
{
    return Parsed(u"10.0.0.0/8");
}

CNumRange DateRange()
{
    return Parsed(u"[2026-03-01 00:00:00,2026-03-31 23:59:59 \"yyyy-MM-dd HH:mm:ss\"]");
}

double ThreadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ChildrenCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

template <class TRun>
void Timed(benchmark::State& state, const std::string& label, TRun run)
{
    CFigures f;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuSeconds();
        f = run();
        f.cpu = ThreadCpuSeconds() - cpu;
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(f.seconds);
    }
    state.counters["matches"] = double(f.count);
    state.counters["lines"] = double(f.lines);
    g_rows[label] = f;
}

void BM_DigitRuns(benchmark::State& state)
{
    Timed(state, "digit runs", DigitRuns);
}

void BM_Range(benchmark::State& state, std::string label, CNumRange (*make)(), bool forward)
{
    const CNumRange range = make();
    Timed(state, label, [&] { return AllMatches(range, forward); });
}

// ---- through the document ---------------------------------------------------------------

std::unique_ptr<CBasicDoc> g_doc;

/// The corpus opened as a document held in memory.
CBasicDoc& Document()
{
    if (!g_doc) {
        g_doc = std::make_unique<CBasicDoc>(nullptr, nullptr);
        g_doc->NewDocument(0);
        const std::u16string path(g_path.begin(), g_path.end());
        if (g_doc->OpenFile(path.c_str(), 65001, 2, 0, uint64_t(-1)) < 0)
            std::fprintf(stderr, "num_range_bench: opening %s failed\n", g_path.c_str());
    }
    return *g_doc;
}

/// Matching lines by repeated finds: forward each from column 0 of the line after the
/// hit, backward each from column 0 of the hit's line (the lines above it).
CFigures DocCount(CDocCore& doc, const CNumRange& range, bool forward)
{
    CFigures f;
    f.count = f.lines = 0;
    const int64_t lines = doc.GetLineCount();
    CPointU start = forward ? CPointU{0, 0} : CPointU{doc.RecordAt(lines - 1)->GetLength(), lines - 1};
    const uint64_t flags = (forward ? ovFindNext : 0) | ovExFindNumberRange;
    std::u16string replaced;
    for (;;) {
        CPointU s, e;
        if (doc.FindStringLogical(u"", start, s, e, false, flags, replaced, nullptr, &range, nullptr, 0, false, false,
                                  nullptr, nullptr, 0, nullptr) != 0)
            break;
        ++f.lines;
        if (forward ? s.y + 1 >= lines : s.y == 0)
            break;
        start = forward ? CPointU{0, s.y + 1} : CPointU{0, s.y};
    }
    f.count = f.lines;
    return f;
}

void BM_DocRange(benchmark::State& state, std::string label, CNumRange (*make)(), bool forward)
{
    CBasicDoc& doc = Document();
    const CNumRange range = make();
    Timed(state, label, [&] { return DocCount(doc, range, forward); });
}

void BM_Peer(benchmark::State& state, std::string label, std::string command)
{
    CFigures f;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = ChildrenCpuSeconds();
        FILE* pipe = ::popen(command.c_str(), "r");
        char buf[64] = {};
        const bool read = pipe && std::fgets(buf, sizeof buf, pipe);
        if (pipe)
            ::pclose(pipe);
        f.cpu = ChildrenCpuSeconds() - cpu;
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(f.seconds);
        if (!read) {
            state.SkipWithError("the peer printed nothing");
            return;
        }
        f.lines = std::strtoll(buf, nullptr, 10);
    }
    g_rows[label] = f;
}

// ---- whole cells of the comma-separated file, parsing and address texts ---------------

uint64_t g_nCsvBytes = uint64_t(1) << 30;
std::string g_csvPath;
std::u16string g_cells;                        // the 4th and 5th cell of every line, each NUL-terminated
std::vector<uint32_t> g_integerCells, g_dateCells;  // their offsets in g_cells

void LoadCsvCells()
{
    g_csvPath = (ov::bench::ScratchFolder() / "range.csv").string();
    ov::bench::WriteRangeCsv(g_csvPath, g_nCsvBytes);
    std::ifstream in(g_csvPath, std::ios::binary);
    std::string line;
    std::vector<uint64_t> offsets;
    while (std::getline(in, line)) {
        size_t field = 0, start = 0;
        for (size_t i = 0; i <= line.size(); ++i) {
            if (i < line.size() && line[i] != ',')
                continue;
            if (field == 3 || field == 4) {
                (field == 3 ? g_integerCells : g_dateCells).push_back(uint32_t(g_cells.size()));
                g_cells.append(line.begin() + ptrdiff_t(start), line.begin() + ptrdiff_t(i));
                g_cells.push_back(0);
            }
            ++field;
            start = i + 1;
        }
    }
}

CFigures MatchCells(const std::vector<uint32_t>& cells, const char16_t* expression)
{
    CNumRange range;
    range.ParseStringChars(expression, u'.', 0, 0);
    CFigures f;
    f.count = 0;
    for (const uint32_t at : cells)
        f.count += range.Match(g_cells.data() + at, nullptr);
    f.lines = f.count;
    return f;
}

/// Seeded expressions, valid and broken ones, as users type them.
std::vector<std::u16string> Expressions(size_t n)
{
    std::mt19937_64 rng(104);
    std::vector<std::u16string> out;
    char text[96];
    for (size_t i = 0; i < n; ++i) {
        const int a = int(rng() % 100000), b = a + int(rng() % 100000);
        switch (rng() % 6) {
        case 0: std::snprintf(text, sizeof text, "[%d,%d]", a, b); break;
        case 1: std::snprintf(text, sizeof text, "(%d.5, %d.25]kg", a, b); break;
        case 2: std::snprintf(text, sizeof text, "ID-[%d,%d,%d]", a, b, int(1 + rng() % 9)); break;
        case 3: std::snprintf(text, sizeof text, "10.%d.%d.0/%d", a % 256, b % 256, int(rng() % 33)); break;
        case 4: std::snprintf(text, sizeof text, "[%d %d]", a, b); break;  // broken: no comma
        default: std::snprintf(text, sizeof text, "[%d,%d", b, a); break;  // broken: no bracket
        }
        out.emplace_back(text, text + std::strlen(text));
    }
    return out;
}

void BM_Parse(benchmark::State& state)
{
    const std::vector<std::u16string> expressions = Expressions(1000000);
    Timed(state, "parse expressions", [&] {
        CFigures f;
        f.count = 0;
        CNumRange range;
        for (const std::u16string& e : expressions)
            f.count += range.ParseStringChars(e.c_str(), u'.', u',', 0) != 0;
        f.lines = int64_t(expressions.size());
        return f;
    });
}

void BM_FormatIPv6(benchmark::State& state)
{
    std::mt19937_64 rng(6);
    std::vector<NumRangeIPv6Value> values(4000000);
    for (NumRangeIPv6Value& v : values)
        v = NumRangeIPv6Value(rng() & 0xFFFFFFFF0000FFFFull) << 64 | (rng() & 0xFFFF0000FFFFFFFFull);
    Timed(state, "format ipv6", [&] {
        CFigures f;
        f.count = 0;
        char16_t text[80];  // the dialog's bound capacity
        for (const NumRangeIPv6Value v : values) {
            NumRangeFormatIPv6(text, 80, v);
            f.count += text[0] == u':';
        }
        f.lines = int64_t(values.size());
        return f;
    });
}

void RegisterCsv()
{
    ov::bench::RunQuiet({"cat", g_csvPath});
    auto add = [](benchmark::internal::Benchmark* b) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    };
    add(benchmark::RegisterBenchmark("csv/match-integer", [](benchmark::State& state) {
        Timed(state, "csv match integer", [] { return MatchCells(g_integerCells, u"[100000,200000)"); });
    }));
    add(benchmark::RegisterBenchmark("csv/match-date", [](benchmark::State& state) {
        Timed(state, "csv match date",
              [] { return MatchCells(g_dateCells, u"[2010-03-01,2016-06-30 \"yyyy-MM-dd\"]"); });
    }));
    const std::string file = " '" + g_csvPath + "'";
    const std::string integer = " -F, '$4>=100000 && $4<200000{n++} END{print n+0}'";
    const std::string date = " -F, '$5>=\"2010-03-01\" && $5<=\"2016-06-30\"{n++} END{print n+0}'";
    for (const char* awk : {"awk", "mawk"}) {
        if (!ov::bench::HaveProgram(awk))
            continue;
        add(benchmark::RegisterBenchmark((std::string("peer/") + awk + "-integer").c_str(), BM_Peer,
                                         std::string(awk) + " integer", "LC_ALL=C " + std::string(awk) + integer + file));
        add(benchmark::RegisterBenchmark((std::string("peer/") + awk + "-date").c_str(), BM_Peer,
                                         std::string(awk) + " date", "LC_ALL=C " + std::string(awk) + date + file));
    }
    add(benchmark::RegisterBenchmark("parse/1M-expressions", BM_Parse));
    add(benchmark::RegisterBenchmark("format/ipv6-4M", BM_FormatIPv6));
}

void PrintCsvTable()
{
    auto row = [](const char* name) -> const CFigures* {
        const auto it = g_rows.find(name);
        return it == g_rows.end() ? nullptr : &it->second;
    };
    std::printf("\n%-22s %8s %8s %11s\n", "whole cells", "wall s", "cpu s", "count");
    for (const char* name : {"csv match integer", "awk integer", "mawk integer", "csv match date", "awk date",
                             "mawk date", "parse expressions", "format ipv6"})
        if (const CFigures* f = row(name))
            std::printf("%-22s %8.3f %8.3f %11lld\n", name, f->seconds, f->cpu, (long long)(f->count >= 0 ? f->count : f->lines));
    auto ratio = [&](const char* a, const char* b) {
        const CFigures *x = row(a), *y = row(b);
        return x && y && y->seconds > 0 ? x->seconds / y->seconds : 0.0;
    };
    std::printf("Match integer / awk %.3f (aim <= 0.25), counts %s\n", ratio("csv match integer", "awk integer"),
                row("awk integer") && row("csv match integer") && row("awk integer")->lines == row("csv match integer")->count
                    ? "agree"
                    : "DIFFER");
    std::printf("Match date / awk strings %.3f (aim <= 0.25), counts %s\n", ratio("csv match date", "awk date"),
                row("awk date") && row("csv match date") && row("awk date")->lines == row("csv match date")->count
                    ? "agree"
                    : "DIFFER");
    if (const CFigures* f = row("parse expressions"))
        std::printf("ParseStringChars %.2f M/s (aim >= 2), %lld of %lld valid\n", double(f->lines) / f->cpu * 1e-6,
                    (long long)f->count, (long long)f->lines);
    if (const CFigures* f = row("format ipv6"))
        std::printf("NumRangeFormatIPv6 %.1f M values/s (aim >= 20)\n", double(f->lines) / f->cpu * 1e-6);
}

void Register()
{
    ov::bench::RunQuiet({"cat", g_path});
    auto add = [](benchmark::internal::Benchmark* b) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    };
    add(benchmark::RegisterBenchmark("reference/digit-runs", BM_DigitRuns));
    add(benchmark::RegisterBenchmark("integer/forward", BM_Range, "integer forward", IntegerRange, true));
    add(benchmark::RegisterBenchmark("integer/backward", BM_Range, "integer backward", IntegerRange, false));
    add(benchmark::RegisterBenchmark("ipv4/forward", BM_Range, "ipv4 forward", AddressRange, true));
    add(benchmark::RegisterBenchmark("ipv4/backward", BM_Range, "ipv4 backward", AddressRange, false));
    add(benchmark::RegisterBenchmark("date/forward", BM_Range, "date forward", DateRange, true));
    add(benchmark::RegisterBenchmark("date/backward", BM_Range, "date backward", DateRange, false));
    add(benchmark::RegisterBenchmark("doc/integer/forward", BM_DocRange, "doc integer forward", IntegerRange, true));
    add(benchmark::RegisterBenchmark("doc/integer/backward", BM_DocRange, "doc integer backward", IntegerRange,
                                     false));
    add(benchmark::RegisterBenchmark("doc/ipv4/forward", BM_DocRange, "doc ipv4 forward", AddressRange, true));
    add(benchmark::RegisterBenchmark("doc/ipv4/backward", BM_DocRange, "doc ipv4 backward", AddressRange, false));
    if (ov::bench::HaveProgram("rg"))
        add(benchmark::RegisterBenchmark("peer/rg", BM_Peer, "rg -c integer",
                                         "rg -c '\\b1[0-9][0-9]\\b' '" + g_path + "'"));
}

void PrintTable()
{
    const CFigures& digits = g_rows["digit runs"];
    const auto rg = g_rows.find("rg -c integer");
    std::printf("\n%-20s %8s %11s %10s %9s %9s\n", "run", "wall s", "matches", "lines", "x digits", "x rg");
    for (const auto& [name, f] : g_rows) {
        const double byDigits = digits.seconds > 0 ? f.seconds / digits.seconds : 0;
        const double byRg = rg != g_rows.end() && rg->second.seconds > 0 ? f.seconds / rg->second.seconds : 0;
        std::printf("%-20s %8.3f %11lld %10lld %9.2f %9.2f\n", name.c_str(), f.seconds, (long long)f.count,
                    (long long)f.lines, byDigits, byRg);
    }
    auto ratio = [&](const char* a, const char* b) {
        return g_rows.count(a) && g_rows.count(b) && g_rows[b].seconds > 0 ? g_rows[a].seconds / g_rows[b].seconds : 0;
    };
    std::printf("\nbackward / forward: integer %.2f, ipv4 %.2f, date %.2f (aim <= 2)\n",
                ratio("integer backward", "integer forward"), ratio("ipv4 backward", "ipv4 forward"),
                ratio("date backward", "date forward"));
    std::printf("through the document: backward / forward integer %.2f, ipv4 %.2f; lines forward %lld, "
                "backward %lld, matcher %lld\n",
                ratio("doc integer backward", "doc integer forward"), ratio("doc ipv4 backward", "doc ipv4 forward"),
                (long long)g_rows["doc integer forward"].lines, (long long)g_rows["doc integer backward"].lines,
                (long long)g_rows["integer forward"].lines);
    if (rg != g_rows.end())
        std::printf("integer lines %lld, rg lines %lld: %s\n", (long long)g_rows["integer forward"].lines,
                    (long long)rg->second.lines,
                    g_rows["integer forward"].lines == rg->second.lines ? "agree" : "DIFFER");
}

}  // namespace

int main(int argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
            g_nBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else if (std::strcmp(argv[i], "--csv-size") == 0 && i + 1 < argc)
            g_nCsvBytes = std::strtoull(argv[++i], nullptr, 10) << 20;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    Generate();
    LoadCsvCells();
    Register();
    RegisterCsv();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    PrintCsvTable();
    return 0;
}
