// The cell scanners over every line of a separated-values text held in memory, one
// thread: the vector form against the separator count of the counting kernel (the memory
// bound) and against the unit-by-unit walk the scanners replaced; the range form for cell
// 9 against the vector form; and, on lines without quotes, the quoted scanner against the
// plain one. After the runs a table gives the ratios.
//
// Inputs come from fixed seeds: lines of 12 cells, 30 % of them quoted with a separator
// and a doubled quote inside. `--mib N` sets the size of the UTF-16 text (default 256;
// the aim is stated for 1024, 10 M lines).

#include "bench/support/bench_rng.h"
#include "bench/support/ratio_reporter.h"
#include "core/csv/scan.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/kernels/kernel_table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int64_t g_nMiB = 256;

struct CText {
    std::u16string m_text;
    std::vector<int64_t> m_starts;  // one more than the line count
};

using ov::bench::CRng;

CText Make(bool quotes, uint64_t seed)
{
    CText t;
    const int64_t units = g_nMiB * 1024 * 1024 / 2;
    t.m_text.reserve(size_t(units) + 256);
    t.m_starts.reserve(size_t(units / 50));
    CRng rng{seed};
    const char16_t* letters = u"abcdefghijklmnopqrstuvwxyz0123456789";
    while (int64_t(t.m_text.size()) < units) {
        t.m_starts.push_back(int64_t(t.m_text.size()));
        for (int c = 0; c < 12; ++c) {
            if (c)
                t.m_text += u',';
            const int n = 1 + int(rng.Next() % 5);
            if (quotes && rng.Next() % 10 < 3) {
                t.m_text += u'"';
                for (int k = 0; k < n; ++k)
                    t.m_text += letters[rng.Next() % 36];
                t.m_text += rng.Next() % 2 ? u"," : u"\"\"";
                t.m_text += u'"';
                continue;
            }
            for (int k = 0; k < n; ++k)
                t.m_text += letters[rng.Next() % 36];
        }
    }
    t.m_starts.push_back(int64_t(t.m_text.size()));
    return t;
}

const CText& Quoted()
{
    static const CText text = Make(true, 0x9E3779B97F4A7C15ull);
    return text;
}

const CText& Unquoted()
{
    static const CText text = Make(false, 0xD1B54A32D192ED03ull);
    return text;
}

const CSV& Comma()
{
    static const CSV mode(u"csv", -1, u",", 1, true, true, 0, 16, 1, 0, false, 10000, true, u"", u'"');
    return mode;
}

const CSV& PlainComma()
{
    static const CSV mode(u"plain", -1, u",", 1, false, false, 0, 16, 1, 0, false, 1, true, u"", u'"');
    return mode;
}

// The unit-by-unit walk over quoted cells that the scanners replaced, kept here as the
// reference speed.
int32_t WalkCells(const char16_t* text, int32_t len, char16_t sep, char16_t quote, std::vector<CBeginEnd>& cells)
{
    bool quoted = false, mayOpen = true;
    int32_t start = 0;
    for (int32_t p = 0; p < len; ++p) {
        const char16_t c = text[p];
        if (quoted) {
            if (c == quote) {
                quoted = false;
                mayOpen = true;
            }
            continue;
        }
        if (c == sep) {
            cells.push_back(CBeginEnd{start, p});
            start = p + 1;
            mayOpen = true;
            continue;
        }
        if (c == quote && mayOpen)
            quoted = true;
        mayOpen = false;
    }
    cells.push_back(CBeginEnd{start, len});
    return int32_t(cells.size());
}

template <class F>
void OverLines(benchmark::State& state, const CText& t, F perLine)
{
    int64_t cells = 0;
    const int64_t lines = int64_t(t.m_starts.size()) - 1;
    for (auto _ : state) {
        cells = 0;
        for (int64_t y = 0; y < lines; ++y) {
            const int64_t s = t.m_starts[size_t(y)];
            cells += perLine(t.m_text.data() + s, int32_t(t.m_starts[size_t(y) + 1] - s));
        }
        benchmark::DoNotOptimize(cells);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.m_text.size()) * 2);
    state.counters["cells"] = double(cells);
    state.counters["lines"] = double(lines);
}

void BM_CountCharW(benchmark::State& state)
{
    const CText& t = Quoted();
    int64_t seps = 0;
    for (auto _ : state) {
        seps = CountCharW(t.m_text.data(), t.m_text.data() + t.m_text.size(), u',');
        benchmark::DoNotOptimize(seps);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.m_text.size()) * 2);
    state.counters["cells"] = double(seps + int64_t(t.m_starts.size()) - 1);
}

void BM_QuotedVector(benchmark::State& state)
{
    std::vector<CBeginEnd> cells;
    cells.reserve(64);
    const CSV* mode = &Comma();
    OverLines(state, Quoted(), [&](const char16_t* p, int32_t n) {
        cells.clear();
        return GetColumnRangeQuotedVecChar(mode, p, n, false, cells);
    });
}

void BM_UnitWalk(benchmark::State& state)
{
    std::vector<CBeginEnd> cells;
    cells.reserve(64);
    OverLines(state, Quoted(), [&](const char16_t* p, int32_t n) {
        cells.clear();
        return WalkCells(p, n, u',', u'"', cells);
    });
}

void BM_QuotedRangeCell9(benchmark::State& state)
{
    const CSV* mode = &Comma();
    OverLines(state, Quoted(), [&](const char16_t* p, int32_t n) {
        int32_t len = 0;
        return GetColumnRangeQuotedChar(mode, p, n, 9, 9, &len, false) >= 0 ? 1 : 0;
    });
}

void BM_NoQuotesQuotedVector(benchmark::State& state)
{
    std::vector<CBeginEnd> cells;
    cells.reserve(64);
    const CSV* mode = &Comma();
    OverLines(state, Unquoted(), [&](const char16_t* p, int32_t n) {
        cells.clear();
        return GetColumnRangeQuotedVecChar(mode, p, n, false, cells);
    });
}

void BM_NoQuotesPlainVector(benchmark::State& state)
{
    std::vector<CBeginEnd> cells;
    cells.reserve(64);
    const CSV* mode = &PlainComma();
    OverLines(state, Unquoted(), [&](const char16_t* p, int32_t n) {
        cells.clear();
        return GetColumnRangePlain(mode, p, n, 0, 0, nullptr, false, &cells, nullptr, nullptr);
    });
}

// Keeps each benchmark's time per iteration for the ratio table.

}  // namespace

BENCHMARK(BM_CountCharW)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnitWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuotedRangeCell9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoQuotesQuotedVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoQuotesPlainVector)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return ov::bench::RunWithRatios(argc, argv, g_nMiB,
        {
            {"vector form / CountCharW", "BM_QuotedVector", "BM_CountCharW", "<= 2"},
            {"unit-by-unit walk / vector form", "BM_UnitWalk", "BM_QuotedVector", ">= 3"},
            {"range form cell 9 / vector form", "BM_QuotedRangeCell9", "BM_QuotedVector", "<= 0.6"},
            {"no quotes: quoted scanner / plain scanner", "BM_NoQuotesQuotedVector", "BM_NoQuotesPlainVector", "<= 1.2"},
        },
        false);
}
