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

#include "bench/support/bench_files.h"
#include "core/document/basic_doc.h"
#include "core/runtime/host/host_settings.h"
#include "core/search/find_string.h"
#include "core/search/num_range_match.h"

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

CNumRange IntegerRange()
{
    CNumRange r;
    r.SetRealBounds(100, true, 199, true);
    return r;
}

CNumRange AddressRange()
{
    CNumRange r;
    r.m_bIPv4 = true;
    r.m_nIPv4Min = r.m_nIPv4Base = 10u << 24;
    r.m_nIPv4Max = (11u << 24) - 1;
    return r;
}

CNumRange DateRange()
{
    CNumRange r;
    r.m_bDate = true;
    CDateFormat format;
    format.Init(u"yyyy-MM-dd HH:mm:ss");
    r.m_aDateFormats.push_back(format);
    r.m_dateMin = ov_date_time{2026, 3, 0, 1, 0, 0, 0, 1000};
    r.m_dateMax = ov_date_time{2026, 3, 0, 31, 23, 59, 59, 1000};
    return r;
}

template <class TRun>
void Timed(benchmark::State& state, const std::string& label, TRun run)
{
    CFigures f;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        f = run();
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
        f.lines = std::strtoll(buf, nullptr, 10);
    }
    g_rows[label] = f;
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
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    ov::StartCore();
    Generate();
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
